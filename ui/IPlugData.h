// Zarvex::IPlugData: the controls' access to the plug-in and to the frame's
// shared drawing resources. Window thread only. index is a parameter index;
// indices beyond the tables answer for the value 0.
#pragma once

#include <cstdint>

namespace DXBlit {
class Texture;
struct Font;
}  // namespace DXBlit

namespace Zarvex {

// Text buffers handed to getValue and formatDefault hold this many bytes.
constexpr unsigned kValueTextSize = 32;

class IPlugData {
public:
    virtual ~IPlugData() = default;
    // The host's begin edit (true) or end edit (false).
    virtual void setEditing(unsigned index, bool begin) = 0;
    // Sets the value (0..1) and tells the host.
    virtual void setValue(unsigned index, float value) = 0;
    virtual void resetToDefault(unsigned index) = 0;
    // "display label" of the default value into text.
    virtual void formatDefault(unsigned index, char* text) = 0;
    virtual void startLearn(unsigned index) = 0;
    // Drops the controller binding and stops any learning.
    virtual void unlearn(unsigned index) = 0;
    virtual void cancelLearn() = 0;
    // The bound controller key (0xB0 << 8 | controller), -1 for none.
    virtual std::int32_t midiMapping(unsigned index) = 0;
    // True while MIDI learn is armed for exactly this parameter.
    virtual bool isLearning(unsigned index) = 0;
    // The value the editor last took from the poll; with a text buffer also its "display label".
    virtual float getValue(unsigned index, char* textOrNull) = 0;
    // Null until the first frame is drawn.
    virtual DXBlit::Texture* atlasTexture() = 0;
    // 0: small font, 1: large font; null until drawn or when it cannot be made.
    virtual DXBlit::Font* font(int which) = 0;
    // 0x00RRGGBB.
    virtual std::uint32_t accentColour() = 0;
};

}  // namespace Zarvex

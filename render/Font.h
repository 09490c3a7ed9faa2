// Text in the embedded TrueType face: the 96 printable ASCII characters
// (codes 32 to 127) rasterised once per size at three times the horizontal
// resolution into one atlas texture. Window thread only.
#pragma once

#include <cstdint>

#include "platform/FontSmoothing.h"

namespace DXBlit {

class Context;
class Device;
class StaticTexture;

// Atlas texels are thirds of a pixel across and whole pixels down.
struct Glyph {
    float atlasX, atlasY;  // cell corner + 1, texels
    float width;           // bitmap width + 6, texels
    float height;          // bitmap rows + 2, pixels
    float advanceX;        // thirds of a pixel
    float advanceY;        // pixels
    float bitmapLeft;      // thirds of a pixel
    float bitmapTop;       // pixels above the baseline
};

struct Font {
    Font() = default;
    ~Font();  // releases the atlas: before the device goes
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    Glyph glyphs[96] = {};  // character code - 32
    std::uint32_t columns = 0;
    float underlineOffset = 0.0f;     // pixels below the baseline to the underline's top
    float underlineThickness = 1.0f;  // pixels, at least 1
    Device* device = nullptr;
    StaticTexture* atlas = nullptr;
};

// Process-wide, set at every font creation from the system's smoothing
// setting and read at every draw.
extern bool subpixelText;      // three passes, one per colour channel
extern bool subpixelOrderRGB;  // subpixels run red, green, blue left to right

// The font in the "TTF" resource called name at the size, its atlas made on
// the context's device; null when there is no such resource or anything fails.
Font* createFont(Context& context, const char* name, float pointSize, float dpi);

// Sets the two flags above from a reading of the system's setting.
void applyFontSmoothing(const Platform::FontSmoothing& setting);

// Draws text (length -1: zero-terminated) with its pen at x and its baseline
// at y, in window pixels; colour 0xAARRGGBB. Characters outside 32 to 127 are
// skipped. Returns the advance in pixels. Only inside Scene::draw.
float draw(Font& font, Context& context, const char* text, int length, float x, float y, std::uint32_t colour,
           bool underline);

// The advance draw would return, without drawing.
float width(const Font& font, const char* text, int length);

}  // namespace DXBlit

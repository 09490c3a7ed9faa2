// Zarvex::PlugFrame: the container filling the editor window. Paints the
// panel, owns the textures and fonts the controls share, gives the controls
// their access to the plug-in, runs the parameter poll at every timer tick
// and offers the defaults and size menu in the lower right corner. Window
// thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ui/Container.h"
#include "ui/IPlugData.h"
#include "ui/ITimerController.h"

namespace DXBlit {
class Texture;
struct Font;
}  // namespace DXBlit

namespace Zarvex {

class PlugEditVST;

// The frame menu's item ids.
enum FrameMenuItem : int {
    kSaveDefaults = 0,
    kLoadDefaults = 1,
    kLoadFactoryDefaults = 2,
    kMakerPage = 3,
    kSize100 = 4,  // then one id per size, in the order of kEditorScales
};

// The maker's web page, opened from the frame menu.
extern const char* const kMakerAddress;

// The PNG resource holding a picture drawn at scale: the name itself at
// 100 %, "name_150" and "name_200" at the larger sizes.
std::string pictureName(const char* name, EditorScale scale);

class PlugFrame : public Container, public IPlugData, public ITimerController {
public:
    // A child of the window's root at (0, 0), the editor's size at the
    // editor's scale, which the frame and its controls keep.
    PlugFrame(Container* root, PlugEditVST* editor);
    ~PlugFrame() override;

    // The whole window: presses no control takes reach the frame.
    bool hitTest(int x, int y) override;
    // Presses in the lower right corner no control takes open the frame menu.
    bool mouseDown(int x, int y, int button, unsigned modifiers) override;
    void menuCommand(int id) override;
    void releaseGraphics() override;
    EditorScale editorScale() const override { return scale; }
    // Background, optional logo, then the controls. Throws DXBlit::Exception.
    void draw(DXBlit::Context& context) override;

    void setEditing(unsigned index, bool begin) override;
    void setValue(unsigned index, float value) override;
    void resetToDefault(unsigned index) override;
    void formatDefault(unsigned index, char* text) override;
    void startLearn(unsigned index) override;
    void unlearn(unsigned index) override;
    void cancelLearn() override;
    std::int32_t midiMapping(unsigned index) override;
    bool isLearning(unsigned index) override;
    float getValue(unsigned index, char* textOrNull) override;
    DXBlit::Texture* atlasTexture() override;
    DXBlit::Font* font(int which) override;
    std::uint32_t accentColour() override;

    void tick() override;

    PlugEditVST* editor;
    EditorScale scale;
    DXBlit::Texture* background = nullptr;
    DXBlit::Texture* atlas = nullptr;
    DXBlit::Font* fonts[2] = {};  // Vera at 8 and at 10 points, times the scale
    bool showLogo = true;
};

}  // namespace Zarvex

/*
 * Paints the panel and stands between the controls and the plug-in. Decoded pictures are shared by
 * the whole process under a mutex, while textures and fonts belong to one frame and are made in
 * draw when their pointer is null, so releaseGraphics only has to clear them for the next draw to
 * build them again. Controls read values from the editor's copy, which the poll in tick refreshes,
 * and send changes straight to the core. Size and scale are fixed at construction.
 */
#include "ui/PlugFrame.h"

#include <cstdio>
#include <iterator>
#include <memory>
#include <mutex>

#include "platform/WebPage.h"
#include "render/Device.h"
#include "render/Font.h"
#include "render/Image.h"
#include "render/Quad.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "ui/Menu.h"
#include "ui/PlugEditVST.h"

namespace Zarvex {

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope is otherwise local to its file.
const char* const kMakerAddress = "https://norvekraft.example/";

namespace {

constexpr const char* kAtlasName = "commonTextures";

// Decoded once per process and kept until the library is unloaded; textures
// are made from them per device. Editors of several instances may run on
// different threads.
std::mutex imageMutex;
constexpr std::size_t kScaleCount = sizeof kEditorScales / sizeof kEditorScales[0];
// Slots are keyed by size alone, so the first background name decoded at a size serves later
// editors of that size in this process.
std::unique_ptr<Image> backgroundImages[kScaleCount];
std::unique_ptr<Image> atlasImages[kScaleCount];

std::size_t scaleIndex(EditorScale scale) {
    for (std::size_t i = 0; i < kScaleCount; ++i)
        if (kEditorScales[i] == scale) return i;
    return 0;
}

// The process-wide picture, decoded on first use; null while the resource is
// missing or does not decode, and then looked up again next time.
const Image* sharedImage(std::unique_ptr<Image>& slot, const std::string& name) {
    // Held while decoding, so two editors opening at once decode a picture once. The returned
    // pointer stays usable after the unlock because a filled slot is never reset.
    std::lock_guard<std::mutex> guard(imageMutex);
    if (!slot) {
        try {
            slot.reset(Image::loadImageResource(name.c_str()));
        } catch (const Image::Exception&) {
            slot.reset();
        }
    }
    return slot.get();
}

void releaseTexture(DXBlit::Texture*& texture) {
    if (texture) texture->release();
    texture = nullptr;
}

PlugCore::Plug& plugOf(const PlugEditVST* editor) { return *editor->plug(); }

float defaultOf(PlugCore::Plug& plug, unsigned index) {
    return index < plug.paramTable().count ? plug.paramTable().params[index].defaultValue : 0.0f;
}

}  // namespace

std::string pictureName(const char* name, EditorScale scale) {
    std::string resource = name ? name : "";
    if (scale != EditorScale::Percent100) resource += "_" + std::to_string(percentOf(scale));
    return resource;
}

PlugFrame::PlugFrame(Container* root, PlugEditVST* editor)
    : Container(root, 0, 0, static_cast<unsigned>(scaled(static_cast<int>(editor->description().width), editor->scale())),
                static_cast<unsigned>(scaled(static_cast<int>(editor->description().height), editor->scale()))),
      editor(editor), scale(editor->scale()) {}

// The children go in this body because Container's destructor would be too late: by then the
// PlugFrame overrides they call are gone.
PlugFrame::~PlugFrame() {
    // A knob destroyed in a drag ends its edit through this frame's IPlugData.
    deleteChildren();
    releaseGraphics();
}

bool PlugFrame::hitTest(int, int) { return true; }

bool PlugFrame::mouseDown(int x, int y, int button, unsigned modifiers) {
    if (Container::mouseDown(x, y, button, modifiers)) return true;
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    // In a 600 x 400 window at 100 % the corner is x above 510 and y above 370.
    const int cornerWidth = scaledLength(90);
    if (!(x > w - cornerWidth && y > h - scaledLength(30))) return false;
    // Any button: the corner carries no other function.
    std::unique_ptr<Menu> menu(parent ? parent->createMenu(this) : nullptr);
    if (!menu) return true;
    char goTo[64];
    std::snprintf(goTo, sizeof goTo, "&Go to %s", kMakerAddress);
    menu->addItem("&Save defaults...", kSaveDefaults, true);
    menu->addItem("&Load defaults...", kLoadDefaults, true);
    menu->addItem("Load &factory defaults...", kLoadFactoryDefaults, true);
    menu->addSeparator();
    if (Menu* sizes = menu->addSubmenu("Si&ze")) {
        // Labels, ids and kEditorScales run in step: ids 4, 5 and 6 pick labels 0, 1 and 2. A
        // further size needs a label here too.
        static const char* const labels[] = {"&100 %", "1&50 %", "&200 %"};
        int id = kSize100;
        for (EditorScale s : kEditorScales) {
            sizes->addCheckItem(labels[id - kSize100], id, s == editor->scale());
            ++id;
        }
    }
    menu->addSeparator();
    menu->addItem(goTo, kMakerPage, true);
    menu->show(w - cornerWidth, h);
    return true;
}

void PlugFrame::menuCommand(int id) {
    PlugCore::Plug& plug = plugOf(editor);
    const char* product = plug.getProductName();
    switch (id) {
    case kSaveDefaults:
        if (confirm("Saving new defaults for:\n - parameter values (current values) and presets\n"
                    " - MIDI mappings (current mappings)\n",
                    product))
            plug.saveDefaults();
        break;
    case kLoadDefaults:
        if (confirm("Loading default settings and presets.", product)) {
            // The factory bank goes in first; in the other order it would be loaded over the saved
            // defaults.
            plug.loadFactoryBank();
            plug.loadDefaults();
        }
        break;
    case kLoadFactoryDefaults:
        if (confirm("Loading factor default settings and presets.", product)) plug.loadFactoryBank();
        break;
    case kMakerPage:
        Platform::openWebPage(kMakerAddress);
        break;
    default:
        // Checked before indexing, so an unknown id does nothing; id 5 picks entry 1. The editor
        // rebuilds at the new size only after this command has unwound, so the frame is not
        // destroyed beneath it.
        if (id >= kSize100 && id < kSize100 + static_cast<int>(std::size(kEditorScales)))
            editor->chooseScale(kEditorScales[id - kSize100]);
        break;
    }
}

void PlugFrame::releaseGraphics() {
    releaseTexture(background);
    releaseTexture(atlas);
    for (DXBlit::Font*& f : fonts) {
        delete f;  // releases its atlas texture
        f = nullptr;
    }
    Container::releaseGraphics();
}

void PlugFrame::draw(DXBlit::Context& context) {
    const EditorDesc& desc = editor->description();
    const std::size_t at = scaleIndex(scale);
    if (desc.backgroundName && !background)
        if (const Image* image = sharedImage(backgroundImages[at], pictureName(desc.backgroundName, scale)))
            background = DXBlit::createTexture(*context.getDevice(), *image);
    if (!atlas)
        if (const Image* image = sharedImage(atlasImages[at], pictureName(kAtlasName, scale)))
            atlas = DXBlit::createTexture(*context.getDevice(), *image);
    // Rasterised at the size they are shown at, never stretched.
    const float factor = static_cast<float>(percentOf(scale)) / 100.0f;
    // At 150 % the 8 and 10 points become 12 and 15.
    if (!fonts[0]) fonts[0] = DXBlit::createFont(context, "Vera", 8.0f * factor, 96.0f);
    if (!fonts[1]) fonts[1] = DXBlit::createFont(context, "Vera", 10.0f * factor, 96.0f);

    const float w = static_cast<float>(width), h = static_cast<float>(height);
    if (background) {
        DXBlit::Shader shader(context, DXBlit::kBlendOpaque, DXBlit::kTextureModulate, background, nullptr);
        DXBlit::drawQuad(context, DXBlit::makeQuad(0.0f, 0.0f, w, h, 0.0f, 0.0f, 0xFFFFFFFFu));
    }
    if (atlas && showLogo) {
        const auto length = [this](int designed) { return static_cast<float>(scaledLength(designed)); };
        DXBlit::Shader shader(context, DXBlit::kBlendPremultiplied, DXBlit::kTextureModulate, atlas, nullptr);
        // Modulation tints the logo with the accent colour, whose top byte is forced to FF for
        // full alpha: 0x0033AA66 becomes 0xFF33AA66. At 100 % the logo ends 4 pixels above the
        // window's bottom edge.
        DXBlit::drawQuad(context, DXBlit::makeQuad(w - length(90), h - length(34), length(90), length(30), length(422),
                                                   length(50), desc.accentColour | 0xFF000000u));
    }
    // Last, so the controls lie on top and find the atlas and fonts already made.
    Container::draw(context);
}

// Calls come in pairs around the value changes; the host takes what lies between them as one
// gesture.
void PlugFrame::setEditing(unsigned index, bool begin) {
    PlugCore::Plug& plug = plugOf(editor);
    if (begin)
        plug.beginEdit(static_cast<VstInt32>(index));
    else
        plug.endEdit(static_cast<VstInt32>(index));
}

// The automated call also tells the host, so the change can be recorded. The editor's copy is not
// written here.
void PlugFrame::setValue(unsigned index, float value) {
    plugOf(editor).setParameterAutomated(static_cast<VstInt32>(index), value);
}

// Opens no edit of its own; resetParam brackets it with setEditing.
void PlugFrame::resetToDefault(unsigned index) {
    PlugCore::Plug& plug = plugOf(editor);
    plug.setParameterAutomated(static_cast<VstInt32>(index), defaultOf(plug, index));
}

void PlugFrame::formatDefault(unsigned index, char* text) {
    PlugCore::Plug& plug = plugOf(editor);
    plug.getDisplayWithLabel(static_cast<std::int32_t>(index), defaultOf(plug, index), text);
}

void PlugFrame::startLearn(unsigned index) { plugOf(editor).beginLearn(static_cast<std::int32_t>(index)); }
void PlugFrame::unlearn(unsigned index) { plugOf(editor).unlearn(static_cast<std::int32_t>(index)); }
void PlugFrame::cancelLearn() { plugOf(editor).cancelLearn(); }

std::int32_t PlugFrame::midiMapping(unsigned index) {
    return plugOf(editor).getMidiKey(static_cast<std::int32_t>(index));
}

bool PlugFrame::isLearning(unsigned index) {
    // An index beyond the table must not read as the core's "nobody learning" (-1).
    PlugCore::Plug& plug = plugOf(editor);
    // 0xFFFFFFFF, for one, would turn into -1 in the cast.
    return index < plug.paramTable().count && plug.isLearning(static_cast<std::int32_t>(index));
}

float PlugFrame::getValue(unsigned index, char* textOrNull) {
    const float value = editor->shownValue(index);
    if (textOrNull) plugOf(editor).getDisplayWithLabel(static_cast<std::int32_t>(index), value, textOrNull);
    return value;
}

// Null until a draw has made it and again after releaseGraphics, so fetch it at each draw and do
// not keep it.
DXBlit::Texture* PlugFrame::atlasTexture() { return atlas; }

DXBlit::Font* PlugFrame::font(int which) { return which == 0 || which == 1 ? fonts[which] : nullptr; }

std::uint32_t PlugFrame::accentColour() { return editor->description().accentColour; }

void PlugFrame::tick() { editor->poll(); }

}  // namespace Zarvex

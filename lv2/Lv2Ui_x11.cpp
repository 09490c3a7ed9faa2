// The plug-in's own editor as an LV2 X11 UI: opened in the host's parent
// window through the plug-in's editor opcodes, on the instance the host hands
// over with instance-access. Host UI thread only.
#include <X11/Xlib.h>

#include <cstring>
#include <limits>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include "lv2/Lv2Effect.h"

namespace {

using Lv2::Lv2Effect;

const void* feature(const LV2_Feature* const* features, const char* uri) {
    for (const LV2_Feature* const* f = features; f && *f; ++f)
        if (std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
    return nullptr;
}

class Lv2Ui : public Lv2::IEditListener {
public:
    Lv2Ui(Lv2Effect* effect, LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Touch* touch)
        : effect(effect), write(write), controller(controller), touch(touch) {
        // Unknown: the first idle tells the host every value, so its controls
        // match what the editor shows.
        for (float& r : reported) r = std::numeric_limits<float>::quiet_NaN();
    }

    // The editor's window inside parent; 0 when it could not be opened.
    unsigned long open(void* parent, const LV2UI_Resize* resizeFeature) {
        resize = resizeFeature;
        ERect* rect = nullptr;
        effect->dispatch(effEditGetRect, 0, 0, &rect);
        effect->dispatch(effEditOpen, 0, 0, parent);
        if (resize && rect) resize->ui_resize(resize->handle, rect->right - rect->left, rect->bottom - rect->top);
        effect->setEditListener(this);
        return childOf(reinterpret_cast<unsigned long>(parent));
    }

    ~Lv2Ui() override {
        effect->setEditListener(nullptr);
        effect->dispatch(effEditClose);
    }

    int idle() {
        effect->dispatch(effEditIdle);
        reportChanges();
        return 0;
    }

    // A value the host set: the plug-in takes it now, and the editor shows it at its next poll.
    void portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
        if (format != 0 || size != sizeof(float) || port < Lv2::kPortFirstParam || port >= Lv2::kPortCount) return;
        const std::int32_t param = std::int32_t(port - Lv2::kPortFirstParam);
        effect->applyPortValue(param, *static_cast<const float*>(buffer));
        // What the plug-in now holds, as a port: the host's value within the
        // curve's rounding, which is not worth a write back.
        reported[param] = effect->portValueOf(param);
    }

    // Knob gestures: the values of the gesture reach the host before it ends.
    void editing(std::int32_t param, bool begin) override {
        if (!begin) reportChanges();
        if (touch && param >= 0 && param < Lv2::kParamPortCount)
            touch->touch(touch->handle, Lv2::kPortFirstParam + std::uint32_t(param), begin);
    }

    // A size chosen in the editor's menu: the host's container follows
    // through ui:resize; without the feature the editor keeps its size.
    bool resizeWindow(std::int32_t width, std::int32_t height) override {
        return resize && width > 0 && height > 0 && resize->ui_resize(resize->handle, width, height) == 0;
    }

private:
    // Values the editor, a MIDI controller or a restored state changed, told to the host's ports.
    void reportChanges() {
        for (std::int32_t i = 0; i < Lv2::kParamPortCount; ++i) {
            const float v = effect->portValueOf(i);
            if (v == reported[i]) continue;
            reported[i] = v;
            write(controller, Lv2::kPortFirstParam + std::uint32_t(i), sizeof(float), 0, &v);
        }
    }

    // The editor makes its window on a display connection of its own; the
    // host wants that window as the widget.
    static unsigned long childOf(unsigned long parent) {
        Display* display = XOpenDisplay(nullptr);
        if (!display) return 0;
        XSync(display, False);
        Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0;
        unsigned long child = 0;
        if (XQueryTree(display, parent, &root, &up, &children, &count) && count > 0) child = children[count - 1];
        if (children) XFree(children);
        XCloseDisplay(display);
        return child;
    }

    Lv2Effect* effect;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Touch* touch;
    const LV2UI_Resize* resize = nullptr;
    float reported[Lv2::kParamPortCount];
};

Lv2Ui* ui(LV2UI_Handle h) { return static_cast<Lv2Ui*>(h); }

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
    // Without the instance, the parent or the means to idle the host shows its own controls.
    auto* effect = static_cast<Lv2Effect*>(const_cast<void*>(feature(features, LV2_INSTANCE_ACCESS_URI)));
    void* parent = const_cast<void*>(feature(features, LV2_UI__parent));
    if (!effect || !parent || !write || !widget) return nullptr;
    auto* self = new Lv2Ui(effect, write, controller, static_cast<const LV2UI_Touch*>(feature(features, LV2_UI__touch)));
    const unsigned long window = self->open(parent, static_cast<const LV2UI_Resize*>(feature(features, LV2_UI__resize)));
    *widget = reinterpret_cast<LV2UI_Widget>(window ? window : reinterpret_cast<unsigned long>(parent));
    return self;
}

void cleanup(LV2UI_Handle h) { delete ui(h); }

void portEvent(LV2UI_Handle h, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    ui(h)->portEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle h) { return ui(h)->idle(); }

const LV2UI_Idle_Interface kIdle = {idle};

const void* extensionData(const char* uri) { return std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &kIdle : nullptr; }

const LV2UI_Descriptor kUiDescriptor = {Lv2::kUiUri, instantiate, cleanup, portEvent, extensionData};

}  // namespace

extern "C" __attribute__((visibility("default"))) const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &kUiDescriptor : nullptr;
}

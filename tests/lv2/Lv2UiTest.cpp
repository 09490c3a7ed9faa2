// The editor as an LV2 UI in a window of the test's, on the instance handed
// over with instance-access: its size, the host's port values reaching the
// plug-in, the plug-in's values reaching the host's ports at idle, and a
// knob drag by XTest reported as a touch gesture around its port writes.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include "core/Chunk.h"
#include "lv2/ParamPorts.h"
#include "lv2/Uris.h"
#include "tests/lv2/Lv2TestHost.h"

namespace {

struct Write {
    std::uint32_t port;
    float value;
};
struct Touch {
    std::uint32_t port;
    bool grabbed;
    std::size_t writesBefore;  // port writes seen when the touch came
};

struct HostSide {
    std::vector<Write> writes;
    std::vector<Touch> touches;
    int width = 0, height = 0;
};

void writePort(LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    auto* h = static_cast<HostSide*>(c);
    if (format == 0 && size == sizeof(float)) h->writes.push_back({port, *static_cast<const float*>(buffer)});
}

void touch(LV2UI_Feature_Handle handle, uint32_t port, bool grabbed) {
    auto* h = static_cast<HostSide*>(handle);
    h->touches.push_back({port, grabbed, h->writes.size()});
}

int resize(LV2UI_Feature_Handle handle, int width, int height) {
    auto* h = static_cast<HostSide*>(handle);
    h->width = width;
    h->height = height;
    return 0;
}

// The current reverb time as the plug-in's saved bank holds it (value * 64000).
int storedReverbTime(Lv2Test::Instance& lv2) {
    Lv2Test::SavedState state;
    if (lv2.save(state) != LV2_STATE_SUCCESS) return -1;
    const std::vector<std::uint8_t>& b = state.values.begin()->second.bytes;
    int value = -1;
    for (std::size_t p = 8; p + 4 <= b.size();) {
        const std::uint8_t tag = b[p];
        if (tag == PlugCore::kTagValue && b[p + 1] == 5) value = b[p + 2] | b[p + 3] << 8;
        p += 1 + std::size_t(PlugCore::kRecordPayload[tag]);
    }
    return value;
}

class Lv2Ui : public ::testing::Test {
protected:
    void SetUp() override {
        // One connection for the whole program: an X server may reset when its last client leaves.
        static Display* const shared = XOpenDisplay(nullptr);
        display = shared;
        ASSERT_NE(display, nullptr) << "no display";
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 560, 110, 0, 0, 0);
        XMapWindow(display, parent);
        XSync(display, False);
        std::string error;
        plugin = Lv2Test::bundleDescriptor(error);
        ASSERT_NE(plugin, nullptr) << error;
        using Entry = const LV2UI_Descriptor* (*)(uint32_t);
        const auto entry = reinterpret_cast<Entry>(Lv2Test::bundleSymbol("lv2ui_descriptor"));
        ASSERT_NE(entry, nullptr);
        ui = entry(0);
        ASSERT_NE(ui, nullptr);
        EXPECT_STREQ(ui->URI, Lv2::kUiUri);
    }
    void TearDown() override {
        if (display) {
            XDestroyWindow(display, parent);
            XSync(display, False);
        }
    }
    LV2UI_Handle open(Lv2Test::Instance& lv2, HostSide& host, LV2UI_Widget& widget) {
        touchFeature = {&host, touch};
        resizeFeature = {&host, resize};
        features = {{LV2_UI__parent, reinterpret_cast<void*>(parent)},
                    {LV2_INSTANCE_ACCESS_URI, lv2.raw()},
                    {LV2_UI__touch, &touchFeature},
                    {LV2_UI__resize, &resizeFeature}};
        std::vector<const LV2_Feature*> list;
        for (const LV2_Feature& f : features) list.push_back(&f);
        list.push_back(nullptr);
        return ui->instantiate(ui, Lv2::kPluginUri, BRISOLEN_LV2_BUNDLE, writePort, &host, &widget, list.data());
    }
    void idle(LV2UI_Handle h, int times) {
        const auto* i = static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface));
        for (int k = 0; k < times; ++k) {
            i->idle(h);
            usleep(15000);
        }
    }
    void pointer(int x, int y) {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XSync(display, False);
    }
    // The pointer to (x, y) of window w; answers that point on the root window.
    std::pair<int, int> pointerOver(Window w, int x, int y) {
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(display, w, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
        pointer(rootX, rootY);
        return {rootX, rootY};
    }

    Display* display = nullptr;
    Window parent = 0;
    const LV2_Descriptor* plugin = nullptr;
    const LV2UI_Descriptor* ui = nullptr;
    LV2UI_Touch touchFeature{};
    LV2UI_Resize resizeFeature{};
    std::vector<LV2_Feature> features;
};

TEST_F(Lv2Ui, WithoutTheInstanceTheHostShowsItsOwnControls) {
    HostSide host;
    LV2UI_Widget widget = nullptr;
    const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(parent)};
    const LV2_Feature* list[] = {&parentFeature, nullptr};
    EXPECT_EQ(ui->instantiate(ui, Lv2::kPluginUri, BRISOLEN_LV2_BUNDLE, writePort, &host, &widget, list), nullptr);
}

TEST_F(Lv2Ui, PortsTheEditorAndTheHostAgree) {
    Lv2Test::Instance lv2(plugin, 48000.0, 512);
    lv2.activate();
    lv2.run({}, {}, 0, 0);
    HostSide host;
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle h = open(lv2, host, widget);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(host.width, 560);
    EXPECT_EQ(host.height, 110);
    const Window editor = Window(reinterpret_cast<std::uintptr_t>(widget));
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(display, editor, &root, &up, &children, &count));
    if (children) XFree(children);
    EXPECT_EQ(up, parent) << "the widget is not the editor's window in the parent";

    // The first idle tells the host every value.
    idle(h, 3);
    ASSERT_EQ(host.writes.size(), std::size_t(Lv2::kParamPortCount));
    for (std::int32_t i = 0; i < Lv2::kParamPortCount; ++i) {
        EXPECT_EQ(host.writes[std::size_t(i)].port, Lv2::kPortFirstParam + std::uint32_t(i));
        EXPECT_EQ(host.writes[std::size_t(i)].value, Lv2::defaultPortValue(i));
    }

    // A host's value reaches the plug-in at once, and is not echoed.
    const float tenSeconds = 10.0f;
    ui->port_event(h, Lv2::kPortFirstParam + 5, sizeof(float), 0, &tenSeconds);
    idle(h, 3);
    EXPECT_EQ(host.writes.size(), std::size_t(Lv2::kParamPortCount));
    EXPECT_EQ(storedReverbTime(lv2), PlugCore::encodeChunkValue(Lv2::normalisedValue(5, tenSeconds)));

    // A drag on the reverb time knob (80..160 x 5..85): touched, written, released.
    host.writes.clear();
    const auto [x, y] = pointerOver(editor, 120, 45);
    idle(h, 3);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    idle(h, 3);
    for (int step = 1; step <= 8; ++step) {
        pointer(x, y - 5 * step);
        idle(h, 2);
    }
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    idle(h, 5);

    ASSERT_EQ(host.touches.size(), 2u);
    EXPECT_EQ(host.touches[0].port, Lv2::kPortFirstParam + 5);
    EXPECT_TRUE(host.touches[0].grabbed);
    EXPECT_EQ(host.touches[1].port, Lv2::kPortFirstParam + 5);
    EXPECT_FALSE(host.touches[1].grabbed);
    ASSERT_FALSE(host.writes.empty());
    EXPECT_EQ(host.touches[1].writesBefore, host.writes.size()) << "a write came after the release";
    for (const Write& w : host.writes) EXPECT_EQ(w.port, Lv2::kPortFirstParam + 5);
    EXPECT_GT(host.writes.back().value, tenSeconds);
    EXPECT_EQ(storedReverbTime(lv2), PlugCore::encodeChunkValue(Lv2::normalisedValue(5, host.writes.back().value)));
    ui->cleanup(h);
}

// A user folder of the test's own while it lives, so that a size kept by
// one test chooses no other's.
class OwnUserFolder {
public:
    OwnUserFolder() {
        if (const char* previous = std::getenv("XDG_CONFIG_HOME")) kept = previous, hadOne = true;
        if (mkdtemp(folder)) setenv("XDG_CONFIG_HOME", folder, 1);
    }
    ~OwnUserFolder() {
        const std::string maker = std::string(folder) + "/Norvekraft";
        unlink((maker + "/Brisolen Caverns.settings").c_str());
        rmdir(maker.c_str());
        rmdir(folder);
        if (hadOne)
            setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    OwnUserFolder(const OwnUserFolder&) = delete;
    OwnUserFolder& operator=(const OwnUserFolder&) = delete;

private:
    char folder[32] = "/tmp/brisolen-lv2ui-XXXXXX";
    std::string kept;
    bool hadOne = false;
};

// Without a choice the UI opens at the desktop's scale, which it publishes
// as the Xft.dpi resource on the display (this test's display is its own).
TEST_F(Lv2Ui, WithoutAChoiceTheDesktopsScaleChoosesTheSize) {
    struct Case {
        const char* resources;  // null: none
        int width, height;
    };
    const Case cases[] = {
        {"Xft.dpi:\t192\n", 1120, 220},
        {"Xft.antialias:\t1\nXft.dpi:\t144\n", 840, 165},
        {"Xft.dpi:\tlots\n", 560, 110},
        {nullptr, 560, 110},
    };
    OwnUserFolder folder;
    unsetenv("GDK_SCALE");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resources ? c.resources : "no resources");
        const Window root = DefaultRootWindow(display);
        if (c.resources)
            XChangeProperty(display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(c.resources), int(std::strlen(c.resources)));
        else
            XDeleteProperty(display, root, XA_RESOURCE_MANAGER);
        XSync(display, False);
        Lv2Test::Instance lv2(plugin, 48000.0, 512);
        HostSide host;
        LV2UI_Widget widget = nullptr;
        LV2UI_Handle h = open(lv2, host, widget);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(host.width, c.width);
        EXPECT_EQ(host.height, c.height);
        ui->cleanup(h);
    }
    XDeleteProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER);
    XSync(display, False);
}

// The size chosen in the editor's frame menu reaches the host through
// ui:resize, and the editor's window follows. The choice is kept in a user
// folder of the test's own.
TEST_F(Lv2Ui, ASizeChosenInTheEditorResizesTheHostsContainer) {
    OwnUserFolder folder;
    {
        Lv2Test::Instance lv2(plugin, 48000.0, 512);
        HostSide host;
        LV2UI_Widget widget = nullptr;
        LV2UI_Handle h = open(lv2, host, widget);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(host.width, 560);
        const Window editor = Window(reinterpret_cast<std::uintptr_t>(widget));
        idle(h, 3);
        // The frame menu in the lower right corner; "z" opens its size entry, "2" chooses 200 %.
        pointerOver(editor, 520, 98);
        idle(h, 3);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        idle(h, 10);
        for (const char* key : {"z", "2"}) {
            const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key));
            XTestFakeKeyEvent(display, code, True, CurrentTime);
            XTestFakeKeyEvent(display, code, False, CurrentTime);
            XSync(display, False);
            idle(h, 10);
        }
        EXPECT_EQ(host.width, 1120);
        EXPECT_EQ(host.height, 220);
        XWindowAttributes a{};
        XGetWindowAttributes(display, editor, &a);
        EXPECT_EQ(a.width, 1120);
        EXPECT_EQ(a.height, 220);
        ui->cleanup(h);
    }
}

}  // namespace

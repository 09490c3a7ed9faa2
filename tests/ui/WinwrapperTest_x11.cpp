// What only the X11 half has: the window's visual, its own connection, and
// drawing for a host that never pumps.
#include <gtest/gtest.h>

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <thread>

#include "render/Device.h"
#include "render/Quad.h"
#include "render/Shader.h"
#include "tests/TestSupport.h"
#include "tests/ui/WindowTestSupport.h"
#include "ui/Winwrapper.h"

namespace {

// Passed by address to the wrapper and told of the window's end through windowDestroyed, so each
// test declares it before the wrapper and keeps it alive past destroyWindow().
struct Owner : Zarvex::IFrameController {
    bool mayClose() override { return true; }
    void windowDestroyed() override { destroyed = true; }
    bool destroyed = false;
};

// Covers the whole 120 x 60 editor with one colour, so a single screen pixel shows whether a draw
// took place. The colour is public because a test changes it between two refreshes.
class Solid : public Zarvex::Control {
public:
    Solid(Zarvex::Container* parent, std::uint32_t colour) : Control(parent, 0, 0, 120, 60), colour(colour) {}
    void draw(DXBlit::Context& context) override {
        DXBlit::Shader shader(context, DXBlit::kBlendOpaque, DXBlit::kTextureUntextured);
        DXBlit::drawQuad(context, DXBlit::makeQuad(0, 0, 120, 60, 0, 0, colour));
    }
    std::uint32_t colour;
};

TEST(WinwrapperX11, TheWindowHasADoubleBufferedRgbaVisualForGlx) {
    const Platform::NativeWindow parent = WindowTest::createParent(50, 50, 200, 100);
    Owner owner;
    auto* wrapper = new Zarvex::Winwrapper(&owner, 120, 60, parent);
    // Window ids belong to the X server, not to one client, so a second connection can inspect the
    // wrapper's window.
    Display* d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(d, static_cast<::Window>(wrapper->window()), &a));
    XVisualInfo pattern{};
    // The visual's id is the only field set in the pattern, and VisualIDMask makes the search
    // match on that field alone.
    pattern.visualid = XVisualIDFromVisual(a.visual);
    int count = 0;
    XVisualInfo* v = XGetVisualInfo(d, VisualIDMask, &pattern, &count);
    ASSERT_TRUE(v);
    int rgba = 0, doubleBuffer = 0;
    glXGetConfig(d, v, GLX_RGBA, &rgba);
    glXGetConfig(d, v, GLX_DOUBLEBUFFER, &doubleBuffer);
    EXPECT_TRUE(rgba);
    EXPECT_TRUE(doubleBuffer);
    XFree(v);
    XCloseDisplay(d);
    wrapper->destroyWindow();
    EXPECT_TRUE(owner.destroyed);
    WindowTest::destroyParent(parent);
}

TEST(WinwrapperX11, OneRefreshDrawsTheEditorForAHostThatNeverPumps) {
    const Platform::NativeWindow parent = WindowTest::createParent(50, 50, 200, 100);
    Owner owner;
    auto* wrapper = new Zarvex::Winwrapper(&owner, 120, 60, parent);
    auto* solid = new Solid(wrapper, 0xFF20C040);
    wrapper->refresh();
    // The parent sits at 50,50, so screen point 60,60 lies ten pixels inside the editor. The pixel
    // comes back without the alpha byte: 0xFF20C040 is read as 0x20C040.
    EXPECT_EQ(WindowTest::screenPixel(60, 60), 0x20C040u);
    // A change made later is drawn by the next refresh, whatever calls it.
    solid->colour = 0xFFC02040;
    wrapper->redraw();
    wrapper->refresh();
    EXPECT_EQ(WindowTest::screenPixel(60, 60), 0xC02040u);
    wrapper->destroyWindow();
    WindowTest::destroyParent(parent);
}

TEST(WinwrapperX11, RefreshFromAnotherThreadLeavesTheConnectionAlone) {
    const Platform::NativeWindow parent = WindowTest::createParent(50, 50, 200, 100);
    Owner owner;
    auto* wrapper = new Zarvex::Winwrapper(&owner, 120, 60, parent);
    new Solid(wrapper, 0xFF2040C0);
    std::thread other([&] { wrapper->refresh(); });
    // Joining first means the other thread's refresh has returned before the pixel is read.
    other.join();
    EXPECT_NE(WindowTest::screenPixel(60, 60), 0x2040C0u) << "only the opening thread draws";
    wrapper->refresh();
    EXPECT_EQ(WindowTest::screenPixel(60, 60), 0x2040C0u);
    wrapper->destroyWindow();
    WindowTest::destroyParent(parent);
}

TEST(WinwrapperX11, AParentThatIsAlreadyGoneFailsQuietly) {
    const Platform::NativeWindow parent = WindowTest::createParent(50, 50, 200, 100);
    WindowTest::destroyParent(parent);
    Owner owner;
    // Must exist before the wrapper, whose constructor is what reports the failure.
    TestSupport::MessageBoxRecorder boxes;
    auto* wrapper = new Zarvex::Winwrapper(&owner, 120, 60, parent);
    EXPECT_EQ(wrapper->window(), 0u);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, "Failed to create a control.");
    EXPECT_EQ(boxes.calls()[0].caption, "Error!");
    // The object exists even though its window is 0, and destroyWindow() must still notify the
    // owner.
    wrapper->destroyWindow();
    EXPECT_TRUE(owner.destroyed);
}

}  // namespace

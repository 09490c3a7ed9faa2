// The editor under what Linux hosts and the X server do to it: a host that
// hides its window mid-drag and stops pumping, input that piles up between
// two effEditIdle calls, menus under another client's grab and menus that
// must leave the host's thread running, a connection the server drops.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <string>

#include "tests/SilentDisplay.h"
#include "tests/integration/EditorFixture.h"

namespace {

using namespace editortest;
using vsthost::TestHost;

bool menuShown() {
    WindowTest::Found found;
    return WindowTest::waitForWindow(WindowTest::kMenuWindowName, 1, found);
}

// Another client of the server, as another program on the desktop.
class OtherClient {
public:
    OtherClient() : display(XOpenDisplay(nullptr)) {}
    ~OtherClient() {
        if (display) XCloseDisplay(display);
    }
    bool grabPointer() {
        const bool ok = XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask | ButtonReleaseMask,
                                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
        XSync(display, False);
        return ok;
    }
    void ungrabPointer() {
        XUngrabPointer(display, CurrentTime);
        XSync(display, False);
    }
    Display* display;
};

int knobCentreX(int knob) { return kKnobX[knob] + kKnobSize / 2; }
constexpr int kKnobCentreY = kKnobY + kKnobSize / 2;

TEST_F(EditorTest, ADragEndsWhenTheHostHidesItsWindowMidDrag) {
    open();
    const int cx = knobCentreX(1);
    pointAt(cx, kKnobCentreY);
    pump(60);
    WindowTest::button(1, true);
    pump(60);
    for (int step = 1; step <= 3; ++step) {
        pointAt(cx, kKnobCentreY - 10 * step);
        pump(40);
    }
    // The host hides the editor and stops pumping; the button comes up meanwhile.
    WindowTest::hideParent(parent);
    WindowTest::button(1, false);
    WindowTest::pump(100);
    WindowTest::showParent(parent);
    pump(150);
    EXPECT_EQ(host->endEdits().size(), 1u);
    const float afterDrag = host->getParameter(kReverbTime);
    // No button held: moving over the knob changes nothing.
    pointAt(cx, kKnobCentreY + 30);
    pump(60);
    pointAt(cx, kKnobCentreY);
    pump(60);
    EXPECT_EQ(host->getParameter(kReverbTime), afterDrag);
    WindowTest::click(1);
    pump(100);
    EXPECT_EQ(host->beginEdits().size(), host->endEdits().size());
}

TEST_F(EditorTest, InputBetweenTwoIdleCallsIsHandledInOrder) {
    struct Case {
        const char* what;
        bool startOnKnob;    // the pointer rests on the knob before the burst
        int upWhilePressed;  // pixels dragged with the button held
        int upAfterRelease;  // pixels moved after the release, in the same burst
    };
    const Case cases[] = {
        {"press, drag, release, then motion", true, 20, 40},
        {"onto the knob, press, drag, release", false, 20, 0},
    };
    open();
    int knob = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int cx = knobCentreX(knob * 2);
        const int parameter = kKnobParameter[knob * 2];
        ++knob;
        host->setParameter(parameter, 0.5f);
        pointAt(c.startOnKnob ? cx : cx - kKnobSize, kKnobCentreY + 20);
        pump(80);
        host->clearCalls();
        // One burst between two idle calls.
        if (!c.startOnKnob) pointAt(cx, kKnobCentreY + 20);
        WindowTest::button(1, true);
        pointAt(cx, kKnobCentreY + 20 - c.upWhilePressed);
        WindowTest::button(1, false);
        if (c.upAfterRelease) pointAt(cx, kKnobCentreY + 20 - c.upWhilePressed - c.upAfterRelease);
        pump(120);
        EXPECT_EQ(host->beginEdits().size(), 1u);
        EXPECT_EQ(host->endEdits().size(), 1u);
        // 400 pixels for the whole range.
        EXPECT_NEAR(host->getParameter(parameter), 0.5f + c.upWhilePressed / 400.0f, 0.001f);
    }
}

TEST_F(EditorTest, TheHostKeepsRunningWhileAMenuIsOpen) {
    open();
    host->setParameter(kReverbTime, 0.9f);
    pointAt(knobCentreX(1), kKnobCentreY);
    pump(60);
    // The user, should the menu hold the host's thread.
    std::atomic<bool> served{false};
    whenWindowAppears(WindowTest::kMenuWindowName, [&](const WindowTest::Found&) {
        for (int i = 0; i < 100 && !served; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (!served) WindowTest::tap("Escape");
    });
    WindowTest::click(2);
    // Idle calls return while the menu is up.
    EXPECT_TRUE(pumpUntil([] { return menuShown(); }, 5000));
    served = menuShown();
    joinUser();
    if (!served) return;
    // Its command arrives at a later pump, as it would after a modal menu.
    WindowTest::tap("r");
    EXPECT_TRUE(pumpUntil([&] { return host->getParameter(kReverbTime) != 0.9f; }, 3000));
    EXPECT_TRUE(pumpUntil([] { return !menuShown(); }, 3000));
    EXPECT_EQ(host->beginEdits().size(), 1u);
    EXPECT_EQ(host->endEdits().size(), 1u);
}

TEST_F(EditorTest, AMenuOpenedUnderAnotherClientsGrabIsStillDismissed) {
    struct Case {
        const char* what;
        std::function<void(OtherClient&)> dismiss;
    };
    const Case cases[] = {
        {"Escape with the pointer outside",
         [this](OtherClient&) {
             pointAt(-60, -60);
             WindowTest::tap("Escape");
         }},
        {"a click on the editor once the grab is gone",
         [this](OtherClient& other) {
             other.ungrabPointer();
             pointAt(knobCentreX(5), kKnobCentreY);
             WindowTest::click(1);
         }},
    };
    open();
    int knob = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Another knob each time: two right clicks on one spot would make a double click.
        const int parameter = kKnobParameter[++knob];
        host->setParameter(parameter, 0.9f);
        pointAt(knobCentreX(knob), kKnobCentreY);
        pump(60);
        OtherClient other;
        ASSERT_TRUE(other.display);
        // The right click is queued; another program takes the pointer before the editor reads it.
        WindowTest::click(2);
        ASSERT_TRUE(other.grabPointer());
        std::atomic<bool> dismissed{false};
        whenWindowAppears(WindowTest::kMenuWindowName, [&](const WindowTest::Found& found) {
            c.dismiss(other);
            for (int i = 0; i < 60 && menuShown(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(30));
            dismissed = !menuShown();
            if (dismissed) return;
            // Still up: the only way out left, its first item.
            other.ungrabPointer();
            WindowTest::moveTo(found.x + found.width / 2, found.y + 12);
            WindowTest::click(1);
        });
        const bool appeared = pumpUntil([] { return menuShown(); }, 5000);
        pumpUntil([&] { return !menuShown(); }, 8000);
        joinUser();
        other.ungrabPointer();
        pump(100);
        EXPECT_TRUE(appeared);
        EXPECT_TRUE(dismissed);
        EXPECT_EQ(host->getParameter(parameter), 0.9f) << "dismissed, nothing chosen";
    }
}

TEST_F(EditorTest, TheHoverEndsWhenAMenuIsDismissedOutside) {
    open();
    const auto cell = [&] { return shown().region(kKnobX[1], kKnobY, kKnobX[1] + kKnobSize, kKnobY + kKnobSize); };
    pointAt(-60, -60);
    pump(100);
    const std::vector<std::uint32_t> resting = cell();
    pointAt(knobCentreX(1), kKnobCentreY);
    pump(60);
    ASSERT_NE(cell(), resting) << "drawn hovered";
    whenWindowAppears(WindowTest::kMenuWindowName, [this](const WindowTest::Found&) {
        // Outside the editor and its host window.
        pointAt(-60, -60);
        WindowTest::click(1);
    });
    WindowTest::click(2);
    pumpUntil([] { return menuShown(); }, 5000);
    pumpUntil([] { return !menuShown(); }, 5000);
    joinUser();
    pump(150);
    EXPECT_EQ(cell(), resting);
}

// A host whose own handler ends the process, as Xlib's default does.
int hostIoHandler(Display*) { std::_Exit(7); }

void loseTheConnection() {
    std::unique_ptr<TestHost> host = newInstance();
    if (!host) std::_Exit(2);
    const Platform::NativeWindow parent = WindowTest::createParent(kParentX, kParentY, kEditorWidth, kEditorHeight);
    XSetIOErrorHandler(hostIoHandler);
    host->openEditor(reinterpret_cast<void*>(parent));
    WindowTest::pump(100, [&] { host->idleEditor(); });
    const Platform::NativeWindow editor = WindowTest::firstChild(parent);
    if (!editor) std::_Exit(3);
    // The server drops the editor's connection.
    Display* other = XOpenDisplay(nullptr);
    XKillClient(other, static_cast<XID>(editor));
    XSync(other, False);
    WindowTest::pump(200, [&] {
        host->idleEditor();
        host->setParameter(kReverbTime, 0.25f);
    });
    host->closeEditor();
    host->openEditor(reinterpret_cast<void*>(parent));
    WindowTest::pump(100, [&] { host->idleEditor(); });
    host->closeEditor();
    host.reset();
    if (XSetIOErrorHandler(nullptr) != hostIoHandler) std::_Exit(4);
    XCloseDisplay(other);
    std::exit(0);
}

// The editor's own menu is drawn at the editor's size: at 200 % it is about
// twice as wide and high as at 100 %.
TEST_F(EditorTest, TheMenuGrowsWithTheEditor) {
    WindowTest::Found menus[2];
    const int percents[2] = {100, 200};
    for (int i = 0; i < 2; ++i) {
        openAt(percents[i]);
        menus[i] = knobMenu(1, percents[i]);
        host->closeEditor();
        opened = false;
        pump(50);
    }
    ASSERT_GT(menus[0].height, 0);
    EXPECT_NEAR(menus[1].height, 2 * menus[0].height, 4);
    EXPECT_NEAR(menus[1].width, 2 * menus[0].width, 8);
}

TEST(EditorConnection, ALostConnectionLeavesTheHostRunning) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(loseTheConnection(), ::testing::ExitedWithCode(0), "");
}

TEST(EditorConnection, ADisplayThatNeverAnswersFailsTheOpeningCleanly) {
    std::future<VstIntPtr> opened;  // declared first: the silent display goes before it is waited for
    std::unique_ptr<TestHost> host = newInstance();
    ASSERT_TRUE(host);
    WindowTest::DebugOutputCapture debug;
    TestSupport::SilentDisplay silent;
    ASSERT_TRUE(silent.listening());
    {
        TestSupport::DisplayVariable variable(silent.name());
        // Any window id: the connection is what never completes.
        opened = std::async(std::launch::async, [&] { return host->openEditor(reinterpret_cast<void*>(0x200001)); });
        ASSERT_EQ(opened.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "effEditOpen hangs";
    }
    EXPECT_NE(debug.text().find("Failed to create a control."), std::string::npos) << debug.text();
    host->idleEditor();
    host->closeEditor();
    host->close();
}

}  // namespace

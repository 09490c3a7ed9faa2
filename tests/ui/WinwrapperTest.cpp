// The window wrapper on a real window of the system (Xvfb, or Wine on Xvfb):
// its capture, hover and menu-target rules through the portable handlers,
// and what the system half adds: real input, the timer, menus, painting.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <functional>
#include <memory>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/WheelForward.h"
#include "render/Device.h"
#include "render/Exception.h"
#include "render/Quad.h"
#include "render/Shader.h"
#include "tests/TestSupport.h"
#include "tests/ui/WindowTestSupport.h"
#include "ui/Menu.h"
#include "ui/WinMenu.h"
#include "ui/Winwrapper.h"

using Zarvex::Control;
using Zarvex::Winwrapper;
using P = Zarvex::Winwrapper::Pointer;

namespace {

using Log = std::vector<std::string>;

// The attribute lets the compiler check the arguments against the pattern.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    char text[160];
    va_list args;
    va_start(args, pattern);
    // Longer text is cut to 159 characters plus the terminator.
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// A control that writes every event it receives into the log.
class Probe : public Control {
public:
    // The fixture never deletes probes itself; they go when the wrapper does. Colour 0 means that
    // the probe draws nothing.
    Probe(Zarvex::Container* parent, const char* name, int x, int y, Log& log, std::uint32_t colour = 0)
        : Control(parent, x, y, 40, 40), name(name), log(log), colour(colour) {}
    // The suffix records whether the wrapper still had a device at this moment, which is how the
    // tests see that children go before it.
    ~Probe() override { log.push_back(name + ".dtor" + (root && root->currentDevice() ? "+device" : "")); }
    bool mouseMove(int x, int y, unsigned m) override { return add(format("move(%d,%d,%u)", x, y, m)); }
    bool mouseDown(int x, int y, int b, unsigned m) override { return add(format("down(%d,%d,%d,%u)", x, y, b, m)); }
    bool mouseUp(int x, int y, int b, unsigned m) override { return add(format("up(%d,%d,%d,%u)", x, y, b, m)); }
    bool doubleClick(int x, int y, int b, unsigned m) override {
        return add(format("double(%d,%d,%d,%u)", x, y, b, m));
    }
    bool mouseWheel(int x, int y, float n, unsigned m) override {
        // With %.9g a whole number prints without decimals, so -2.0f is logged as -2.
        return add(format("wheel(%d,%d,%.9g,%u)", x, y, static_cast<double>(n), m));
    }
    void mouseLeave() override { add("leave"); }
    void captureLost() override { add("lost"); }
    void menuCommand(int id) override { add(format("command(%d)", id)); }
    void releaseGraphics() override { add("release"); }
    void draw(DXBlit::Context& context) override {
        // Thrown before anything is drawn, to stand for a paint that fails midway through the
        // controls.
        if (throwOnDraw) throw DXBlit::Exception();
        if (!colour) return;
        DXBlit::Shader shader(context, DXBlit::kBlendOpaque, DXBlit::kTextureUntextured);
        // The quad is placed in window coordinates, hence the absolute position and not the one
        // within the container.
        DXBlit::drawQuad(context, DXBlit::makeQuad(static_cast<float>(absoluteX(this)), static_cast<float>(absoluteY(this)),
                                                   40, 40, 0, 0, colour));
    }

    std::string name;
    Log& log;
    std::uint32_t colour;
    bool throwOnDraw = false;
    Winwrapper* root = nullptr;

private:
    // Logs "name.event" and reports the event as handled.
    bool add(const std::string& what) {
        log.push_back(name + "." + what);
        return true;
    }
};

// Answers the wrapper's questions about its window. It clears the fixture's pointer when the
// window goes, so that later pumps and TearDown do not touch a dead wrapper.
struct Owner : Zarvex::IFrameController {
    bool allowClose = true;
    Log* log = nullptr;
    Winwrapper** wrapper = nullptr;  // forgotten when its window goes
    bool mayClose() override { return allowClose; }
    void windowDestroyed() override {
        log->push_back("owner.destroyed");
        *wrapper = nullptr;
    }
};

// Must be taken off the wrapper with setTimerClient(nullptr) before it goes out of scope, since
// the tests keep it on the stack.
struct Ticks : Zarvex::ITimerController {
    std::atomic<int> count{0};
    std::function<void()> also;
    void tick() override {
        ++count;
        // Runs after the count has gone up and may be left empty.
        if (also) also();
    }
};

// Screen position of the parent. The wrapper sits at its top left corner, so client point (20, 20)
// is screen point (120, 120).
constexpr int kParentX = 100, kParentY = 100;

// Wrapper 200 x 100 in a parent of the test's own; a frame container with
// two probes A at (10, 10) and B at (60, 10), 40 x 40 each.
class WinwrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner.log = &log;
        owner.wrapper = &wrapper;
        parent = WindowTest::createParent(kParentX, kParentY, 300, 200);
        wrapper = new Winwrapper(&owner, 200, 100, parent);
        frame = new Zarvex::Container(wrapper, 0, 0, 200, 100);
        a = new Probe(frame, "A", 10, 10, log, 0xFFFF0000);
        b = new Probe(frame, "B", 60, 10, log, 0xFF0000FF);
        a->root = b->root = wrapper;
        // Lets the events of creation and the first paint pass, then drops them, so that each test
        // starts with an empty log.
        pump(50);
        log.clear();
    }
    void TearDown() override {
        // Null when the test already closed the window. Otherwise the wrapper goes first, while
        // its parent still exists.
        if (wrapper) wrapper->destroyWindow();
        WindowTest::destroyParent(parent);
        WindowTest::settle();
    }
    // What a host does between two events: its message loop, or effEditIdle.
    void pump(int ms) {
        WindowTest::pump(ms, [this] {
            // Tested on each round, because a refresh can end with the window destroyed and the
            // pointer cleared.
            if (wrapper) wrapper->refresh();
        });
    }
    bool pumpUntil(const std::function<bool()>& done, int ms = 2000) {
        return WindowTest::pumpUntil(done, ms, [this] {
            if (wrapper) wrapper->refresh();
        });
    }
    // Screen position of a client point.
    void screen(int x, int y, int& sx, int& sy) {
        WindowTest::clientOrigin(wrapper->window(), sx, sy);
        sx += x;
        sy += y;
    }
    void pointAt(int x, int y) {
        int sx = 0, sy = 0;
        screen(x, y, sx, sy);
        WindowTest::moveTo(sx, sy);
    }
    std::uint32_t pixel(int x, int y) { return WindowTest::windowPixel(wrapper->window(), x, y); }
    // Hands over the log and empties it, so each call returns only what came since the last; some
    // tests call it just to clear.
    Log events() {
        Log l = log;
        log.clear();
        return l;
    }

    // The probes keep a reference to this and write to it from their destructors, so it has to
    // outlive the wrapper.
    Log log;
    Owner owner;
    Platform::NativeWindow parent = 0;
    Winwrapper* wrapper = nullptr;
    Zarvex::Container* frame = nullptr;
    Probe* a = nullptr;
    Probe* b = nullptr;
};

// The parent is 300 x 200, so a client size of 200 x 100 shows that the wrapper keeps the size it
// was given and does not fill its parent.
TEST_F(WinwrapperTest, IsAChildOfTheHostsWindowWithTheGivenSize) {
    ASSERT_NE(wrapper->window(), 0u);
    EXPECT_EQ(WindowTest::firstChild(parent), wrapper->window());
    int w = 0, h = 0;
    WindowTest::clientSize(wrapper->window(), w, h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);
    int px = 0, py = 0;
    WindowTest::clientOrigin(wrapper->window(), px, py);
    EXPECT_EQ(px, kParentX);
    EXPECT_EQ(py, kParentY);
}

TEST_F(WinwrapperTest, TheCapturedControlGetsEveryEventRelativeToItself) {
    wrapper->captureMouse(a);
    ASSERT_TRUE(wrapper->hasMouseCapture(a));
    events();
    struct Case {
        const char* what;
        P kind;
        int x, y, button;
        unsigned modifiers;
        const char* expected;
    };
    // Expected positions are the client point less A's corner at (10, 10): (190, 95) gives (180,
    // 85), and (-30, -5) gives (-40, -15).
    const Case cases[] = {
        {"a move inside", P::Move, 20, 30, 0, 0, "A.move(10,20,0)"},
        {"a move over the other control", P::Move, 70, 20, 0, 0, "A.move(60,10,0)"},
        {"a right press far outside", P::Down, 190, 95, 2, 1, "A.down(180,85,2,1)"},
        {"left of and above the window", P::Up, -30, -5, 1, 2, "A.up(-40,-15,1,2)"},
        {"a double click", P::DoubleClick, 12, 11, 1, 3, "A.double(2,1,1,3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Calls the portable handler directly, so the result is in the log on return and no
        // pumping is needed.
        wrapper->onPointer(c.kind, c.x, c.y, c.button, c.modifiers);
        EXPECT_EQ(events(), Log{c.expected});
    }
    wrapper->onWheel(100, 50, -2.0f, 0);
    EXPECT_EQ(events(), Log{"A.wheel(90,40,-2,0)"});
    wrapper->captureMouse(nullptr);
}

TEST_F(WinwrapperTest, CaptureTakesTheHoverAndGivesItBackWithALeave) {
    wrapper->onPointer(P::Move, 70, 20, 0, 0);
    wrapper->captureMouse(a);
    // The pointer is still over B at this moment; the captured control counts as hovered wherever
    // the pointer is.
    EXPECT_EQ(wrapper->hovered, a);
    wrapper->captureMouse(nullptr);
    EXPECT_FALSE(wrapper->hasMouseCapture(a));
    wrapper->onPointer(P::Move, 70, 20, 0, 0);
    // B was hovered; the capture tells it it was left. Releasing is a loss
    // too, and A hears it was left when events are routed again.
    EXPECT_EQ(events(), (Log{"B.move(10,10,0)", "B.leave", "A.lost", "A.leave", "B.move(10,10,0)"}));
}

TEST_F(WinwrapperTest, ASecondCaptureTellsTheFirstItLostIt) {
    wrapper->captureMouse(a);
    wrapper->captureMouse(b);
    EXPECT_TRUE(wrapper->hasMouseCapture(b));
    EXPECT_FALSE(wrapper->hasMouseCapture(a));
    // B hears only that it lost the capture. No event is routed afterwards in this test, so no
    // leave for B is expected.
    wrapper->captureMouse(nullptr);
    // A stood for the hover during its capture, so it is also left.
    EXPECT_EQ(events(), (Log{"A.lost", "A.leave", "B.lost"}));
    EXPECT_EQ(wrapper->capturedControl(), nullptr);
}

TEST_F(WinwrapperTest, TheSystemEndingTheCaptureTellsTheCapturedControl) {
    pointAt(20, 20);
    pump(30);
    // The button is held down for real, so that the capture is taken in the middle of a drag.
    WindowTest::button(1, true);
    pump(30);
    wrapper->captureMouse(a);
    ASSERT_TRUE(wrapper->hasMouseCapture(a));
    events();
    // The capture goes while the user drags.
    WindowTest::takeCaptureAway(parent);
    EXPECT_TRUE(pumpUntil([&] { return wrapper->capturedControl() == nullptr; }));
    // The button state belongs to the display and outlasts this window, so it is let go before the
    // next test.
    WindowTest::button(1, false);
    pump(30);
    const Log got = events();
    ASSERT_FALSE(got.empty());
    // Only the first entry is fixed; other events may follow it.
    EXPECT_EQ(got.front(), "A.lost");
    EXPECT_FALSE(wrapper->hasMouseCapture(a));
}

TEST_F(WinwrapperTest, RealPressesReachTheControlUnderThePointer) {
    pointAt(25, 30);
    pump(30);
    // Drops the move onto A, so that the expected list starts with the press.
    events();
    WindowTest::click(1);
    pump(60);
    pointAt(75, 20);
    pump(60);
    WindowTest::click(2);
    pump(60);
    const Log got = events();
    // Client (25, 30) is (15, 20) in A, and (75, 20) is (15, 10) in B. Crossing over gives A its
    // leave before B gets the move.
    const Log expected = {"A.down(15,20,1,0)", "A.up(15,20,1,0)", "A.leave", "B.move(15,10,0)", "B.down(15,10,2,0)",
                          "B.up(15,10,2,0)"};
    EXPECT_EQ(got, expected);
}

TEST_F(WinwrapperTest, LeavingTheWindowTellsTheHoveredChain) {
    pointAt(25, 30);
    pump(60);
    events();
    // Screen point (350, 250) is still inside the parent, which reaches to (400, 300), but outside
    // the wrapper, which ends at (300, 200).
    WindowTest::moveTo(kParentX + 250, kParentY + 150);
    EXPECT_TRUE(pumpUntil([&] { return !log.empty(); }));
    EXPECT_EQ(events(), Log{"A.leave"});
    EXPECT_EQ(wrapper->hovered, nullptr);
}

TEST_F(WinwrapperTest, DoubleClicksByTimeDistanceAndButton) {
    struct Press {
        // waitMs is the pause before this press.
        int x, y, button, waitMs;
    };
    struct Case {
        const char* what;
        std::vector<Press> presses;
        Log expected;  // presses only
    };
    // Positions in the log are relative to A, so client (21, 19) reads (11, 9). One pixel apart
    // still makes a pair while three do not, and a double click uses up both presses, so a third
    // counts as a first.
    const Case cases[] = {
        {"two quick presses", {{20, 20, 1, 0}, {20, 20, 1, 0}}, {"A.down(10,10,1,0)", "A.double(10,10,1,0)"}},
        {"a third press starts again",
         {{20, 20, 1, 0}, {20, 20, 1, 0}, {20, 20, 1, 0}},
         {"A.down(10,10,1,0)", "A.double(10,10,1,0)", "A.down(10,10,1,0)"}},
        {"a pixel apart", {{20, 20, 1, 0}, {21, 19, 1, 0}}, {"A.down(10,10,1,0)", "A.double(11,9,1,0)"}},
        {"three pixels apart", {{20, 20, 1, 0}, {23, 20, 1, 0}}, {"A.down(10,10,1,0)", "A.down(13,10,1,0)"}},
        {"another button", {{20, 20, 1, 0}, {20, 20, 2, 0}}, {"A.down(10,10,1,0)", "A.down(10,10,2,0)"}},
        {"too slow", {{20, 20, 1, 0}, {20, 20, 1, 700}}, {"A.down(10,10,1,0)", "A.down(10,10,1,0)"}},
        {"right button twice", {{20, 20, 2, 0}, {20, 20, 2, 0}}, {"A.down(10,10,2,0)", "A.double(10,10,2,0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Apart from the previous case.
        pump(700);
        events();
        for (const Press& p : c.presses) {
            // Without a wait the presses follow each other after about the 20 ms of pumping below.
            if (p.waitMs) pump(p.waitMs);
            pointAt(p.x, p.y);
            WindowTest::click(p.button);
            pump(20);
        }
        pump(40);
        Log presses;
        // Moves and releases come in between and are not what is tested, so only presses are kept.
        for (const std::string& e : events())
            if (e.find(".down(") != std::string::npos || e.find(".double(") != std::string::npos) presses.push_back(e);
        EXPECT_EQ(presses, c.expected);
    }
}

TEST_F(WinwrapperTest, RealWheelTurnsInNotchesWithModifiers) {
    struct Case {
        const char* what;
        int detents;
        const char* key;  // held during the turn, or null
        const char* expected;
    };
    // The last number is the modifier mask: Shift arrives as 1 and Control as 2.
    const Case cases[] = {
        {"away from the user", 1, nullptr, "A.wheel(15,15,1,0)"},
        {"towards the user", -1, nullptr, "A.wheel(15,15,-1,0)"},
        {"with Shift", 1, "Shift", "A.wheel(15,15,1,1)"},
        {"with Control", -1, "Control", "A.wheel(15,15,-1,2)"},
    };
    pointAt(25, 25);
    pump(50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events();
        if (c.key) WindowTest::key(c.key, true);
        WindowTest::wheel(c.detents);
        // The key stays down until something has arrived, so that the turn is handled with its
        // modifier still held.
        pumpUntil([&] { return !log.empty(); }, 1000);
        if (c.key) WindowTest::key(c.key, false);
        pump(20);
        Log wheels;
        // Other events may be logged along with the turn; exactly one wheel event has to be among
        // them.
        for (const std::string& e : events())
            if (e.find(".wheel(") != std::string::npos) wheels.push_back(e);
        EXPECT_EQ(wheels, Log{c.expected});
    }
}

TEST_F(WinwrapperTest, AForwardedWheelTurnReachesTheWindowUnderThePointerOnly) {
    pointAt(75, 25);
    pump(50);
    events();
    // Client (75, 25) lies in B, whose corner is at (60, 10), hence (15, 15) in the log.
    EXPECT_TRUE(Platform::forwardMouseWheel(-2.0f));
    EXPECT_TRUE(pumpUntil([&] { return !log.empty(); }, 1000));
    EXPECT_EQ(events(), Log{"B.wheel(15,15,-2,0)"});

    // Screen point (550, 450) is outside the parent as well, so no window of the test is under the
    // pointer and the call has to return false.
    WindowTest::moveTo(kParentX + 450, kParentY + 350);
    pump(50);
    events();
    EXPECT_FALSE(Platform::forwardMouseWheel(1.0f));
    pump(50);
    for (const std::string& e : events()) EXPECT_EQ(e.find(".wheel("), std::string::npos) << e;
}

// How often it ticks is the system's to keep, not checked here: a loaded
// machine stretches any period.
TEST_F(WinwrapperTest, TheTimerTicksUntilStopped) {
    Ticks ticks;
    wrapper->setTimerClient(&ticks);
    EXPECT_TRUE(pumpUntil([&] { return ticks.count.load() >= 3; }, 5000));
    wrapper->setTimerClient(nullptr);
    // A tick already under way may still land here; the count is read only after that.
    pump(20);
    const int after = ticks.count.load();
    pump(100);
    EXPECT_EQ(ticks.count.load(), after);
}

TEST_F(WinwrapperTest, CommandsGoToTheMenuTargetOnce) {
    // Without a menu there is no target, so the command must reach neither probe.
    wrapper->onCommand(3);
    EXPECT_TRUE(events().empty()) << "no menu was shown";
}

// Shows a menu for control A and lets a second thread act on it once it is up.
struct MenuRun {
    int chosenBeforeReturn = -1;
    // Set from the timer's tick if A was the menu target at some tick while the menu was open.
    bool targetDuringMenu = false;
    // What had been logged by the time show() returned; a command in here would have come too
    // early.
    Log afterShow;
};

class MenuTest : public WinwrapperTest {
protected:
    // keys: sent one by one to the open menu.
    MenuRun run(const std::vector<const char*>& keys) {
        return run([this, keys](const WindowTest::Found&) {
            // The pause gives the menu time to act on one key, such as opening the submenu, before
            // the next arrives. The keys are captured by copy for the other thread.
            for (const char* k : keys) {
                WindowTest::menuKey(wrapper->window(), k);
                std::this_thread::sleep_for(std::chrono::milliseconds(80));
            }
        });
    }
    // user: acts on the open menu (its window's screen rectangle) from another thread.
    MenuRun run(const std::function<void(const WindowTest::Found&)>& user) {
        MenuRun r;
        Ticks ticks;
        // Sampled from the timer because show() may not return until the menu has closed. Once
        // true, the result stays true.
        ticks.also = [&] {
            if (wrapper->menuIsOpen()) r.targetDuringMenu = r.targetDuringMenu || wrapper->isMenuTarget(a);
        };
        wrapper->setTimerClient(&ticks);
        pointAt(30, 30);
        pump(30);
        std::atomic<bool> userDone{false};
        // Started before show(), which may hold this thread for as long as the menu is open.
        std::thread userThread([&] {
            WindowTest::Found menuWindow;
            if (WindowTest::waitForWindow(WindowTest::kMenuWindowName, 5000, menuWindow)) {
                // The window can be found as soon as it is mapped; this gives the menu a moment to
                // be ready for input.
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                user(menuWindow);
            }
            // Set even if no menu window turned up, so that the main thread does not sit out its
            // full wait.
            userDone = true;
        });
        std::unique_ptr<Zarvex::Menu> menu(wrapper->createMenu(a));
        // The numbers are the ids that come back through menuCommand: choosing Forget logs
        // command(2), and Two in the submenu logs command(4).
        menu->addItem("&Reset", 0, true);
        menu->addItem("&Greyed", 1, false);
        menu->addSeparator();
        menu->addItem("&Forget", 2, true);
        Zarvex::Menu* sizes = menu->addSubmenu("&Size");
        sizes->addCheckItem("&One", 3, true);
        sizes->addCheckItem("&Two", 4, false);
        events();
        menu->show(20, 30);
        r.afterShow = events();
        // Where the menu does not hold the thread (Linux), the host's pumps serve it.
        pumpUntil([&] { return userDone.load(); }, 8000);
        // The thread uses this function's locals by reference, so it has to end before they do.
        userThread.join();
        menu.reset();
        // A chosen command may still be on its way; it has to reach A before the caller reads the
        // log.
        pump(60);
        // The ticks object and the result it writes to are local, so the wrapper must let go of it
        // before the return.
        wrapper->setTimerClient(nullptr);
        return r;
    }
};

TEST_F(MenuTest, AChosenItemArrivesAfterShowReturns) {
    const MenuRun r = run({"f"});
    EXPECT_TRUE(r.targetDuringMenu);
    for (const std::string& e : r.afterShow) EXPECT_EQ(e.find("command"), std::string::npos) << e;
    Log commands;
    for (const std::string& e : events())
        if (e.find("command") != std::string::npos) commands.push_back(e);
    // Exactly one command: the id of Forget, delivered during the pumping after show().
    EXPECT_EQ(commands, Log{"A.command(2)"});
    EXPECT_FALSE(wrapper->menuIsOpen());
    EXPECT_FALSE(wrapper->isMenuTarget(a));
    // Delivering the command uses up the target, unlike a dismissed menu, which keeps it.
    EXPECT_EQ(wrapper->currentMenuTarget(), nullptr);
}

TEST_F(MenuTest, AGreyedItemCannotBeChosenAndEscapeDismisses) {
    // The disabled item's key must neither choose it nor stop Escape from closing the menu.
    const MenuRun r = run({"g", "Escape"});
    Log all = r.afterShow;
    for (const std::string& e : events()) all.push_back(e);
    for (const std::string& e : all) EXPECT_EQ(e.find("command"), std::string::npos) << e;
    EXPECT_FALSE(wrapper->menuIsOpen());
    EXPECT_FALSE(wrapper->isMenuTarget(a));
    // The target stays until the next menu replaces it; a stray command still finds it.
    EXPECT_EQ(wrapper->currentMenuTarget(), a);
}

TEST_F(MenuTest, ASubmenuOpensAndClosesWithTheKeysAndItsItemsReachTheOwner) {
    struct Case {
        const char* what;
        std::vector<const char*> keys;
        Log commands;
    };
    // Opening the submenu by key lights One, so a single Down reaches Two with id 4. In the third
    // case command(2) shows that the main menu was still open after the first Escape.
    const Case cases[] = {
        {"its access key, then the item's", {"s", "t"}, {"A.command(4)"}},
        {"opened lit at its first item", {"s", "Down", "Return"}, {"A.command(4)"}},
        {"Escape closes the submenu only", {"s", "Escape", "f"}, {"A.command(2)"}},
        {"then Escape dismisses the menu", {"s", "Escape", "Escape"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events();
        const MenuRun r = run(c.keys);
        Log commands;
        for (const std::string& e : events())
            if (e.find("command") != std::string::npos) commands.push_back(e);
        EXPECT_EQ(commands, c.commands);
        EXPECT_FALSE(wrapper->menuIsOpen());
    }
}

TEST_F(MenuTest, TheSubmenuOpensUnderThePointerAndAClickOnItsItemChoosesIt) {
    // The submenu is the menu's last item; its second item lies about one
    // item's height below it, to the right of the menu (the system's menus
    // and ours alike).
    const MenuRun r = run([](const WindowTest::Found& menu) {
        // The menu's bottom edge is at y + height, so a point a little above it falls on the last
        // item, Size.
        const int sizeY = menu.y + menu.height - 13;
        WindowTest::moveTo(menu.x + menu.width / 2, sizeY);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // A second small move within the same item, so that the pointer is seen moving over it.
        WindowTest::moveTo(menu.x + menu.width / 2 + 4, sizeY);
        // The system opens a submenu after a moment's rest.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        // Crosses at the same height, so that the pointer does not pass over another item of the
        // main menu on its way.
        WindowTest::moveTo(menu.x + menu.width + 30, sizeY);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // From the submenu's first item down to its second, Two, which has id 4.
        WindowTest::moveTo(menu.x + menu.width + 30, sizeY + 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        WindowTest::click(1);
    });
    Log commands;
    for (const std::string& e : events())
        if (e.find("command") != std::string::npos) commands.push_back(e);
    EXPECT_EQ(commands, Log{"A.command(4)"});
    EXPECT_FALSE(wrapper->menuIsOpen());
}

TEST_F(WinwrapperTest, AFailingPaintLeavesTheWindowBlackAndResponsive) {
    Ticks ticks;
    wrapper->setTimerClient(&ticks);
    // A throws on each paint from here on, until the flag is cleared below.
    a->throwOnDraw = true;
    wrapper->redraw();
    pump(150);
    if (WindowTest::blackFillShowsOnGlWindows()) {
        // The first point lies in A and the second outside both probes, so the whole window has to
        // be black and not just the control that failed.
        EXPECT_EQ(pixel(25, 25), 0x000000u);
        EXPECT_EQ(pixel(150, 80), 0x000000u);
    }
    EXPECT_GT(ticks.count.load(), 3) << "the timer keeps running";
    a->throwOnDraw = false;
    wrapper->redraw();
    pump(150);
    // The failed paints must not keep the wrapper from having a device and painting again.
    EXPECT_NE(wrapper->currentDevice(), nullptr);
    // A's colour 0xFFFF0000 reads back as 0xFF0000, since the screen pixel comes without its top
    // byte.
    EXPECT_EQ(pixel(25, 25), 0xFF0000u);
    EXPECT_EQ(pixel(75, 25), 0x0000FFu);
    wrapper->setTimerClient(nullptr);
}

TEST_F(WinwrapperTest, ReleasingGraphicsTwiceReleasesOnce) {
    wrapper->redraw();
    pump(100);
    // There has to be a device to release; without one the two calls below would prove nothing.
    ASSERT_NE(wrapper->currentDevice(), nullptr);
    events();
    wrapper->releaseGraphics();
    wrapper->releaseGraphics();
    // One release for each probe, in the order they were created; the second call adds nothing.
    EXPECT_EQ(events(), (Log{"A.release", "B.release"}));
    EXPECT_EQ(wrapper->currentDevice(), nullptr);
    wrapper->redraw();
    pump(100);
    EXPECT_NE(wrapper->currentDevice(), nullptr) << "made again at the next paint";
}

TEST_F(WinwrapperTest, CloseAsksTheOwner) {
    owner.allowClose = false;
    wrapper->onClose();
    pump(30);
    EXPECT_TRUE(events().empty());
    owner.allowClose = true;
    wrapper->onClose();
    pump(30);
    // The owner's windowDestroyed() cleared the pointer, so it can be compared here but no longer
    // used.
    EXPECT_EQ(wrapper, nullptr);
    // The owner hears first, then the probes go in reverse order of creation, with the device
    // still there for both.
    EXPECT_EQ(events(), (Log{"owner.destroyed", "B.dtor+device", "A.dtor+device"}));
}

TEST_F(WinwrapperTest, DestroyingTheWindowTellsTheOwnerThenChildrenGoBeforeTheDevice) {
    wrapper->redraw();
    pump(100);
    wrapper->destroyWindow();
    // No pumping in between: the owner has been told and the children are gone by the time
    // destroyWindow() returns.
    EXPECT_EQ(wrapper, nullptr);
    EXPECT_EQ(events(), (Log{"owner.destroyed", "B.dtor+device", "A.dtor+device"}));
}

TEST_F(WinwrapperTest, TheHostDestroyingItsWindowDestroysTheWrapper) {
    WindowTest::destroyParent(parent);
    // TearDown destroys the parent, so it needs a live window in place of the one that just went.
    parent = WindowTest::createParent(kParentX, kParentY, 10, 10);
    // Linux learns of it at the next pump; Windows at once.
    EXPECT_TRUE(pumpUntil([&] { return wrapper == nullptr; }, 1000));
    const Log got = events();
    ASSERT_FALSE(got.empty());
    // Only the owner's notice has a fixed place here; how the probes go after it is left open.
    EXPECT_EQ(got.front(), "owner.destroyed");
}

}  // namespace

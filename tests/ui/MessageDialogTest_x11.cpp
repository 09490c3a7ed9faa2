// The Linux message box: our own dialog, answered with real keys and clicks,
// closed as a window manager closes it, transient for the editor's window,
// and shown on displays without GLX and at 8-bit depth.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/MessageBox.h"
#include "tests/SilentDisplay.h"
#include "tests/ui/WindowTestSupport.h"
#include "ui/MessageDialog.h"

// After GoogleTest and our headers: Xlib defines None, Bool and Status.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace Platform;

constexpr const char* kText =
    "Saving new defaults for:\n - parameter values (current values) and presets\n - MIDI mappings (current mappings)\n";

// destroyOwner needs the ownerTop argument of answerDialog, since that is the window it destroys.
enum class Act { key, click, close, destroyOwner };

// Just the field that belongs to the act is read; the cases fill the other with nullptr or 0.
struct Answer {
    Act act;
    const char* key;  // for Act::key
    // Counted from 0, so in a box of two buttons 0 is OK or Yes and 1 is Cancel or No.
    int button;       // for Act::click, left to right
};

// A connection of the test's own to DISPLAY, for what WindowTest does not do:
// a window manager's close, and reading a window's properties.
class Connection {
public:
    // A null name makes Xlib take the server from DISPLAY, so a helper reaches the same server as
    // the dialog as long as the variable has not changed.
    Connection() : display(XOpenDisplay(nullptr)) {}
    ~Connection() {
        if (display) XCloseDisplay(display);
    }
    // A copy would close the same Display a second time.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Display* display;
};

// What a window manager sends when the user closes a window.
void closeAsWindowManager(::Window window) {
    Connection c;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    // By the window manager conventions a close is a request: a WM_PROTOCOLS message with
    // WM_DELETE_WINDOW first and a timestamp second. The window stays until its owner acts on it,
    // so this tests the dialog's own handling.
    e.xclient.message_type = XInternAtom(c.display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(c.display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client has selected.
    XSendEvent(c.display, window, False, NoEventMask, &e);
    XSync(c.display, False);
}

::Window transientFor(::Window window) {
    Connection c;
    ::Window owner = 0;
    // A window without the hint gives 0, the same value as no owner.
    if (!XGetTransientForHint(c.display, window, &owner)) return 0;
    return owner;
}

// Filled by the answering thread before it answers, because the window is gone afterwards. The
// zeros remain if the dialog was never found.
struct Seen {
    std::uint32_t panel = 0, strip = 0;
    ::Window transientFor = 0;
    WindowTest::Found dialog;
};

// Shows a dialog and answers it from another thread as a user would.
int answerDialog(const char* caption, std::uint32_t style, Answer answer, Seen* seen = nullptr,
                 Platform::NativeWindow owner = 0, Platform::NativeWindow ownerTop = 0,
                 Zarvex::EditorScale scale = Zarvex::EditorScale::Percent100) {
    // showMessageDialog holds the calling thread until the box is answered, so the answer has to
    // come from a second thread that is started first and finds the window by its caption.
    std::thread user([&] {
        WindowTest::Found d;
        if (!WindowTest::waitForWindow(caption, 5000, d)) return;
        // Being found does not mean being painted; the pause gives the dialog time to draw before
        // its pixels are read and to be ready for input.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (seen) {
            seen->dialog = d;
            // Both samples lie 4 pixels in from the left edge, one near the top for the panel and
            // one near the bottom for the button strip, away from text and buttons.
            seen->panel = WindowTest::screenPixel(d.x + 4, d.y + 4);
            seen->strip = WindowTest::screenPixel(d.x + 4, d.y + d.height - 4);
            seen->transientFor = transientFor(static_cast<::Window>(d.window));
        }
        switch (answer.act) {
        case Act::key: WindowTest::tap(answer.key); break;
        case Act::click: {
            // The low four bits of the style choose the buttons; the mask drops the other flags,
            // which would otherwise spoil the comparison.
            const int count = (style & 0xF) == kMbOk ? 1 : 2;
            // The rectangle is relative to the dialog, so the window's position is added for the
            // pointer. It must be asked for with the scale the dialog is shown at, or the click
            // lands beside the button.
            const Zarvex::DialogButtonRect r = Zarvex::dialogButton(d.width, d.height, count, answer.button, scale);
            WindowTest::moveTo(d.x + r.x + r.width / 2, d.y + r.y + r.height / 2);
            WindowTest::click(1);
            break;
        }
        case Act::close: closeAsWindowManager(static_cast<::Window>(d.window)); break;
        case Act::destroyOwner: WindowTest::destroyParent(ownerTop); break;
        }
    });
    int result = 0;
    const bool shown = Zarvex::showMessageDialog(kText, caption, style, owner, &result, scale);
    // The thread uses this function's arguments by reference and writes to seen, so it must end
    // before the function returns and the caller reads seen.
    user.join();
    EXPECT_TRUE(shown);
    return result;
}

// Enter takes the first button. Escape and the window manager's close take the refusing one:
// Cancel for OK/Cancel and No for Yes/No. A box with OK alone has nothing to refuse with, so
// Escape gives kIdOk there.
TEST(MessageDialog, AnswersByKeyButtonAndClose) {
    struct Case {
        const char* what;
        std::uint32_t style;
        Answer answer;
        int expected;
    };
    const Case cases[] = {
        {"OK by Enter", kMbOk | kMbIconError, {Act::key, "Return", 0}, kIdOk},
        {"OK alone by Escape", kMbOk, {Act::key, "Escape", 0}, kIdOk},
        {"OK by click", kMbOk, {Act::click, nullptr, 0}, kIdOk},
        {"OK/Cancel by Enter", kMbOkCancel | kMbIconQuestion, {Act::key, "Return", 0}, kIdOk},
        {"OK/Cancel by Escape", kMbOkCancel, {Act::key, "Escape", 0}, kIdCancel},
        {"Cancel clicked", kMbOkCancel, {Act::click, nullptr, 1}, kIdCancel},
        {"OK clicked", kMbOkCancel, {Act::click, nullptr, 0}, kIdOk},
        {"Yes/No by Enter", kMbYesNo, {Act::key, "Return", 0}, kIdYes},
        {"Yes/No by Escape", kMbYesNo, {Act::key, "Escape", 0}, kIdNo},
        {"No clicked", kMbYesNo, {Act::click, nullptr, 1}, kIdNo},
        {"OK/Cancel closed", kMbOkCancel, {Act::close, nullptr, 0}, kIdCancel},
        {"Yes/No closed", kMbYesNo, {Act::close, nullptr, 0}, kIdNo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(answerDialog("Brisolen Caverns", c.style, c.answer), c.expected);
    }
}

TEST(MessageDialog, IsDrawnWithThePanelAndButtonStrip) {
    Seen seen;
    answerDialog("Brisolen Caverns drawn", kMbOk, {Act::key, "Return", 0}, &seen);
    // Pixels compare as 0xRRGGBB: a white panel above a light grey strip.
    EXPECT_EQ(seen.panel, 0xFFFFFFu);
    EXPECT_EQ(seen.strip, 0xF0F0F0u);
}

// The dialog of an editor at 200 %: twice the lengths, and its buttons
// answer where they are drawn at that size.
TEST(MessageDialog, GrowsWithTheEditorsSize) {
    // Both dialogs are answered by a click on the right-hand button. The kIdCancel at 200 % shows
    // that the place dialogButton computes for that scale is where the dialog really takes the
    // click.
    Seen small, large;
    EXPECT_EQ(answerDialog("Brisolen Caverns at 100", kMbOkCancel, {Act::click, nullptr, 1}, &small), kIdCancel);
    EXPECT_EQ(answerDialog("Brisolen Caverns at 200", kMbOkCancel, {Act::click, nullptr, 1}, &large, 0, 0,
                           Zarvex::EditorScale::Percent200),
              kIdCancel);
    // Lower bounds rather than exact sizes, since the height depends on how the text is laid out.
    EXPECT_GE(large.dialog.width, 480);
    EXPECT_GE(large.dialog.height, small.dialog.height + 48);
}

// The editor's window is a child of the host's top-level window; the dialog
// belongs to that top-level window, lies over it, and ends when it goes.
TEST(MessageDialog, BelongsToTheEditorsTopLevelWindow) {
    const Platform::NativeWindow top = WindowTest::createParent(100, 100, 700, 400);
    ::Window editor = 0;
    {
        Connection c;
        // A child of the top-level window, as a host embeds an editor. The dialog is given this
        // child as its owner and has to find the way up to the top-level window itself.
        editor = XCreateSimpleWindow(c.display, static_cast<::Window>(top), 20, 20, 560, 110, 0, 0, 0);
        XMapWindow(c.display, editor);
        // The window must exist on the server before the dialog, which uses another connection, is
        // told about it.
        XSync(c.display, False);
        // The window outlives this connection, as a host's windows do.
        XSetCloseDownMode(c.display, RetainPermanent);
    }
    Seen seen;
    EXPECT_EQ(answerDialog("Brisolen Caverns owned", kMbOkCancel, {Act::key, "Return", 0}, &seen, editor, top),
              kIdOk);
    // The hint names the top-level window, although the editor's child window was passed as owner.
    EXPECT_EQ(seen.transientFor, static_cast<::Window>(top));
    // The parent lies at 100, 100 and measures 700 by 400, so the dialog's centre should be near
    // 450, 300. The tolerance of 2 leaves room for halved odd sizes and rounding.
    const int centreX = seen.dialog.x + seen.dialog.width / 2, centreY = seen.dialog.y + seen.dialog.height / 2;
    EXPECT_NEAR(centreX, 100 + 700 / 2, 2);
    EXPECT_NEAR(centreY, 100 + 400 / 2, 2);
    // This has to come last, because destroying the top-level window takes the editor's child
    // window with it.
    EXPECT_EQ(answerDialog("Brisolen Caverns orphaned", kMbYesNo, {Act::destroyOwner, nullptr, 0}, nullptr, editor,
                           top),
              kIdNo)
        << "the cautious answer when the owner goes away";
}

TEST(MessageDialog, AnOwnerThatIsGoneIsNone) {
    // The number is meant to name no existing window. Requests on such an id raise an X error, and
    // Xlib's default handler ends the process on one, so the dialog has to cope with it and still
    // appear without an owner.
    EXPECT_EQ(answerDialog("Brisolen Caverns no owner", kMbOk, {Act::key, "Return", 0}, nullptr, 0x7FFFFF0), kIdOk);
}

TEST(MessageDialog, IsTheSystemBoxOfTheWholePlugin) {
    // What the core's messages reach when no test recorder is installed.
    setMessageBoxHook(nullptr, nullptr);
    std::thread user([] {
        WindowTest::Found d;
        if (WindowTest::waitForWindow("Brisolen Caverns error", 5000, d)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            WindowTest::tap("Escape");
        }
    });
    // This goes through the general message box instead of calling the dialog directly, so finding
    // the window by its caption proves that the one leads to the other. Escape on Yes/No then
    // gives kIdNo.
    const int answer = showMessageBox("Error loading chunk: truncated", "Brisolen Caverns error",
                                      kMbYesNo | kMbIconQuestion | kMbTaskModal);
    user.join();
    EXPECT_EQ(answer, kIdNo);
}

// The dialog itself reports failure by returning false. The general message box turns that into a
// line on stderr and the refusing answer, so a caller is not left waiting for a display that
// accepts a connection but stays silent.
TEST(MessageDialog, ADisplayThatNeverAnswersGivesTheTextToStderr) {
    setMessageBoxHook(nullptr, nullptr);
    TestSupport::SilentDisplay silent;
    ASSERT_TRUE(silent.listening());
    // Declared after the silent display and therefore destroyed before it.
    TestSupport::DisplayVariable variable(silent.name());
    int answer = 0;
    EXPECT_FALSE(Zarvex::showMessageDialog("text", "Brisolen Caverns", kMbOk, 0, &answer));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(showMessageBox("Error loading chunk: truncated", "Brisolen Caverns error", kMbYesNo), kIdNo);
    // The format is caption, colon, space, text and a line break.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Brisolen Caverns error: Error loading chunk: truncated\n");
}

// An X server of the test's own with the given options; ended with the object.
class OwnServer {
public:
    // Starts Xvfb and waits until it is ready. With -displayfd the server picks a free display
    // number itself and writes it to the pipe once it accepts connections, so no number has to be
    // guessed and no delay is needed.
    explicit OwnServer(const std::vector<std::string>& options) {
        int fds[2];
        // Leaves pid at -1 and the name empty, which the tests check and the destructor accepts.
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            // The child inherits the pipe's write end across exec, so its descriptor number can be
            // handed over as text.
            std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp"};
            args.insert(args.end(), options.begin(), options.end());
            std::vector<char*> argv;
            // These pointers lead into the strings of args, which must not change from here on.
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execvp("Xvfb", argv.data());
            // Reached when exec fails. _exit skips the exit handlers and stream flushing that
            // belong to the test process this child was copied from.
            _exit(127);
        }
        // While the parent kept its own write end open, the read below would never see the end of
        // the pipe if the server died without writing.
        close(fds[1]);
        char number[16] = {};
        std::size_t got = 0;
        // Reads a byte at a time up to the line break, the end of the pipe or an error, keeping
        // one byte for the terminator. For "99" and a line break, got ends at 2, the line break is
        // overwritten by the zero, and the name becomes ":99".
        while (got < sizeof number - 1) {
            const ssize_t n = read(fds[0], number + got, 1);
            if (n <= 0 || number[got] == '\n') break;
            ++got;
        }
        close(fds[0]);
        number[got] = 0;
        if (got > 0) name = std::string(":") + number;
    }
    ~OwnServer() {
        // The check matters: kill with -1 would signal every process the user may signal.
        if (pid > 0) {
            kill(pid, SIGTERM);
            // Collects the ended child so that it does not stay behind as a zombie.
            waitpid(pid, nullptr, 0);
        }
    }
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;
    pid_t pid = -1;
    std::string name;  // empty when it did not start
};

::Window findNamed(Display* d, ::Window under, const char* name) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // Looks at direct children alone. That is enough on a server of the test's own, where no
    // window manager puts the dialog inside a frame window.
    if (!XQueryTree(d, under, &root, &parent, &children, &count)) return 0;
    ::Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* title = nullptr;
        XWindowAttributes a{};
        // Windows that are not yet viewable are passed over, so a hit can be read with XGetImage.
        // The name is fetched last because it allocates memory that XFree must release.
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && XFetchName(d, children[i], &title) &&
            title) {
            if (!std::strcmp(title, name)) found = children[i];
            XFree(title);
        }
    }
    if (children) XFree(children);
    return found;
}

// Without GLX the dialog used to give up, and the message went to stderr
// only; at 8-bit depth there is no visual GL can draw into.
TEST(MessageDialog, ShowsOnDisplaysWithoutGlxAndAtEightBits) {
    struct Case {
        const char* what;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"no GLX", {"-extension", "GLX", "-screen", "0", "800x600x24"}},
        {"8-bit colour", {"-screen", "0", "800x600x8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnServer server(c.options);
        ASSERT_FALSE(server.name.empty()) << "Xvfb did not start";
        TestSupport::DisplayVariable variable(server.name);
        std::uint32_t panel = 0;
        std::thread user([&] {
            // Opened by name, on a connection of this thread's own.
            Display* d = XOpenDisplay(server.name.c_str());
            if (!d) return;
            ::Window dialog = 0;
            // 500 tries 10 ms apart, so about five seconds.
            for (int tries = 0; tries < 500 && !dialog; ++tries) {
                dialog = findNamed(d, DefaultRootWindow(d), "Brisolen Caverns plain");
                if (!dialog) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (dialog) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                if (XImage* image = XGetImage(d, dialog, 4, 4, 1, 1, AllPlanes, ZPixmap)) {
                    XColor colour{};
                    colour.pixel = XGetPixel(image, 0, 0);
                    // At 8-bit depth a pixel is an index into the colour map, not a colour, so the
                    // server has to translate it. The same call works at 24 bits, which lets both
                    // cases share one check.
                    XQueryColor(d, DefaultColormap(d, DefaultScreen(d)), &colour);
                    // X gives 16 bits for each channel and the upper eight are kept: 65535 becomes
                    // 255, so white gives 0xFFFFFF.
                    panel = (colour.red >> 8) << 16 | (colour.green >> 8) << 8 | (colour.blue >> 8);
                    XDestroyImage(image);
                }
                // XTest makes the server produce the key as if from a keyboard, whereas XSendEvent
                // would mark the event as sent by a client.
                XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), True, CurrentTime);
                XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), False, CurrentTime);
                XSync(d, False);
            }
            XCloseDisplay(d);
        });
        int answer = 0;
        const bool shown = Zarvex::showMessageDialog(kText, "Brisolen Caverns plain", kMbYesNo, 0, &answer);
        user.join();
        EXPECT_TRUE(shown);
        EXPECT_EQ(answer, kIdNo);
        // A panel still at 0 means that the dialog was not found or its pixel could not be read.
        EXPECT_EQ(panel, 0xFFFFFFu);
    }
}

// An X server that goes away while the dialog is open (a crashed or ended
// session) used to end the whole process through Xlib's default handler.
TEST(MessageDialog, AServerThatGoesAwayEndsTheDialogNotTheHost) {
    OwnServer server({"-screen", "0", "640x480x24"});
    ASSERT_FALSE(server.name.empty()) << "Xvfb did not start";
    TestSupport::DisplayVariable variable(server.name);
    std::thread user([&] {
        Display* d = XOpenDisplay(server.name.c_str());
        if (!d) return;
        ::Window dialog = 0;
        for (int tries = 0; tries < 500 && !dialog; ++tries) {
            dialog = findNamed(d, DefaultRootWindow(d), "Brisolen Caverns lost");
            if (!dialog) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // This thread's connection must be closed while the server still lives; using it
        // afterwards would run into the very Xlib handler that ends the process.
        XCloseDisplay(d);
        if (dialog) {
            // SIGKILL gives the server no chance to close down in order, so the dialog sees its
            // connection break off.
            kill(server.pid, SIGKILL);
            waitpid(server.pid, nullptr, 0);
            // The child has been collected and its number may be given to another process, so the
            // destructor must not signal it again.
            server.pid = -1;
        }
    });
    int answer = 0;
    const bool shown = Zarvex::showMessageDialog(kText, "Brisolen Caverns lost", kMbYesNo, 0, &answer);
    user.join();
    // Losing the server after the dialog was open still counts as shown, unlike a display that
    // could not be used at all.
    EXPECT_TRUE(shown);
    EXPECT_EQ(answer, kIdNo) << "the cautious answer";
}

}  // namespace

// brisolen-xgrab run as the Windows tests run it, on windows set out as Wine
// sets out a GL child's surface: a top-level window naming the process in
// _NET_WM_PID, and elsewhere an X window of the child's size made by the same
// process. The search must take that window, and no window of the same size
// that another process made, and say so when it cannot choose.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned long kRed = 0xFF0000, kBlue = 0x0000FF;

std::string helper() {
    const char* path = std::getenv("BRISOLEN_XGRAB");
    return path ? path : "";
}

// Runs the program; what it wrote to stdout.
std::string run(const std::string& arguments) {
    std::string out;
    if (FILE* p = popen((helper() + " " + arguments).c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

std::string hex(unsigned long value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", value);
    return text;
}

// The first pixel of a PPM answer, 0x00RRGGBB; the header's size and source.
struct Answer {
    std::string source;
    int width = 0, height = 0;
    unsigned long first = 0;
};
Answer parse(const std::string& ppm) {
    Answer a;
    std::istringstream in(ppm);
    std::string magic, comment, hash;
    int maximum = 0;
    if (!(in >> magic) || magic != "P6") return a;
    in.get();
    std::getline(in, comment);
    a.source = comment.size() > 2 ? comment.substr(2) : "";
    in >> a.width >> a.height >> maximum;
    in.get();
    unsigned char rgb[3] = {};
    in.read(reinterpret_cast<char*>(rgb), 3);
    a.first = (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
    return a;
}

// A top-level window of one colour, mapped and raised, outside the window manager's hands.
::Window mapPlainWindow(Display* d, int x, int y, int width, int height, unsigned long colour) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = colour;
    const ::Window w = XCreateWindow(d, DefaultRootWindow(d), x, y, width, height, 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d, w);
    XSync(d, False);
    return w;
}

class XGrabTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(helper().empty()) << "BRISOLEN_XGRAB must name brisolen-xgrab";
        // One connection for the whole program: an X server without clients
        // resets, and refuses connections meanwhile.
        static Display* const shared = XOpenDisplay(nullptr);
        display = shared;
        ASSERT_NE(display, nullptr) << "needs $DISPLAY (Xvfb)";
        top = window(10, 10, 100, 40, 0x808080);
        const long pid = getpid();
        XChangeProperty(display, top, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        XSync(display, False);
    }
    void TearDown() override {
        if (child > 0) {
            close(toChild);
            waitpid(child, nullptr, 0);
        }
        for (::Window w : made) XDestroyWindow(display, w);
        if (display) XSync(display, False);
    }
    ::Window window(int x, int y, int width, int height, unsigned long colour) {
        const ::Window w = mapPlainWindow(display, x, y, width, height, colour);
        made.push_back(w);
        return w;
    }
    // A window of the same size made by another process, which keeps it until the test ends.
    void otherProcessWindow(int x, int y, int width, int height, unsigned long colour) {
        int ready[2], hold[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(hold), 0);
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            close(hold[1]);
            Display* d = XOpenDisplay(nullptr);
            mapPlainWindow(d, x, y, width, height, colour);
            const char byte = 1;
            if (write(ready[1], &byte, 1) != 1) _exit(1);
            char ignored;
            while (read(hold[0], &ignored, 1) > 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(hold[0]);
        toChild = hold[1];
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
    }
    std::string surface(int width, int height) {
        return run("gl-surface " + hex(top) + " " + std::to_string(width) + " " + std::to_string(height));
    }

    Display* display = nullptr;
    ::Window top = 0;
    std::vector<::Window> made;
    pid_t child = -1;
    int toChild = -1;
};

TEST_F(XGrabTest, TakesTheProcesssWindowOfTheSizeAndNoOtherProcesss) {
    otherProcessWindow(400, 10, 100, 40, kBlue);
    const ::Window ours = window(200, 10, 100, 40, kRed);
    const Answer a = parse(surface(100, 40));
    EXPECT_EQ(a.source, "window " + hex(ours));
    EXPECT_EQ(a.width, 100);
    EXPECT_EQ(a.height, 40);
    EXPECT_EQ(a.first, kRed);
}

TEST_F(XGrabTest, TakesAWindowAPixelShortWhenNoneHasTheExactSize) {
    const ::Window ours = window(200, 10, 99, 39, kRed);
    const Answer a = parse(surface(100, 40));
    EXPECT_EQ(a.source, "window " + hex(ours));
    EXPECT_EQ(a.width, 99);
    EXPECT_EQ(a.height, 39);
}

TEST_F(XGrabTest, SaysWhyItFindsNoWindow) {
    otherProcessWindow(400, 10, 100, 40, kBlue);
    window(200, 10, 60, 40, kRed);
    struct Case {
        const char* what;
        std::string arguments;
        const char* says;
    };
    const Case cases[] = {
        {"only another process has the size", "gl-surface " + hex(top) + " 100 40", "shows no X window of 100 x 40"},
        {"no such top-level", "gl-surface 0x1 100 40", "no X window 0x1"},
        {"not a number", "gl-surface top 100 40", "not a number"},
        {"a size beyond reason", "gl-surface " + hex(top) + " 0 40", "not sensible"},
        {"a rectangle off the screen", "screen -5 0 10 10", "cannot read screen"},
        {"no command", "", "bad arguments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = run(c.arguments);
        EXPECT_EQ(out.rfind("error: ", 0), 0u) << out.substr(0, 80);
        EXPECT_NE(out.find(c.says), std::string::npos) << out.substr(0, 200);
    }
}

TEST_F(XGrabTest, RefusesToChooseBetweenTwoWindows) {
    window(200, 10, 100, 40, kRed);
    window(200, 100, 100, 40, kRed);
    const std::string out = surface(100, 40);
    EXPECT_EQ(out.rfind("error: several X windows", 0), 0u) << out.substr(0, 200);
}

TEST_F(XGrabTest, ATopLevelWithoutItsProcessIsAnError) {
    XDeleteProperty(display, top, XInternAtom(display, "_NET_WM_PID", False));
    XSync(display, False);
    window(200, 10, 100, 40, kRed);
    EXPECT_NE(surface(100, 40).find("_NET_WM_PID"), std::string::npos);
}

TEST_F(XGrabTest, TheAnswerFileAppearsWhole) {
    window(200, 10, 100, 40, kRed);
    char folder[] = "/tmp/brisolen-xgrab-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/answer", png = std::string(folder) + "/out.png";
    EXPECT_EQ(run("--answer " + file + " gl-surface " + hex(top) + " 100 40"), "") << "nothing on stdout";
    std::ifstream in(file, std::ios::binary);
    const std::string answer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(parse(answer).first, kRed);
    EXPECT_EQ(answer.size(), parse(answer).source.size() + std::string("P6\n# \n100 40\n255\n").size() + 100 * 40 * 3);
    EXPECT_FALSE(std::ifstream(file + ".part").good());
    // A PNG: the answer says ok, the file starts with the PNG signature.
    EXPECT_EQ(run("gl-surface " + hex(top) + " 100 40 " + png).rfind("ok 100 40 window ", 0), 0u);
    std::ifstream picture(png, std::ios::binary);
    char signature[8] = {};
    picture.read(signature, 8);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    std::remove(file.c_str());
    std::remove(png.c_str());
    rmdir(folder);
}

}  // namespace

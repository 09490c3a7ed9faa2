// The bounded display connection: a server that never answers, or none at
// all, costs a bounded wait and no connection.
#include <gtest/gtest.h>
// After GoogleTest: Xlib defines None and Bool.
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "platform/XDisplay.h"
#include "tests/SilentDisplay.h"

namespace {

TEST(XDisplay, OnlyAnAnsweringServerGivesAConnection) {
    TestSupport::SilentDisplay silent;
    ASSERT_TRUE(silent.listening());
    // A number whose socket we just removed: nobody listens there.
    std::string gone;
    {
        TestSupport::SilentDisplay closed;
        ASSERT_TRUE(closed.listening());
        gone = closed.name() == silent.name() ? ":6999" : closed.name();
    }
    struct Case {
        const char* what;
        std::string name;
    };
    const Case cases[] = {
        {"silent", silent.name()},
        {"silent, screen 0", silent.name() + ".0"},
        {"silent, unix host", "unix" + silent.name()},
        {"silent, unix protocol", "unix/" + silent.name()},
        {"nobody listens", gone},
        {"not a display name", "nonsense"},
        {"no number", ":x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _XDisplay* display = Platform::openDisplayBounded(c.name.c_str(), 300);
        EXPECT_EQ(display, nullptr);
        if (display) XCloseDisplay(display);
    }
}

TEST(XDisplay, TheTestDisplayAnswers) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !name[0]) GTEST_SKIP() << "no display";
    _XDisplay* display = Platform::openDisplayBounded();
    ASSERT_NE(display, nullptr);
    EXPECT_GT(ScreenCount(display), 0);
    XCloseDisplay(display);
}

TEST(XDisplay, DisplayVariableDecides) {
    TestSupport::SilentDisplay silent;
    ASSERT_TRUE(silent.listening());
    TestSupport::DisplayVariable variable(silent.name());
    EXPECT_EQ(Platform::openDisplayBounded(nullptr, 300), nullptr);
}

}  // namespace

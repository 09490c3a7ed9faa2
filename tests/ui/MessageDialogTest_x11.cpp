// The Linux message box: our own dialog, answered with real keys and clicks.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/MessageBox.h"
#include "tests/SilentDisplay.h"
#include "tests/ui/WindowTestSupport.h"
#include "ui/MessageDialog.h"

namespace {

using namespace Platform;

struct Answer {
    const char* key;  // or null: click the button
    int button;       // clicked, left to right
};

// Shows a dialog and answers it from another thread as a user would.
int answerDialog(const char* caption, std::uint32_t style, Answer answer, std::uint32_t* panel = nullptr,
                 std::uint32_t* strip = nullptr) {
    std::thread user([&] {
        WindowTest::Found d;
        if (!WindowTest::waitForWindow(caption, 5000, d)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (panel) *panel = WindowTest::screenPixel(d.x + 4, d.y + 4);
        if (strip) *strip = WindowTest::screenPixel(d.x + 4, d.y + d.height - 4);
        if (answer.key) {
            WindowTest::tap(answer.key);
        } else {
            const int count = (style & 0xF) == kMbOk ? 1 : 2;
            const Zarvex::DialogButtonRect r = Zarvex::dialogButton(d.width, d.height, count, answer.button);
            WindowTest::moveTo(d.x + r.x + r.width / 2, d.y + r.y + r.height / 2);
            WindowTest::click(1);
        }
    });
    int result = 0;
    const bool shown = Zarvex::showMessageDialog("Saving new defaults for:\n - parameter values (current values) "
                                                 "and presets\n - MIDI mappings (current mappings)\n",
                                                 caption, style, &result);
    user.join();
    EXPECT_TRUE(shown);
    return result;
}

TEST(MessageDialog, AnswersByKeyAndButton) {
    struct Case {
        const char* what;
        std::uint32_t style;
        Answer answer;
        int expected;
    };
    const Case cases[] = {
        {"OK by Enter", kMbOk | kMbIconError, {"Return", 0}, kIdOk},
        {"OK alone by Escape", kMbOk, {"Escape", 0}, kIdOk},
        {"OK by click", kMbOk, {nullptr, 0}, kIdOk},
        {"OK/Cancel by Enter", kMbOkCancel | kMbIconQuestion, {"Return", 0}, kIdOk},
        {"OK/Cancel by Escape", kMbOkCancel, {"Escape", 0}, kIdCancel},
        {"Cancel clicked", kMbOkCancel, {nullptr, 1}, kIdCancel},
        {"OK clicked", kMbOkCancel, {nullptr, 0}, kIdOk},
        {"Yes/No by Enter", kMbYesNo, {"Return", 0}, kIdYes},
        {"Yes/No by Escape", kMbYesNo, {"Escape", 0}, kIdNo},
        {"No clicked", kMbYesNo, {nullptr, 1}, kIdNo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(answerDialog("Brisolen Caverns", c.style, c.answer), c.expected);
    }
}

TEST(MessageDialog, IsDrawnWithTheRenderersPanelAndButtonStrip) {
    std::uint32_t panel = 0, strip = 0;
    answerDialog("Brisolen Caverns drawn", kMbOk, {"Return", 0}, &panel, &strip);
    EXPECT_EQ(panel, 0xFFFFFFu);
    EXPECT_EQ(strip, 0xF0F0F0u);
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
    const int answer = showMessageBox("Error loading chunk: truncated", "Brisolen Caverns error",
                                      kMbYesNo | kMbIconQuestion | kMbTaskModal);
    user.join();
    EXPECT_EQ(answer, kIdNo);
}

TEST(MessageDialog, ADisplayThatNeverAnswersGivesTheTextToStderr) {
    setMessageBoxHook(nullptr, nullptr);
    TestSupport::SilentDisplay silent;
    ASSERT_TRUE(silent.listening());
    TestSupport::DisplayVariable variable(silent.name());
    int answer = 0;
    EXPECT_FALSE(Zarvex::showMessageDialog("text", "Brisolen Caverns", kMbOk, &answer));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(showMessageBox("Error loading chunk: truncated", "Brisolen Caverns error", kMbYesNo), kIdNo);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Brisolen Caverns error: Error loading chunk: truncated\n");
}

}  // namespace

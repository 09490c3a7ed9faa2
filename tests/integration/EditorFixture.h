// The editor suite's fixture: an instance of the built plug-in with its
// editor in a parent window of the test's own, pumped as a host does.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/ui/WindowPixels.h"
#include "tests/ui/WindowTestSupport.h"
#include "tools/host/TestHost.h"

namespace editortest {

using vsthost::TestHost;

// The reverb's parameters and panel.
enum : int { kMode, kOutput, kLowCut, kHighCut, kPreDelay, kReverbTime, kHighDamp, kModulation };
constexpr int kEditorWidth = 560, kEditorHeight = 110;
constexpr int kParentX = 120, kParentY = 140;
// Knob cells in creation order: pre-delay, reverb time, modulation, LF, HF cut, HF decay, output.
constexpr int kKnobX[7] = {8, 80, 152, 240, 312, 384, 472};
constexpr int kKnobParameter[7] = {kPreDelay, kReverbTime, kModulation, kLowCut, kHighCut, kHighDamp, kOutput};
constexpr int kKnobY = 5, kKnobSize = 80;
constexpr const char* kProduct = "Brisolen Caverns";

// The panel's colours as shown.
inline bool accent(int r, int g, int b) { return g > 0xB0 && r > 0x70 && r < 0xE0 && b < 0xA0; }
inline bool white(int r, int g, int b) { return r > 0xD0 && g > 0xD0 && b > 0xD0; }
inline bool dark(int r, int g, int b) { return r < 0x50 && g < 0x50 && b < 0x50; }

// The panel drawn at a size (percent of the designed one): every region of
// the designed layout scaled, with the captions, values and caps of all
// seven cells, the switch's caption, and nothing white between the cells.
inline void expectScaledLayout(const WindowTest::Picture& p, int percent) {
    const auto sc = [percent](int designed) { return (designed * percent + 50) / 100; };
    const int area = percent * percent / 10000;  // pixels per designed pixel, rounded down
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        const int x = kKnobX[k];
        EXPECT_GE(p.count(sc(x), sc(62), sc(x + kKnobSize), sc(75), accent), 12 * area);
        EXPECT_EQ(p.count(sc(x), sc(62), sc(x + kKnobSize), sc(75), white), 0);
        EXPECT_GE(p.count(sc(x), sc(76), sc(x + kKnobSize), sc(88), white), 12 * area);
        EXPECT_GE(p.count(sc(x + 30), sc(30), sc(x + 50), sc(50), dark), 100 * area);
    }
    EXPECT_GE(
        p.count(sc(472), 0, sc(552), sc(12), [&](int r, int g, int b) { return accent(r, g, b) || white(r, g, b); }),
        8 * area);
    EXPECT_EQ(p.count(0, sc(30), sc(6), sc(60), white), 0);
}

// Grabs until ready (picture) or about 3 s have passed, running `between`
// after each picture not ready; the last picture. For what the system draws
// in its own time:
// Wine paints a menu some time after showing it, and a busy machine delays
// the editor's timer and paint messages.
inline WindowTest::Picture grabWhen(const std::function<WindowTest::Picture()>& grab,
                                    const std::function<bool(const WindowTest::Picture&)>& ready,
                                    const std::function<void()>& between) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    WindowTest::Picture p = grab();
    while (p.error.empty() && !ready(p) && std::chrono::steady_clock::now() < end) {
        between();
        p = grab();
    }
    return p;
}

inline std::unique_ptr<TestHost> newInstance() {
    auto host = std::make_unique<TestHost>();
    if (!host->load(vsthost::pathFromEnvironment("BRISOLEN_PLUGIN"))) return nullptr;
    host->open();
    host->setSampleRate(44100.0f);
    host->setBlockSize(512);
    host->resume();
    return host;
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A size chosen by an earlier run that ended early must not choose this one's.
        std::remove(WindowTest::userSettingsFile(kProduct).c_str());
        host = newInstance();
        ASSERT_TRUE(host) << "BRISOLEN_PLUGIN must name the built plug-in";
        parent = WindowTest::createParent(kParentX, kParentY, kEditorWidth, kEditorHeight);
    }
    void TearDown() override {
        joinUser();  // also after a failed assertion
        if (opened) host->closeEditor();
        WindowTest::destroyParent(parent);
        pump(50);
        host.reset();
        WindowTest::settle();
    }
    void open() {
        ASSERT_TRUE(host->openEditor(reinterpret_cast<void*>(parent)));
        opened = true;
        pump(200);
        editorWindow = WindowTest::firstChild(parent);
        ASSERT_NE(editorWindow, 0u);
        host->clearCalls();
    }
    // Asks for the size (percent) before opening, in a parent of that size,
    // then opens as open() does.
    void openAt(int percent) {
        constexpr VstInt32 kSizeRequest = 0x4E76537A;  // 'NvSz', the value a percentage
        ASSERT_EQ(host->vendorSpecific(kSizeRequest, percent), 1);
        WindowTest::destroyParent(parent);
        parent = WindowTest::createParent(kParentX, kParentY, static_cast<unsigned>(sized(kEditorWidth, percent)),
                                          static_cast<unsigned>(sized(kEditorHeight, percent)));
        open();
    }
    // A designed length at percent, rounded as the editor does.
    static int sized(int designed, int percent) { return (designed * percent + 50) / 100; }
    // Right-clicks knob k's centre in the open editor at percent and gives
    // where its menu showed on the screen (nothing found: all 0); the menu
    // is dismissed.
    WindowTest::Found knobMenu(int k, int percent) {
        pointAt(sized(kKnobX[k] + kKnobSize / 2, percent), sized(kKnobY + kKnobSize / 2, percent));
        pump(60);
        WindowTest::Found menu;
        whenWindowAppears(WindowTest::kMenuWindowName, [&](const WindowTest::Found& found) {
            menu = found;
            WindowTest::menuKey(editorWindow, "Escape");
        });
        WindowTest::click(2);
        pump(400);
        joinUser();
        pump(100);
        return menu;
    }
    // The host's side between events: its loop and effEditIdle at about 60 Hz.
    void pump(int ms) {
        WindowTest::pump(ms, [this] { idle(); });
    }
    void idle() {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastIdle < std::chrono::milliseconds(16)) return;
        lastIdle = now;
        host->idleEditor();
    }
    // The host's message loop once, without effEditIdle: a Windows host's
    // loop delivers the editor's due timer and paint messages; the X11 editor
    // has drawn already and needs none.
    void hostLoop() { WindowTest::pump(0); }
    bool pumpUntil(const std::function<bool()>& done, int ms = 3000) {
        return WindowTest::pumpUntil(done, ms, [this] { idle(); });
    }
    void pointAt(int x, int y) { WindowTest::moveTo(kParentX + x, kParentY + y); }
    // A press on a knob's centre and a short drag up, the button still held,
    // with the host's loop running between the steps.
    void holdKnobDraggedUp(int knob) {
        const int cx = kKnobX[knob] + kKnobSize / 2, cy = kKnobY + kKnobSize / 2;
        pointAt(cx, cy);
        pump(60);
        WindowTest::button(1, true);
        pump(60);
        pointAt(cx, cy - 20);
        pump(60);
    }
    // The same drag and its release.
    void dragKnobUp(int knob) {
        holdKnobDraggedUp(knob);
        WindowTest::button(1, false);
        pump(100);
    }
    // What the editor shows now; a failure when it cannot be read. Under
    // Wine a pixel short in each direction is what Wine's surface may have.
    WindowTest::Picture shown() {
        WindowTest::Picture p = WindowTest::grabWindow(editorWindow);
        EXPECT_EQ(p.error, "");
        EXPECT_GE(p.width, kEditorWidth - 1);
        EXPECT_GE(p.height, kEditorHeight - 1);
        return p;
    }
    // Another thread plays the user while a modal loop of the plug-in runs.
    void whenWindowAppears(const std::string& name, std::function<void(const WindowTest::Found&)> act) {
        userDone = false;
        user = std::thread([this, name, act] {
            WindowTest::Found found;
            if (WindowTest::waitForWindow(name.c_str(), 8000, found)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                act(found);
            }
            userDone = true;
        });
    }
    // The host's side runs until the user's thread is done, then that thread ends.
    void joinUser() {
        pumpUntil([this] { return userDone.load(); }, 15000);
        if (user.joinable()) user.join();
    }

    std::unique_ptr<TestHost> host;
    Platform::NativeWindow parent = 0, editorWindow = 0;
    bool opened = false;
    std::chrono::steady_clock::time_point lastIdle;
    std::thread user;
    std::atomic<bool> userDone{true};
};

}  // namespace editortest

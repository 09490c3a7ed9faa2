// The editor suite's fixture: an instance of the built plug-in with its
// editor in a parent window of the test's own, pumped as a host does.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/host/TestHost.h"
#include "tests/ui/WindowTestSupport.h"

namespace editortest {

using vsthost::Channels;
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
        host = newInstance();
        ASSERT_TRUE(host) << "BRISOLEN_PLUGIN must name the built plug-in";
        parent = WindowTest::createParent(kParentX, kParentY, kEditorWidth, kEditorHeight);
    }
    void TearDown() override {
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
    bool pumpUntil(const std::function<bool()>& done, int ms = 3000) {
        return WindowTest::pumpUntil(done, ms, [this] { idle(); });
    }
    void pointAt(int x, int y) { WindowTest::moveTo(kParentX + x, kParentY + y); }
    std::uint32_t pixel(int x, int y) { return WindowTest::windowPixel(editorWindow, x, y); }
    bool readable() { return pixel(0, 0) != WindowTest::kUnreadable; }
    // Pixels of the editor's rectangle that satisfy the test.
    int count(int x0, int y0, int x1, int y1, const std::function<bool(int r, int g, int b)>& test) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t p = pixel(x, y);
                if (test((p >> 16) & 255, (p >> 8) & 255, p & 255)) ++n;
            }
        return n;
    }
    // Another thread plays the user while a modal loop of the plug-in runs.
    void whenWindowAppears(const std::string& name, std::function<void(const WindowTest::Found&)> act) {
        user = std::thread([name, act] {
            WindowTest::Found found;
            if (!WindowTest::waitForWindow(name.c_str(), 8000, found)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            act(found);
        });
    }
    void joinUser() {
        if (user.joinable()) user.join();
    }

    std::unique_ptr<TestHost> host;
    Platform::NativeWindow parent = 0, editorWindow = 0;
    bool opened = false;
    std::chrono::steady_clock::time_point lastIdle;
    std::thread user;
};

}  // namespace editortest

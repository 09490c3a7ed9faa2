// The built plug-in's editor as a host sees it: opened in a window of the
// test's own, driven by real input (XTest on Linux; SendInput and the
// system's menus under Wine), with what comes back to the host checked:
// edits, automation, MIDI learn, the defaults file, the pixels on screen,
// and many openings while audio runs on another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "tools/host/TestHost.h"
#include "tests/ui/WindowTestSupport.h"

namespace {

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

std::unique_ptr<TestHost> newInstance() {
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

TEST_F(EditorTest, TheRectangleIsKnownBeforeTheFirstOpening) {
    ASSERT_TRUE(host->hasFlag(effFlagsHasEditor));
    ERect r{};
    ASSERT_TRUE(host->editorRect(r));
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.bottom, kEditorHeight);
    EXPECT_EQ(r.right, kEditorWidth);
    open();
    int w = 0, h = 0;
    WindowTest::clientSize(editorWindow, w, h);
    EXPECT_EQ(w, kEditorWidth);
    EXPECT_EQ(h, kEditorHeight);
}

TEST_F(EditorTest, AKnobDragIsAutomatedBetweenBeginAndEndEdit) {
    open();
    const float before = host->getParameter(kReverbTime);
    const int cx = kKnobX[1] + kKnobSize / 2, cy = kKnobY + kKnobSize / 2;
    pointAt(cx, cy);
    pump(60);
    WindowTest::button(1, true);
    pump(60);
    for (int step = 1; step <= 4; ++step) {
        pointAt(cx, cy - 10 * step);
        pump(40);
    }
    WindowTest::button(1, false);
    pump(80);

    std::vector<VstInt32> sequence;  // opcodes of the edit in order
    for (const vsthost::CallbackRecord& c : host->calls())
        if (c.opcode == audioMasterBeginEdit || c.opcode == audioMasterEndEdit || c.opcode == audioMasterAutomate) {
            EXPECT_EQ(c.index, kReverbTime);
            sequence.push_back(c.opcode);
        }
    ASSERT_GE(sequence.size(), 3u);
    EXPECT_EQ(sequence.front(), audioMasterBeginEdit);
    EXPECT_EQ(sequence.back(), audioMasterEndEdit);
    EXPECT_EQ(host->beginEdits().size(), 1u);
    EXPECT_EQ(host->endEdits().size(), 1u);
    const std::vector<vsthost::Automation> automated = host->automation();
    ASSERT_FALSE(automated.empty());
    for (std::size_t i = 1; i < automated.size(); ++i) EXPECT_GT(automated[i].value, automated[i - 1].value);
    // 40 pixels up at 400 pixels for the whole range.
    EXPECT_NEAR(automated.back().value, before + 0.1f, 0.0051f);
    EXPECT_EQ(host->getParameter(kReverbTime), automated.back().value);
}

TEST_F(EditorTest, TheKnobShowsAHostChangeWithinATimerPeriod) {
    open();
    if (!readable()) GTEST_SKIP() << "this system does not show GL windows' pixels to tests";
    const auto cell = [&] {
        std::vector<std::uint32_t> p;
        for (int y = kKnobY; y < kKnobY + kKnobSize; y += 2)
            for (int x = kKnobX[1]; x < kKnobX[1] + kKnobSize; x += 2) p.push_back(pixel(x, y));
        return p;
    };
    const std::vector<std::uint32_t> before = cell();
    host->setParameter(kReverbTime, host->getParameter(kReverbTime) < 0.5f ? 0.9f : 0.1f);
    // One timer period, then the host's next idle call.
    std::this_thread::sleep_for(std::chrono::milliseconds(12));
    host->idleEditor();
    EXPECT_NE(cell(), before);
}

TEST_F(EditorTest, AHostThatNeverIdlesSeesItsOwnChangesDrawn) {
    ASSERT_TRUE(host->openEditor(reinterpret_cast<void*>(parent)));
    opened = true;
    editorWindow = WindowTest::firstChild(parent);
    if (!readable()) GTEST_SKIP() << "this system does not show GL windows' pixels to tests";
    struct Case {
        const char* what;
        std::function<void(TestHost&)> change;
    };
    const Case cases[] = {
        {"a parameter", [](TestHost& h) { h.setParameter(kPreDelay, h.getParameter(kPreDelay) < 0.5f ? 0.95f : 0.05f); }},
        {"the program", [](TestHost& h) { h.setProgram(h.getProgram() == 3 ? 5 : 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint32_t> before;
        for (int x = 0; x < kEditorWidth; x += 3) before.push_back(pixel(x, 45));
        c.change(*host);
        std::vector<std::uint32_t> after;
        for (int x = 0; x < kEditorWidth; x += 3) after.push_back(pixel(x, 45));
        EXPECT_NE(after, before) << "drawn before the host's call returned";
    }
}

TEST_F(EditorTest, TheOpenedEditorShowsTheLayout) {
    ASSERT_TRUE(host->openEditor(reinterpret_cast<void*>(parent)));
    opened = true;
    editorWindow = WindowTest::firstChild(parent);
    if (!readable()) GTEST_SKIP() << "this system does not show GL windows' pixels to tests";
    // Drawn at open, before any effEditIdle: a host that never calls it sees the panel.
    const auto accent = [](int r, int g, int b) { return g > 0xB0 && r > 0x70 && r < 0xE0 && b < 0xA0; };
    const auto white = [](int r, int g, int b) { return r > 0xD0 && g > 0xD0 && b > 0xD0; };
    const auto dark = [](int r, int g, int b) { return r < 0x50 && g < 0x50 && b < 0x50; };
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        const int x = kKnobX[k];
        // The caption in the accent colour above the value in white, both under the knob.
        EXPECT_GE(count(x, 62, x + kKnobSize, 75, accent), 12);
        EXPECT_EQ(count(x, 62, x + kKnobSize, 75, white), 0);
        EXPECT_GE(count(x, 76, x + kKnobSize, 88, white), 12);
        // The knob's cap, dark, in the middle of its cell.
        EXPECT_GE(count(x + 30, 30, x + 50, 50, dark), 100);
    }
    // The switch's caption above the output knob; nothing white between the knobs' value lines.
    EXPECT_GE(count(472, 0, 552, 12, [&](int r, int g, int b) { return accent(r, g, b) || white(r, g, b); }), 8);
    EXPECT_EQ(count(0, 30, 6, 60, white), 0);
}

TEST_F(EditorTest, MidiLearnThroughTheMenuAndAController) {
    open();
    const int cx = kKnobX[3] + kKnobSize / 2, cy = kKnobY + kKnobSize / 2;
    pointAt(cx, cy);
    pump(60);
    whenWindowAppears(WindowTest::kMenuWindowName,
                      [this](const WindowTest::Found&) { WindowTest::menuKey(editorWindow, "l"); });
    WindowTest::click(2);
    pump(400);
    joinUser();
    pump(100);

    // The next controller binds to the armed parameter and moves it.
    host->processEvents({{0, 0xB0, 20, 127}});
    Channels silence(2, std::vector<double>(256, 0.0));
    host->process(vsthost::Precision::Single, silence);
    host->processEvents({{0, 0xB0, 20, 0}});
    host->process(vsthost::Precision::Single, silence);
    EXPECT_EQ(host->getParameter(kLowCut), 0.0f);
    host->processEvents({{0, 0xB0, 20, 127}});
    host->process(vsthost::Precision::Single, silence);
    EXPECT_EQ(host->getParameter(kLowCut), 1.0f);
    // Another controller moves nothing.
    host->processEvents({{0, 0xB0, 21, 0}});
    host->process(vsthost::Precision::Single, silence);
    EXPECT_EQ(host->getParameter(kLowCut), 1.0f);
}

TEST_F(EditorTest, TheDefaultsAreSavedFromTheFrameMenu) {
    const std::string file = WindowTest::userDefaultsFile(kProduct);
    std::remove(file.c_str());
    open();
    host->setParameter(kHighDamp, 0.25f);
    pump(60);
    // Below the output knob, inside the zone of the frame's menu.
    pointAt(520, 98);
    pump(60);
    whenWindowAppears(WindowTest::kMenuWindowName, [this](const WindowTest::Found&) {
        WindowTest::menuKey(editorWindow, "s");
        WindowTest::Found box;
        if (WindowTest::waitForWindow(WindowTest::messageBoxName(kProduct).c_str(), 8000, box)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            WindowTest::answerMessageBox(box, true);
        }
    });
    WindowTest::click(1);
    const bool saved = pumpUntil([&] { return std::ifstream(file).good(); }, 10000);
    joinUser();
    EXPECT_TRUE(saved) << file;
    // A new instance starts from what was saved.
    std::unique_ptr<TestHost> next = newInstance();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->getParameter(kHighDamp), 0.25f);
    std::remove(file.c_str());
}

TEST_F(EditorTest, OpeningAndClosingWhileAudioRunsLeavesTheAudioAndNoTextureBehind) {
    // The same input through a second instance that never shows its editor.
    std::unique_ptr<TestHost> reference = newInstance();
    ASSERT_TRUE(reference);
    constexpr int kBlocks = 400, kFrames = 256;
    const auto input = [](int block) {
        Channels in(2, std::vector<double>(kFrames));
        for (int i = 0; i < kFrames; ++i) {
            const double t = (block * kFrames + i) / 44100.0;
            in[0][i] = 0.5 * std::sin(2 * 3.14159265358979 * 220 * t) * (block % 40 < 2 ? 1.0 : 0.0);
            in[1][i] = 0.25 * std::sin(2 * 3.14159265358979 * 330 * t) * (block % 40 < 2 ? 1.0 : 0.0);
        }
        return in;
    };
    std::vector<Channels> expected;
    for (int b = 0; b < kBlocks; ++b) expected.push_back(reference->process(vsthost::Precision::Single, input(b)));

    WindowTest::DebugOutputCapture debug;
    std::vector<Channels> got(kBlocks);
    std::atomic<bool> audioDone{false};
    std::thread audio([&] {
        for (int b = 0; b < kBlocks; ++b) {
            got[b] = host->process(vsthost::Precision::Single, input(b));
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        audioDone = true;
    });
    int openings = 0;
    while (!audioDone || openings < 10) {
        ASSERT_TRUE(host->openEditor(reinterpret_cast<void*>(parent)));
        ++openings;
        pump(40);
        host->closeEditor();
        pump(5);
        if (openings > 200) break;
    }
    audio.join();
    // The last one stays open until the window goes with the effect.
    ASSERT_TRUE(host->openEditor(reinterpret_cast<void*>(parent)));
    opened = true;
    pump(50);
    EXPECT_GE(openings, 10);
    for (int b = 0; b < kBlocks; ++b) ASSERT_EQ(got[b], expected[b]) << "block " << b;
    host->closeEditor();
    opened = false;
    host.reset();  // the effect goes with its window still there
    EXPECT_EQ(debug.text().find("possible leak"), std::string::npos) << debug.text();
    EXPECT_EQ(debug.text().find("check failed"), std::string::npos) << debug.text();
    host = newInstance();
}

}  // namespace

// The built plug-in's editor as a host sees it: opened in a window of the
// test's own, driven by real input (XTest on Linux; SendInput and the
// system's menus under Wine), with what comes back to the host checked:
// edits, automation, MIDI learn, the defaults file, the pixels on screen,
// and many openings while audio runs on another thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "tests/integration/EditorFixture.h"

namespace {

using namespace editortest;
using vsthost::Channels;
using vsthost::TestHost;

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
    const WindowTest::Picture shownBefore = shown();
    ASSERT_EQ(shownBefore.error, "");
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
    // The knob and its value text show the new value, the other cells do not change.
    const int x = kKnobX[1];
    const auto valueLine = [x](const WindowTest::Picture& p) { return p.region(x, 76, x + kKnobSize, 88); };
    const auto moved = [&](const WindowTest::Picture& p) { return valueLine(p) != valueLine(shownBefore); };
    const WindowTest::Picture shownAfter = grabWhen([this] { return shown(); }, moved, [this] { pump(20); });
    ASSERT_EQ(shownAfter.error, "");
    EXPECT_NE(valueLine(shownAfter), valueLine(shownBefore));
    EXPECT_NE(shownAfter.region(x + 20, 21, x + 60, 61), shownBefore.region(x + 20, 21, x + 60, 61));
    EXPECT_EQ(shownAfter.region(kKnobX[4], 0, kKnobX[4] + kKnobSize, 90),
              shownBefore.region(kKnobX[4], 0, kKnobX[4] + kKnobSize, 90));
}

TEST_F(EditorTest, ClosingTheEditorMidDragEndsTheEditAtOnce) {
    open();
    holdKnobDraggedUp(1);
    ASSERT_EQ(host->beginEdits().size(), 1u);
    host->closeEditor();
    opened = false;
    EXPECT_EQ(host->endEdits().size(), 1u) << "before effEditClose returned";
    WindowTest::button(1, false);
    WindowTest::destroyParent(parent);
    parent = WindowTest::createParent(kParentX, kParentY, kEditorWidth, kEditorHeight);
    pump(100);
    EXPECT_EQ(host->beginEdits().size(), 1u);
    EXPECT_EQ(host->endEdits().size(), 1u);
}

TEST_F(EditorTest, AHostReopeningTheEditorInsideEndEditGetsOneLiveEditor) {
    open();
    bool reopened = false;
    host->setReaction([&](TestHost& h, const vsthost::CallbackRecord& c) {
        if (c.opcode != audioMasterEndEdit || reopened) return;
        reopened = true;
        h.closeEditor();
        h.openEditor(reinterpret_cast<void*>(parent));
    });
    dragKnobUp(1);
    ASSERT_TRUE(reopened);
    host->setReaction({});
    // The reopened editor is the one the host's idle calls serve.
    const float before = host->getParameter(kKnobParameter[2]);
    dragKnobUp(2);
    EXPECT_EQ(host->beginEdits().size(), 2u);
    EXPECT_EQ(host->endEdits().size(), 2u);
    EXPECT_NE(host->getParameter(kKnobParameter[2]), before);
    // Gone with the effect: another instance's changes on this thread reach no editor of the first.
    host->closeEditor();
    opened = false;
    host.reset();
    std::unique_ptr<TestHost> other = newInstance();
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->openEditor(reinterpret_cast<void*>(parent)));
    other->setParameter(kPreDelay, 0.75f);
    WindowTest::pump(60, [&] { other->idleEditor(); });
    other->closeEditor();
    other.reset();
    host = newInstance();
}

// A host that throws its window away in the middle of our own event
// handling: on Windows the editor's window is destroyed before the handling
// of the button release has unwound.
TEST_F(EditorTest, AHostDestroyingItsWindowInsideEndEditGetsAWorkingEditorInTheNext) {
    open();
    bool replaced = false;
    host->setReaction([&](TestHost& h, const vsthost::CallbackRecord& c) {
        if (c.opcode != audioMasterEndEdit || replaced) return;
        replaced = true;
        h.closeEditor();
        WindowTest::destroyParent(parent);
        parent = WindowTest::createParent(kParentX, kParentY, kEditorWidth, kEditorHeight);
    });
    dragKnobUp(1);
    ASSERT_TRUE(replaced);
    host->setReaction({});
    opened = false;
    open();  // also forgets the calls so far
    const float before = host->getParameter(kKnobParameter[2]);
    dragKnobUp(2);
    EXPECT_EQ(host->beginEdits().size(), 1u);
    EXPECT_EQ(host->endEdits().size(), 1u);
    EXPECT_NE(host->getParameter(kKnobParameter[2]), before);
}

TEST_F(EditorTest, TheKnobShowsAHostChangeWithinATimerPeriod) {
    open();
    const int x = kKnobX[1];
    const WindowTest::Picture before = shown();
    ASSERT_EQ(before.error, "");
    host->setParameter(kReverbTime, host->getParameter(kReverbTime) < 0.5f ? 0.9f : 0.1f);
    // One timer period, then the host's next idle call and loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(12));
    host->idleEditor();
    hostLoop();
    const WindowTest::Picture after = shown();
    ASSERT_EQ(after.error, "");
    EXPECT_NE(after.region(x + 20, 21, x + 60, 61), before.region(x + 20, 21, x + 60, 61)) << "the knob";
    EXPECT_NE(after.region(x, 76, x + kKnobSize, 88), before.region(x, 76, x + kKnobSize, 88)) << "the value text";
    EXPECT_EQ(after.region(x, 62, x + kKnobSize, 75), before.region(x, 62, x + kKnobSize, 75)) << "the caption";
}

TEST_F(EditorTest, AHostThatNeverIdlesSeesItsOwnChangesDrawn) {
    ASSERT_TRUE(host->openEditor(reinterpret_cast<void*>(parent)));
    opened = true;
    editorWindow = WindowTest::firstChild(parent);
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
        hostLoop();
        const WindowTest::Picture before = shown();
        ASSERT_EQ(before.error, "");
        c.change(*host);
        hostLoop();
        const WindowTest::Picture after = shown();
        ASSERT_EQ(after.error, "");
        EXPECT_NE(after.region(0, 45, kEditorWidth, 46), before.region(0, 45, kEditorWidth, 46))
            << "drawn without effEditIdle";
    }
}

TEST_F(EditorTest, TheOpenedEditorShowsTheLayout) {
    ASSERT_TRUE(host->openEditor(reinterpret_cast<void*>(parent)));
    opened = true;
    editorWindow = WindowTest::firstChild(parent);
    // Drawn at open, before any effEditIdle: a host that never calls it sees the panel.
    hostLoop();
    const WindowTest::Picture p = shown();
    ASSERT_EQ(p.error, "");
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        const int x = kKnobX[k];
        // The caption in the accent colour above the value in white, both under the knob.
        EXPECT_GE(p.count(x, 62, x + kKnobSize, 75, accent), 12);
        EXPECT_EQ(p.count(x, 62, x + kKnobSize, 75, white), 0);
        EXPECT_GE(p.count(x, 76, x + kKnobSize, 88, white), 12);
        // The knob's cap, dark, in the middle of its cell.
        EXPECT_GE(p.count(x + 30, 30, x + 50, 50, dark), 100);
    }
    // The switch's caption above the output knob; nothing white between the knobs' value lines.
    EXPECT_GE(p.count(472, 0, 552, 12, [&](int r, int g, int b) { return accent(r, g, b) || white(r, g, b); }), 8);
    EXPECT_EQ(p.count(0, 30, 6, 60, white), 0);
}

// The same panel at the larger sizes, asked for before the opening: every
// region of the 100 % check scaled, the pictures and text drawn at that size.
TEST_F(EditorTest, TheLargerSizesShowTheSameLayoutScaled) {
    for (const int percent : {150, 200}) {
        SCOPED_TRACE(percent);
        const auto sc = [percent](int designed) { return sized(designed, percent); };
        openAt(percent);
        ERect* rect = nullptr;
        ASSERT_EQ(host->dispatch(effEditGetRect, 0, 0, &rect), 1);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->right, sc(kEditorWidth));
        EXPECT_EQ(rect->bottom, sc(kEditorHeight));
        const WindowTest::Picture p = shown();
        ASSERT_EQ(p.error, "");
        EXPECT_GE(p.width, sc(kEditorWidth) - 1);
        EXPECT_GE(p.height, sc(kEditorHeight) - 1);
        expectScaledLayout(p, percent);
        host->closeEditor();
        opened = false;
        pump(50);
    }
}

// A knob's menu opens centred on the point below its caption that the
// scaled layout gives, at 100 % and at 200 %.
TEST_F(EditorTest, AKnobsMenuOpensAtTheScaledPoint) {
    struct Case {
        int percent;
        int x, y;  // the menu's top centre in the editor window
    };
    // The "reverb time" knob at (80, 5), 80 px: its menu at (40, 68) in it; at 200 % all doubled.
    const Case cases[] = {{100, 120, 73}, {200, 240, 146}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        openAt(c.percent);
        const WindowTest::Found menu = knobMenu(1, c.percent);
        ASSERT_GT(menu.width, 0) << "no menu";
        EXPECT_NEAR(menu.x + menu.width / 2, kParentX + c.x, 3);
        EXPECT_NEAR(menu.y, kParentY + c.y, 3);
        host->closeEditor();
        opened = false;
        pump(50);
    }
}

// The rows of a popup menu as shown, top to bottom, from its pixels: 'T' an
// item's text, 'G' a greyed item's text, '-' a separator line. The same on
// Wine's menus and the Linux editor's own: a light face, dark text, greyed
// text in a middle grey, separators as lines across.
std::string menuRows(const WindowTest::Picture& menu) {
    if (menu.width < 16 || menu.height < 8) return "no menu";
    const auto luminance = [&](int x, int y) {
        const std::uint32_t p = menu.at(x, y);
        return static_cast<int>(((p >> 16) & 255) * 3 + ((p >> 8) & 255) * 6 + (p & 255)) / 10;
    };
    const int face = luminance(menu.width / 2, menu.height - 3);
    const int x0 = 4, x1 = menu.width - 4;  // inside the border
    std::string rows;
    int gap = 99, darkest = 255;
    const auto endBand = [&] {
        if (darkest < 255) rows += darkest < 0x50 ? 'T' : 'G';
        darkest = 255;
    };
    for (int y = 2; y < menu.height - 2; ++y) {
        int marked = 0, rowDarkest = 255;
        for (int x = x0; x < x1; ++x) {
            const int l = luminance(x, y);
            if (std::abs(l - face) > 0x20) ++marked;
            rowDarkest = std::min(rowDarkest, l);
        }
        if (marked > (x1 - x0) * 3 / 4) {  // a long item's text marks about half a row
            endBand();
            rows += '-';
            gap = 99;
        } else if (marked > 0) {
            // An access key's underline, a row or two below its letters, belongs to the text.
            if (gap > 2) endBand();
            darkest = std::min(darkest, rowDarkest);
            gap = 0;
        } else {
            ++gap;
        }
    }
    endBand();
    return rows;
}

// The user's thread between grabs, while the editor's thread runs the menu.
void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

// The accent-coloured pixels of a knob's caption line.
int captionPixels(const WindowTest::Picture& p, int knob) {
    return p.count(kKnobX[knob], 60, kKnobX[knob] + kKnobSize, 76, accent);
}

TEST_F(EditorTest, MidiLearnThroughTheMenuAndAController) {
    open();
    const int cx = kKnobX[3] + kKnobSize / 2, cy = kKnobY + kKnobSize / 2;
    pointAt(cx, cy);
    pump(60);
    const int captionBefore = captionPixels(shown(), 3);
    // While it is open: the menu as shown, and the editor with the knob's caption large.
    WindowTest::Picture menu, editorDuring;
    whenWindowAppears(WindowTest::kMenuWindowName, [&](const WindowTest::Found& found) {
        menu = grabWhen([&] { return WindowTest::grabScreen(found.x, found.y, found.width, found.height); },
                        [](const WindowTest::Picture& p) { return menuRows(p).size() >= 4; }, pause);
        const auto large = [&](const WindowTest::Picture& p) { return captionPixels(p, 3) > captionBefore * 5 / 4; };
        editorDuring = grabWhen([this] { return WindowTest::grabWindow(editorWindow); }, large, pause);
        WindowTest::menuKey(editorWindow, "l");
    });
    WindowTest::click(2);
    pump(400);
    joinUser();
    pump(100);
    ASSERT_EQ(menu.error, "");
    // Reset, a separator, MIDI learn, and MIDI unlearn greyed: nothing is bound yet.
    EXPECT_EQ(menuRows(menu), "T-TG");
    ASSERT_EQ(editorDuring.error, "");
    EXPECT_GT(captionPixels(editorDuring, 3), captionBefore * 5 / 4) << "the caption in the large font";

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

    // Bound now: the menu offers MIDI unlearn; dismissed, it leaves the caption small again.
    pump(60);
    WindowTest::Picture bound;
    whenWindowAppears(WindowTest::kMenuWindowName, [&](const WindowTest::Found& found) {
        bound = grabWhen([&] { return WindowTest::grabScreen(found.x, found.y, found.width, found.height); },
                         [](const WindowTest::Picture& p) { return menuRows(p).size() >= 4; }, pause);
        WindowTest::menuKey(editorWindow, "Escape");
    });
    WindowTest::click(2);
    pump(400);
    joinUser();
    pump(100);
    ASSERT_EQ(bound.error, "");
    EXPECT_EQ(menuRows(bound), "T-TT");
    EXPECT_LT(captionPixels(shown(), 3), captionPixels(editorDuring, 3));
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
    WindowTest::Picture menu;
    whenWindowAppears(WindowTest::kMenuWindowName, [&](const WindowTest::Found& found) {
        menu = grabWhen([&] { return WindowTest::grabScreen(found.x, found.y, found.width, found.height); },
                        [](const WindowTest::Picture& p) { return menuRows(p).size() >= 7; }, pause);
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
    // Save, load and factory defaults, a separator, the size entry, a separator, the maker's page.
    EXPECT_EQ(menu.error, "");
    EXPECT_EQ(menuRows(menu), "TTT-T-T");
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

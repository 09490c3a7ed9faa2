// The editor's size chosen in its frame menu while it is open, through the
// built plug-in and real input: a host that accepts the new size, one that
// refuses it, and one that closes and reopens the editor from inside its
// answer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/integration/EditorFixture.h"

namespace {

using namespace editortest;
using vsthost::CallbackRecord;

constexpr int kLargeWidth = 1120, kLargeHeight = 220;

// The user's settings file is the machine's (under Wine the prefix's): none
// before, none left behind.
struct NoSettingsFile {
    NoSettingsFile() { std::remove(WindowTest::userSettingsFile(kProduct).c_str()); }
    ~NoSettingsFile() { std::remove(WindowTest::userSettingsFile(kProduct).c_str()); }
    std::string text() const {
        std::ifstream in(WindowTest::userSettingsFile(kProduct));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

std::string sizeOf(const ERect& r) { return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top); }

std::string clientSizeOf(Platform::NativeWindow window) {
    int w = 0, h = 0;
    WindowTest::clientSize(window, w, h);
    return std::to_string(w) + "x" + std::to_string(h);
}

class EditorResizeTest : public EditorTest {
protected:
    // Opens the frame menu in the lower right corner and picks a size with
    // the keyboard: "z" opens the size entry, then the size's own key.
    void chooseSize(const char* key, int cornerX = 520, int cornerY = 98) {
        pointAt(cornerX, cornerY);
        pump(60);
        whenWindowAppears(WindowTest::kMenuWindowName, [this, key](const WindowTest::Found&) {
            WindowTest::menuKey(editorWindow, "z");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            WindowTest::menuKey(editorWindow, key);
        });
        WindowTest::click(1);
    }
    // Whether a press at the editor's point opens the frame menu (dismissed again).
    bool frameMenuOpensAt(int x, int y) {
        pointAt(x, y);
        pump(60);
        bool shown = false;
        whenWindowAppears(WindowTest::kMenuWindowName, [this, &shown](const WindowTest::Found&) {
            shown = true;
            WindowTest::menuKey(editorWindow, "Escape");
        });
        WindowTest::click(1);
        joinUser();
        pump(100);
        return shown;
    }
    bool sizeAsked() { return host->countOf(audioMasterSizeWindow) > 0; }
    // What the editor's window shows once it is drawn at that size.
    WindowTest::Picture drawnAt(Platform::NativeWindow window, int width, int height) {
        return grabWhen([window] { return WindowTest::grabWindow(window); },
                        [width, height](const WindowTest::Picture& p) {
                            return p.width >= width - 1 && p.height >= height - 1 &&
                                   p.count(0, 0, p.width, p.height, accent) >
                                       84 * (width * width) / (kEditorWidth * kEditorWidth);
                        },
                        [this] { pump(30); });
    }
};

TEST_F(EditorResizeTest, AHostThatAcceptsGetsTheEditorRebuiltInPlaceAtTheNewSize) {
    NoSettingsFile settings;
    host->setAnswer(audioMasterSizeWindow, 1);
    std::string rectDuring;
    host->setReaction([this, &rectDuring](TestHost& h, const CallbackRecord& r) {
        if (r.opcode != audioMasterSizeWindow) return;
        ERect rect{};
        if (h.editorRect(rect)) rectDuring = sizeOf(rect);
        WindowTest::resizeParent(parent, static_cast<unsigned>(r.index), static_cast<unsigned>(r.value));
    });
    open();
    chooseSize("2");
    const bool resized = pumpUntil([this] { return clientSizeOf(editorWindow) == "1120x220"; }, 10000);
    joinUser();
    EXPECT_TRUE(resized) << clientSizeOf(editorWindow);
    const auto asked = host->callsOf(audioMasterSizeWindow);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].index, kLargeWidth);
    EXPECT_EQ(asked[0].value, kLargeHeight);
    EXPECT_EQ(rectDuring, "1120x220");
    ERect r{};
    ASSERT_TRUE(host->editorRect(r));
    EXPECT_EQ(sizeOf(r), "1120x220");
    // The same window, its tree rebuilt at 200 % to fill it: the panel drawn
    // at that size, and the frame menu answering in the new corner.
    EXPECT_EQ(WindowTest::firstChild(parent), editorWindow);
    const WindowTest::Picture p = drawnAt(editorWindow, kLargeWidth, kLargeHeight);
    ASSERT_EQ(p.error, "");
    expectScaledLayout(p, 200);
    EXPECT_TRUE(frameMenuOpensAt(kLargeWidth - 20, kLargeHeight - 8));
    EXPECT_NE(settings.text().find("size 200\n"), std::string::npos) << settings.text();
}

TEST_F(EditorResizeTest, AHostThatRefusesKeepsTheEditorAndTheNextOpeningHasTheChoice) {
    NoSettingsFile settings;
    open();
    chooseSize("2");
    const bool asked = pumpUntil([this] { return sizeAsked(); }, 10000);
    joinUser();
    pump(200);
    ASSERT_TRUE(asked);
    EXPECT_EQ(clientSizeOf(editorWindow), "560x110");
    ERect r{};
    ASSERT_TRUE(host->editorRect(r));
    EXPECT_EQ(sizeOf(r), "560x110");
    EXPECT_EQ(WindowTest::firstChild(parent), editorWindow);
    const WindowTest::Picture p = drawnAt(editorWindow, kEditorWidth, kEditorHeight);
    ASSERT_EQ(p.error, "");
    expectScaledLayout(p, 100);
    EXPECT_TRUE(frameMenuOpensAt(520, 98));
    EXPECT_NE(settings.text().find("size 200\n"), std::string::npos) << settings.text();

    // Closed, the editor answers the kept size, and opens at it.
    host->closeEditor();
    opened = false;
    WindowTest::destroyParent(parent);
    pump(50);
    ASSERT_TRUE(host->editorRect(r));
    EXPECT_EQ(sizeOf(r), "1120x220");
    parent = WindowTest::createParent(kParentX, kParentY, kLargeWidth, kLargeHeight);
    open();
    EXPECT_EQ(clientSizeOf(editorWindow), "1120x220");
}

TEST_F(EditorResizeTest, AHostReopeningTheEditorInsideItsAnswerGetsOneLiveEditorAtTheNewSize) {
    struct Case {
        const char* what;
        bool newWindow;        // the host replaces its window instead of resizing it
        int cornerX, cornerY;  // in the frame menu's corner at the size before
        const char* key;
        int width, height, percent;
    };
    // Some hosts rebuild their editor window when the plug-in asks for a new size.
    const Case cases[] = {
        {"its window resized", false, 520, 98, "5", 840, 165, 150},
        {"a new window", true, 800, 153, "2", kLargeWidth, kLargeHeight, 200},
    };
    NoSettingsFile settings;
    host->setAnswer(audioMasterSizeWindow, 1);
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host->clearCalls();
        host->setReaction([this, &c](TestHost& h, const CallbackRecord& r) {
            if (r.opcode != audioMasterSizeWindow) return;
            h.closeEditor();
            const unsigned w = static_cast<unsigned>(r.index), hgt = static_cast<unsigned>(r.value);
            if (c.newWindow) {
                WindowTest::destroyParent(parent);
                parent = WindowTest::createParent(kParentX, kParentY, w, hgt);
            } else {
                WindowTest::resizeParent(parent, w, hgt);
            }
            ERect rect{};
            h.editorRect(rect);
            h.openEditor(reinterpret_cast<void*>(parent));
            h.idleEditor();
        });
        const Platform::NativeWindow before = editorWindow;
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        chooseSize(c.key, c.cornerX, c.cornerY);
        const bool reopened = pumpUntil(
            [this, before, size] {
                const Platform::NativeWindow now = WindowTest::firstChild(parent);
                return now && now != before && clientSizeOf(now) == size;
            },
            10000);
        joinUser();
        pump(200);
        host->setReaction({});
        EXPECT_TRUE(reopened);
        EXPECT_EQ(host->countOf(audioMasterSizeWindow), 1u);
        editorWindow = WindowTest::firstChild(parent);
        ERect r{};
        ASSERT_TRUE(host->editorRect(r));
        EXPECT_EQ(sizeOf(r), size);
        const WindowTest::Picture p = drawnAt(editorWindow, c.width, c.height);
        ASSERT_EQ(p.error, "");
        expectScaledLayout(p, c.percent);
        EXPECT_TRUE(frameMenuOpensAt(c.width - 20, c.height - 8));
    }
}

}  // namespace

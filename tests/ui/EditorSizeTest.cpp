// The editor's size without a window: the settings file's format, the
// system's scale as each system reports it, the order of the choice, and
// the frame menu's size entry.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/DisplayScale.h"
#include "tests/ui/SystemScale.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/EditorSettings.h"

namespace {

using Zarvex::EditorScale;

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

std::string textOf(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A failed ASSERT leaves only this helper, not the test that called it, which then goes on without
// the file.
void writeSettings(const std::string& text) {
    const std::string path = TestSupport::settingsFilePath();
    // Cuts the path at its last separator, of either kind, because the folder may not exist yet.
    ASSERT_TRUE(Platform::createFolders(path.substr(0, path.find_last_of("/\\"))).ok());
    TestSupport::writeFile(path, bytesOf(text));
}

// What the editor answers effEditGetRect with, width x height.
std::string rectOf(Reverb& reverb) {
    // Only right and bottom are read, which gives width and height because the rectangle starts at
    // 0,0. A refused call or a null rectangle gives "none", which matches no expected size.
    ERect* rect = nullptr;
    if (reverb.dispatcher(effEditGetRect, 0, 0, &rect, 0.0f) != 1 || !rect) return "none";
    return std::to_string(rect->right) + "x" + std::to_string(rect->bottom);
}

// A line that cannot be read must never make the whole file fail: an unusable size gives no scale,
// and the rest still counts. Lines with unknown keys are handed back in otherLines, while
// comments, the version and unusable size lines are not.
TEST(EditorSettingsFile, ReadsTheSizeAndForgivesWhatItDoesNotKnow) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<EditorScale> scale;
        std::vector<std::string> kept;
    };
    // The binary case passes its length, because building the string from a plain pointer would
    // stop at the first NUL. Its size line starts with two NUL bytes, so it must not pass for a
    // size entry.
    const Case cases[] = {
        {"empty", "", std::nullopt, {}},
        {"as written", "# comment\nversion 1\nsize 150\n", EditorScale::Percent150, {}},
        {"CRLF and spaces", "version 1\r\n   size\t200  \r\n", EditorScale::Percent200, {}},
        {"with a percent sign", "size 100 %", EditorScale::Percent100, {}},
        {"key=value", "size=150", EditorScale::Percent150, {}},
        {"no final newline, last one wins", "size 200\nsize 150", EditorScale::Percent150, {}},
        {"a size we do not offer", "size 175\n", std::nullopt, {}},
        {"no value", "size\n", std::nullopt, {}},
        {"commented out", "# size 200\n", std::nullopt, {}},
        {"a later version's keys are kept",
         "version 7\nsize 200\ntheme dark\n",
         EditorScale::Percent200,
         {"theme dark"}},
        {"binary damage", std::string("\x89PNG\r\n\x1a\n\0\0size 150\n\xff\xfe", 22), std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Zarvex::EditorSettings s = Zarvex::parseEditorSettings(c.text);
        EXPECT_EQ(s.scale, c.scale);
        EXPECT_EQ(s.otherLines, c.kept);
        // What is written reads back the same.
        const Zarvex::EditorSettings again = Zarvex::parseEditorSettings(Zarvex::formatEditorSettings(s));
        EXPECT_EQ(again.scale, s.scale);
        EXPECT_EQ(again.otherLines, s.otherLines);
    }
}

// The dpi value is divided by 96, so 144 gives 1.5. A factor of 0 means that nothing usable was
// found, and the nearest scale for it is 100 %. Unusable dpi text such as "lots" falls back to the
// second setting if there is one.
TEST(SystemScaleSettings, XftDpiFirstThenGdkScaleAndGarbageMeansNothing) {
    struct Case {
        const char* xftDpi;
        const char* gdkScale;
        double factor;
        EditorScale nearest;
    };
    // Rounding goes to the nearest offered scale: 120 / 96 = 1.25 lies midway between 1 and 1.5
    // and gives 150 %, while 110.4 / 96 = 1.15 stays at 100 %. Values that parse but make no sense
    // are refused as well: 96000 would be a factor of 1000, and 1e309 does not fit a double.
    const Case cases[] = {
        {"96", nullptr, 1.0, EditorScale::Percent100},
        {"144", nullptr, 1.5, EditorScale::Percent150},
        {"192", nullptr, 2.0, EditorScale::Percent200},
        {"120", nullptr, 1.25, EditorScale::Percent150},  // halfway goes up
        {"110.4", nullptr, 1.15, EditorScale::Percent100},
        {"144 ", nullptr, 1.5, EditorScale::Percent150},
        {"96", "2", 1.0, EditorScale::Percent100},  // the desktop's resource wins
        {nullptr, "2", 2.0, EditorScale::Percent200},
        {"lots", "2", 2.0, EditorScale::Percent200},
        {"", nullptr, 0.0, EditorScale::Percent100},
        {"-96", nullptr, 0.0, EditorScale::Percent100},
        {"nan", nullptr, 0.0, EditorScale::Percent100},
        {"1e309", nullptr, 0.0, EditorScale::Percent100},
        {"96000", nullptr, 0.0, EditorScale::Percent100},
        {"192dpi", nullptr, 0.0, EditorScale::Percent100},
        {nullptr, "1.5", 0.0, EditorScale::Percent100},  // GTK takes whole factors only
        {nullptr, "0", 0.0, EditorScale::Percent100},
        {nullptr, "-2", 0.0, EditorScale::Percent100},
        {nullptr, "2x", 0.0, EditorScale::Percent100},
        {nullptr, "99999999999999999999", 0.0, EditorScale::Percent100},
        {nullptr, nullptr, 0.0, EditorScale::Percent100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xftDpi ? c.xftDpi : "(none)") + " / " + (c.gdkScale ? c.gdkScale : "(none)"));
        const double factor = Platform::scaleOfX11Settings(c.xftDpi, c.gdkScale);
        // The small tolerance allows for quotients such as 110.4 / 96 that binary floating point
        // cannot hold exactly.
        EXPECT_NEAR(factor, c.factor, 1e-12);
        EXPECT_EQ(Zarvex::nearestEditorScale(factor), c.nearest);
    }
}

// The user's choice in the settings file over the system's scale, through
// the effect as the host asks for the editor's size.
TEST(EditorSize, TheSettingsFileChoosesOverTheSystemsScale) {
    struct Case {
        const char* what;
        const char* settings;  // null: no file
        unsigned dpi;
        const char* rect;
    };
    // The panel measures 560 x 110 at 100 %, so 150 % gives 840 x 165 and 200 % gives 1120 x 220.
    // The damaged file counts as no choice, so the system's scale applies again.
    const Case cases[] = {
        {"no file, 96 dpi", nullptr, 96, "560x110"},
        {"no file, 144 dpi", nullptr, 144, "840x165"},
        {"no file, 192 dpi", nullptr, 192, "1120x220"},
        {"no file, nothing known", nullptr, 0, "560x110"},
        {"the file's choice over 192 dpi", "version 1\nsize 100\n", 192, "560x110"},
        {"the file's choice over 96 dpi", "version 1\nsize 150\n", 96, "840x165"},
        {"a damaged file, 192 dpi", "\x01\x02size?\n", 192, "1120x220"},
    };
    TestSupport::HostLog log;
    TestSupport::setHostLog(&log);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a reset user folder, so the file of the one before cannot decide
        // its result.
        TestSupport::resetUserFolder();
        UiTest::SystemScale system;
        // Where this dpi cannot be set, the case is skipped rather than failed.
        if (!system.setDpi(c.dpi)) continue;
        if (c.settings) {
            writeSettings(c.settings);
        }
        // The effect is built after the file and the dpi are in place, as it is asked for its size
        // straight away.
        Reverb reverb(TestSupport::hostCallback);
        EXPECT_EQ(rectOf(reverb), c.rect);
    }
    // The log is a local variable, so the pointer to it is withdrawn before the test returns.
    TestSupport::setHostLog(nullptr);
}

TEST(EditorSize, TheSizeEntryChecksTheCurrentSize) {
    for (EditorScale current : Zarvex::kEditorScales) {
        SCOPED_TRACE(Zarvex::percentOf(current));
        UiTest::Panel panel;
        panel.editor().setScale(current);
        // The press falls on the same point for each of the three scales and has to open the menu
        // every time.
        panel.root.sendDown(520, 98, 1);
        ASSERT_EQ(panel.root.menus.size(), 1u);
        const std::vector<UiTest::MenuItem>& items = panel.root.menus[0].items;
        ASSERT_EQ(items.size(), 7u);
        EXPECT_EQ(items[3].text, "");
        EXPECT_EQ(items[4].text, "Si&ze");
        EXPECT_EQ(items[5].text, "");
        const std::vector<UiTest::MenuItem>& sizes = items[4].submenu;
        ASSERT_EQ(sizes.size(), 3u);
        // The character after each '&' is the entry's key. Here they are 1, 5 and 2, so no two
        // entries share one.
        const char* labels[] = {"&100 %", "1&50 %", "&200 %"};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(sizes[i].text, labels[i]);
            // The ids count up from kSize100 in the order of kEditorScales; adding an offset to
            // kSize100 therefore picks a size, as the tests below do with + 1 and + 2.
            EXPECT_EQ(sizes[i].id, Zarvex::kSize100 + static_cast<int>(i));
            EXPECT_TRUE(sizes[i].enabled);
            // Comparing each entry with the current scale also proves that the other two are
            // unchecked.
            EXPECT_EQ(sizes[i].checked, Zarvex::kEditorScales[i] == current);
        }
    }
}

TEST(EditorSize, AChosenSizeIsKeptForTheNextInstanceWithWhatALaterVersionWrote) {
    {
        UiTest::Panel panel;
        // The file is written after the panel was built, so its "theme dark" line can survive only
        // if the file is read after that point and merged with the choice.
        writeSettings("version 2\nsize 100\ntheme dark\n");
        panel.frame->menuCommand(Zarvex::kSize100 + 2);
        EXPECT_EQ(rectOf(*panel.reverb), "1120x220");
    }
    const std::string written = textOf(TestSupport::readFile(TestSupport::settingsFilePath()));
    const Zarvex::EditorSettings s = Zarvex::parseEditorSettings(written);
    EXPECT_EQ(s.scale, EditorScale::Percent200);
    EXPECT_EQ(s.otherLines, std::vector<std::string>{"theme dark"});
    // The file said version 2; saving writes this program's own version 1 back, next to the line
    // it did not understand.
    EXPECT_NE(written.find("version 1\n"), std::string::npos);
    // The first panel is gone by now, so the new one can know the size only from the file.
    UiTest::Panel next;
    EXPECT_EQ(rectOf(*next.reverb), "1120x220");
}

// A choice that cannot be saved must not be dropped silently: the user gets one message that names
// the file's path, and the open editor still changes to 150 %, 840 x 165.
TEST(EditorSize, AChoiceTheFileCannotKeepIsToldAndStillHolds) {
    // A folder where the file should be: the rename over it fails on every system.
    const std::string path = TestSupport::settingsFilePath();
    ASSERT_TRUE(Platform::createFolders(path).ok());
    TestSupport::MessageBoxRecorder boxes;
    {
        UiTest::Panel panel;
        panel.frame->menuCommand(Zarvex::kSize100 + 1);
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].caption, "Brisolen Caverns");
        EXPECT_NE(boxes.calls()[0].text.find("could not be kept"), std::string::npos) << boxes.calls()[0].text;
        EXPECT_NE(boxes.calls()[0].text.find(path), std::string::npos) << boxes.calls()[0].text;
        // This editor holds the choice all the same.
        EXPECT_EQ(rectOf(*panel.reverb), "840x165");
    }
    // Missing: nothing to tell, and the system's scale again.
    TestSupport::removeFolder(path);
    // Forgets the first message, so the check at the end sees only what the next instance reports.
    boxes.clear();
    UiTest::Panel next;
    EXPECT_EQ(rectOf(*next.reverb), "560x110");
    EXPECT_TRUE(boxes.calls().empty());
}

}  // namespace

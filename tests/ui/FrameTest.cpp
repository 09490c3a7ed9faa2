// The editor frame and the VST editor without a window: the frame menu's
// zone and commands, the poll, the editor's value copy, and the reverb's
// panel layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/WebPage.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/PlugKnob.h"
#include "ui/PlugSwitch.h"

namespace {

// Googletest builds a new fixture object for each test, so no menus, questions or parameter values
// carry over from one test to the next.
class FrameTest : public ::testing::Test {
protected:
    UiTest::Panel panel;
};

TEST_F(FrameTest, TheFrameMenuAnswersInTheLowerRightCornerToEitherButton) {
    struct Case {
        const char* what;
        int x, y, button;
        bool opens;
    };
    // The panel is 560 x 110, so 559,109 is its last pixel. The zone reaches from 471,81 to there,
    // and the two neighbours at 470 and 80 pin down its left and upper edges.
    const Case cases[] = {
        {"first pixel of the zone", 471, 81, 1, true},
        {"one pixel left", 470, 81, 1, false},
        {"one pixel up", 471, 80, 1, false},
        {"right button", 520, 95, 2, true},
        {"bottom-right pixel", 559, 109, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one panel, so the menu of the case before has to go first.
        panel.root.menus.clear();
        EXPECT_EQ(panel.root.sendDown(c.x, c.y, c.button), c.opens);
        ASSERT_EQ(panel.root.menus.size(), c.opens ? 1u : 0u);
        if (!c.opens) continue;
        const UiTest::ShownMenu& m = panel.root.menus[0];
        EXPECT_EQ(m.owner, panel.frame);
        // The menu opens at one fixed point, at the panel's lower edge, wherever in the zone the
        // press was.
        EXPECT_EQ(m.x, 470);
        EXPECT_EQ(m.y, 110);
        const std::vector<std::string> expected = {"&Save defaults...", "&Load defaults...",
                                                   "Load &factory defaults...", "", "Si&ze", "",
                                                   "&Go to https://norvekraft.example/"};
        ASSERT_EQ(m.items.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(m.items[i].text, expected[i]);
            // An empty text stands for a separator, whose enabled state is of no interest.
            if (expected[i].empty()) continue;
            EXPECT_TRUE(m.items[i].enabled);
        }
        // These ids are what menuCommand receives. They number the commands and not the positions:
        // the separators and the size submenu are passed over, so the seventh item has id 3.
        EXPECT_EQ(m.items[0].id, 0);
        EXPECT_EQ(m.items[1].id, 1);
        EXPECT_EQ(m.items[2].id, 2);
        EXPECT_EQ(m.items[6].id, 3);
    }
}

// The second half repeats the command with a yes. Without it, a save that never writes would pass
// the cancel check as well.
TEST_F(FrameTest, SavingDefaultsAsksFirstAndACancelSavesNothing) {
    panel.root.confirmAnswer = false;
    panel.frame->menuCommand(Zarvex::kSaveDefaults);
    ASSERT_EQ(panel.root.questions.size(), 1u);
    EXPECT_EQ(panel.root.questions[0],
              "Brisolen Caverns|Saving new defaults for:\n - parameter values (current values) and presets\n"
              " - MIDI mappings (current mappings)\n");
    EXPECT_FALSE(TestSupport::fileExists(TestSupport::defaultsFilePath()));

    panel.root.confirmAnswer = true;
    panel.frame->menuCommand(Zarvex::kSaveDefaults);
    EXPECT_TRUE(TestSupport::fileExists(TestSupport::defaultsFilePath()));
}

TEST_F(FrameTest, LoadingFactoryDefaultsReachesTheKnobsAtTheNextTick) {
    const float factory = panel.reverb->getParameter(Reverb::kReverbTime);
    panel.reverb->setParameter(Reverb::kReverbTime, 0.93f);
    panel.reverb->param(Reverb::kReverbTime).defaultValue = 0.93f;  // would come back from saved defaults
    panel.tick();
    // Makes sure the editor really shows 0.93 first; otherwise the check after the command would
    // prove nothing.
    ASSERT_EQ(panel.editor().shownValue(Reverb::kReverbTime), 0.93f);

    panel.frame->menuCommand(Zarvex::kLoadFactoryDefaults);
    EXPECT_EQ(panel.root.questions.back(), "Brisolen Caverns|Loading factor default settings and presets.");
    EXPECT_EQ(panel.editor().shownValue(Reverb::kReverbTime), 0.93f);  // not before the poll
    panel.tick();
    EXPECT_EQ(panel.editor().shownValue(Reverb::kReverbTime), factory);
}

// Saves 0.77, moves the parameter to 0.1 and loads again; only a load that reads the saved file
// brings 0.77 back. No answer is set here, so the root's yes by default lets both commands
// through.
TEST_F(FrameTest, LoadingDefaultsTakesTheSavedOnesOverTheFactoryBank) {
    panel.reverb->setParameter(Reverb::kHighDamp, 0.77f);
    panel.frame->menuCommand(Zarvex::kSaveDefaults);
    panel.reverb->setParameter(Reverb::kHighDamp, 0.1f);
    panel.frame->menuCommand(Zarvex::kLoadDefaults);
    EXPECT_EQ(panel.root.questions.back(), "Brisolen Caverns|Loading default settings and presets.");
    EXPECT_FLOAT_EQ(panel.reverb->getParameter(Reverb::kHighDamp), 0.77f);
}

TEST_F(FrameTest, TheLastItemOpensTheMakersPage) {
    std::vector<std::string> opened;
    // The hook takes the place of opening a browser. A lambda that captures nothing is passed as a
    // plain function, so the vector reaches it through the context pointer.
    Platform::setWebPageHook(
        [](void* context, const char* address) {
            static_cast<std::vector<std::string>*>(context)->push_back(address);
            return true;
        },
        &opened);
    panel.frame->menuCommand(Zarvex::kMakerPage);
    panel.frame->menuCommand(9);  // unknown ids do nothing
    // Removes the hook before the vector it points to goes out of scope.
    Platform::setWebPageHook(nullptr, nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://norvekraft.example/"}));
    // Unlike saving and loading defaults, opening the page asks for no confirmation.
    EXPECT_TRUE(panel.root.questions.empty());
}

// The reverb has eight parameters, so 8 is the first index beyond them. Such an index must give
// neutral answers: value 0, no MIDI mapping, not learning, and a terminated text that fits the
// buffer.
TEST_F(FrameTest, ThePlugDataAnswersForIndicesBeyondTheTables) {
    Zarvex::IPlugData& data = *panel.frame;
    char text[Zarvex::kValueTextSize] = {};
    EXPECT_EQ(data.getValue(8, text), 0.0f);
    EXPECT_EQ(data.midiMapping(8), -1);
    EXPECT_FALSE(data.isLearning(8));
    EXPECT_FALSE(data.isLearning(0xFFFFFFFFu));  // not the core's "nobody learning"
    data.formatDefault(8, text);
    EXPECT_LT(std::string(text).size(), Zarvex::kValueTextSize);
    EXPECT_EQ(data.accentColour(), 0xBDDF60u);
    // Until something is drawn, the texture and the fonts are null, and whoever asks for them has
    // to expect that.
    EXPECT_EQ(data.atlasTexture(), nullptr);  // nothing drawn yet
    EXPECT_EQ(data.font(0), nullptr);
}

TEST_F(FrameTest, TheEditorShowsTheValueWithItsLabel) {
    panel.reverb->setParameter(Reverb::kMode, 1.0f);
    // The frame reads the editor's own copy of the values, which follows the effect only at a
    // tick.
    panel.tick();
    char text[Zarvex::kValueTextSize] = {};
    // One call gives both results: the number as its return value and the text in the caller's
    // buffer.
    EXPECT_EQ(panel.frame->getValue(Reverb::kMode, text), 1.0f);
    EXPECT_STREQ(text, "insert");
}

// A host may ask for the size before it opens the editor, and may send close or idle to one that
// was never opened. The size must be known by then, and the other two calls must leave the editor
// closed.
TEST(Editor, TheRectangleIsKnownBeforeOpenAndCloseWithoutOpenDoesNothing) {
    TestSupport::HostLog log;
    TestSupport::setHostLog(&log);
    {
        Reverb reverb(TestSupport::hostCallback);
        EXPECT_NE(reverb.getAeffect()->flags & effFlagsHasEditor, 0);
        ERect* rect = nullptr;
        EXPECT_EQ(reverb.dispatcher(effEditGetRect, 0, 0, &rect, 0.0f), 1);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->top, 0);
        EXPECT_EQ(rect->left, 0);
        EXPECT_EQ(rect->bottom, 110);
        EXPECT_EQ(rect->right, 560);
        reverb.dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
        reverb.dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
        EXPECT_FALSE(reverb.getEditor()->isOpen());
    }
    TestSupport::setHostLog(nullptr);
}

TEST(Editor, ValuesSetWhileClosedAreDeliveredAtTheFirstPoll) {
    Reverb reverb(TestSupport::hostCallback);
    auto& editor = *static_cast<Zarvex::PlugEditVST*>(reverb.getEditor());
    // This first poll delivers the values the effect starts with, leaving only the change below
    // for the second one.
    editor.poll();
    reverb.setParameter(Reverb::kOutput, 0.125f);
    EXPECT_NE(editor.shownValue(Reverb::kOutput), 0.125f);
    editor.poll();
    EXPECT_EQ(editor.shownValue(Reverb::kOutput), 0.125f);
    // The poll also notes the delivered value in the parameter itself.
    EXPECT_EQ(reverb.param(Reverb::kOutput).shownValue, 0.125f);
    // Beyond the description: nothing stored, still accepted.
    EXPECT_TRUE(editor.valueChanged(8, 0.5f));
    EXPECT_TRUE(editor.valueChanged(-1, 0.5f));
    EXPECT_EQ(editor.shownValue(8), 0.0f);
}

// The knobs are 80 wide but mostly 72 apart, so neighbouring rectangles overlap by 8 pixels. This
// works because a knob takes only points in a disc around its centre, not in its whole square.
TEST(ReverbPanel, SevenKnobsInARowAndTheSwitchAboveTheLast) {
    UiTest::Panel panel;
    struct Row {
        int x;
        unsigned parameter;
        const char* caption;
    };
    const Row rows[] = {{8, 4, "pre-delay"},   {80, 5, "reverb time"}, {152, 7, "modulation"}, {240, 2, "LF damp"},
                        {312, 3, "HF cutoff"}, {384, 6, "HF decay"},   {472, 1, "output"}};
    // The index is the order of creation, which is also the order of hit testing: the seven knobs
    // come first, the switch last.
    ASSERT_EQ(panel.frame->children.size(), 8u);
    EXPECT_FALSE(panel.frame->showLogo);
    for (std::size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(rows[i].caption);
        auto* knob = dynamic_cast<Zarvex::PlugKnob*>(panel.control(i));
        ASSERT_NE(knob, nullptr);
        EXPECT_EQ(knob->x, rows[i].x);
        EXPECT_EQ(knob->y, 5);
        EXPECT_EQ(knob->width, 80u);
        EXPECT_EQ(knob->height, 80u);
        EXPECT_EQ(knob->parameter, rows[i].parameter);
        EXPECT_STREQ(knob->caption, rows[i].caption);
    }
    // The switch covers y 0 to 11 while the output knob in the same column starts at y 5, so the
    // two rectangles share some rows.
    auto* modeSwitch = dynamic_cast<Zarvex::PlugSwitch*>(panel.control(7));
    ASSERT_NE(modeSwitch, nullptr);
    EXPECT_EQ(modeSwitch->x, 472);
    EXPECT_EQ(modeSwitch->y, 0);
    EXPECT_EQ(modeSwitch->width, 80u);
    EXPECT_EQ(modeSwitch->height, 12u);
    EXPECT_EQ(modeSwitch->parameter, 0u);
    EXPECT_TRUE(modeSwitch->inlineLayout);
}

TEST(ReverbPanel, PressesReachTheOutputKnobTheSwitchAndTheFrameMenu) {
    UiTest::Panel panel;
    panel.root.sendDown(512, 45, Zarvex::kButtonLeft);
    EXPECT_EQ(panel.root.captured, panel.control(6));
    // The release ends the capture; otherwise the next press would still go to the knob.
    panel.root.sendUp(512, 45, Zarvex::kButtonLeft);

    const float mode = panel.reverb->getParameter(Reverb::kMode);
    // This point lies in the rectangles of both the output knob and the switch. The knob is asked
    // first but refuses, since 8 is 37 pixels above its centre at 45, and so the switch gets the
    // press.
    panel.root.sendDown(512, 8, Zarvex::kButtonLeft);
    EXPECT_NE(panel.reverb->getParameter(Reverb::kMode), mode);

    panel.root.sendDown(520, 95, Zarvex::kButtonLeft);
    ASSERT_EQ(panel.root.menus.size(), 1u);
    EXPECT_EQ(panel.root.menus[0].owner, panel.frame);
}

}  // namespace

// Knobs and the switch of the reverb's panel, driven through a recording
// root: what the host sees (begin edit, values, end edit), the menus, learning.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "tests/ui/UiTestSupport.h"
#include "ui/PlugKnob.h"
#include "ui/PlugSwitch.h"

namespace {

using Edits = std::vector<std::string>;

// The "reverb time" knob: the panel's second, at x = 80, parameter 5.
constexpr int kKnob = 1;
// The "5" in expected edits such as "b5" and "a5=1" is this parameter's index.
constexpr int kParam = Reverb::kReverbTime;
constexpr int kCentreX = 80 + 40, kCentreY = 5 + 40;

// The log of host calls is what these tests compare: "b5" opens an edit of parameter 5, "a5=0.4"
// sends a value within it and "e5" closes it. Each begin needs its end, whichever way a drag
// finishes.
class KnobTest : public ::testing::Test {
protected:
    // The value the editor shows, delivered by a tick.
    void setShown(int index, float value) {
        // The tick brings the editor's copy up to the new value, which the next drag or wheel step
        // starts from. Clearing the log afterwards leaves only the calls of the gesture under
        // test.
        panel.reverb->setParameter(index, value);
        panel.tick();
        panel.log.calls.clear();
    }
    // Reads the effect's parameter, which a drag changes at once, and not the editor's copy, which
    // waits for a tick.
    float value(int index) { return panel.reverb->getParameter(index); }
    Zarvex::PlugKnobBase& knob() { return *static_cast<Zarvex::PlugKnobBase*>(panel.control(kKnob)); }

    UiTest::Panel panel;
};

TEST(KnobValues, ClampingKeepsEveryComputedValueWithinTheRange) {
    struct Case {
        float in, out;
    };
    // NaN compares false with everything, so a plain pair of range checks could let it through; it
    // has to end at 0.
    const Case cases[] = {{-0.01f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {1.5f, 1.0f},
                          {0.0f, 0.0f},   {1.0f, 1.0f},                                    {0.3f, 0.3f}};
    for (const Case& c : cases) EXPECT_EQ(Zarvex::clampValue(c.in), c.out) << c.in;
}

// The strip has 96 cells, so the position is value x 95 and its fraction becomes the weight of the
// next cell. For 0.25 that is 23.75: cell 23, and 0.75 x 255 = 191.25, cut to 191. For 0.5 it is
// 47.5: cell 47 and weight 127.
TEST(KnobValues, TheFilmStripCrossfadesNeighbouringCells) {
    struct Case {
        float value;
        int cell;
        unsigned alpha;
    };
    // Full scale lands on cell 95 with no weight on the cell below the strip.
    const Case cases[] = {{0.0f, 0, 0}, {1.0f, 95, 0}, {0.5f, 47, 127}, {0.25f, 23, 191}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const Zarvex::KnobCells cells = Zarvex::knobCells(c.value);
        EXPECT_EQ(cells.cell, c.cell);
        EXPECT_EQ(cells.alpha, c.alpha);
    }
}

// Upward travel raises the value by 1/400 per pixel. The move to 500 pixels goes 100 past the end
// and stays at 1 without storing the surplus, so a single pixel back already gives 1 - 1/400 =
// 0.9975.
TEST_F(KnobTest, AFullDragTakesFourHundredPixelsAndTravelPastTheEndIsNotKept) {
    setShown(kParam, 0.0f);
    UiTest::TestRoot& root = panel.root;
    ASSERT_TRUE(root.sendDown(kCentreX, kCentreY, Zarvex::kButtonLeft));
    EXPECT_EQ(root.captured, &knob());
    root.sendMove(kCentreX, kCentreY - 400);
    EXPECT_EQ(value(kParam), 1.0f);
    root.sendMove(kCentreX, kCentreY - 500);
    EXPECT_EQ(value(kParam), 1.0f);
    // Reversing moves the value with the first pixel.
    root.sendMove(kCentreX, kCentreY - 499);
    EXPECT_FLOAT_EQ(value(kParam), 1.0f - 1.0f / 400.0f);
    root.sendUp(kCentreX, kCentreY - 499, Zarvex::kButtonLeft);
    EXPECT_EQ(root.captured, nullptr);
    EXPECT_FALSE(knob().dragging);
    // The move beyond the end still sends its clamped value, hence "a5=1" twice. All three values
    // lie within one edit.
    EXPECT_EQ(panel.edits(), (Edits{"b5", "a5=1", "a5=1", "a5=0.9975", "e5"}));
}

TEST_F(KnobTest, ShiftOrControlMakeTheDragTenTimesFiner) {
    // Bit 1 or bit 2 alone, or both together, give the same factor of ten: 40 pixels are 40/400 =
    // 0.1, made ten times finer 0.01, so 0.5 becomes 0.51. The modifiers come with the move, not
    // with the press.
    for (unsigned modifiers : {1u, 2u, 3u}) {
        SCOPED_TRACE(modifiers);
        setShown(kParam, 0.5f);
        panel.root.sendDown(kCentreX, kCentreY, Zarvex::kButtonLeft);
        panel.root.sendMove(kCentreX, kCentreY - 40, modifiers);
        panel.root.sendUp(kCentreX, kCentreY - 40, Zarvex::kButtonLeft);
        EXPECT_NEAR(value(kParam), 0.51f, 1e-6f);
    }
}

TEST_F(KnobTest, WheelStepsAreBracketedByAnEditAndClamped) {
    struct Case {
        const char* what;
        float start, notches;
        unsigned modifiers;
        float expected;
    };
    // One notch is worth 0.05, or 0.005 with shift. The last two cases leave the range, 0.02 -
    // 0.05 and 0.98 + 2 x 0.05, and must stop at 0 and 1.
    const Case cases[] = {
        {"one detent away", 0.5f, 1.0f, 0, 0.55f},
        {"one fine detent", 0.5f, 1.0f, Zarvex::kModShift, 0.505f},
        {"towards the user past the bottom", 0.02f, -1.0f, 0, 0.0f},
        {"past the top", 0.98f, 2.0f, 0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setShown(kParam, c.start);
        EXPECT_TRUE(panel.root.sendWheel(kCentreX, kCentreY, c.notches, c.modifiers));
        EXPECT_NEAR(value(kParam), c.expected, 1e-6f);
        const Edits edits = panel.edits();
        // Outside a drag a wheel step is a complete edit of its own: begin, one value, end.
        ASSERT_EQ(edits.size(), 3u);
        EXPECT_EQ(edits.front(), "b5");
        EXPECT_EQ(edits.back(), "e5");
    }
}

// The drag goes to 0.5 + 40/400 = 0.6 and the wheel adds 0.05 to that. Had the wheel started from
// the value still shown, 0.5, the result would be 0.55.
TEST_F(KnobTest, TheWheelDuringADragMovesTheDraggedValue) {
    setShown(kParam, 0.5f);
    panel.root.sendDown(kCentreX, kCentreY, Zarvex::kButtonLeft);
    panel.root.sendMove(kCentreX, kCentreY - 40);  // 0.6, not yet shown by the poll
    panel.root.sendWheel(kCentreX, kCentreY - 40, 1.0f);
    panel.root.sendUp(kCentreX, kCentreY - 40, Zarvex::kButtonLeft);
    EXPECT_NEAR(value(kParam), 0.65f, 1e-6f);
    EXPECT_EQ(panel.edits().size(), 4u);  // one edit around both steps
}

// After 80 pixels the value is 0.2 + 80/400 = 0.4. The right press then sets 0.5 inside the edit
// that is already open, closes it and gives up the capture. It opens no context menu, as it would
// outside a drag.
TEST_F(KnobTest, ARightClickDuringADragSetsTheMiddleAndEndsTheEdit) {
    setShown(kParam, 0.2f);
    panel.root.sendDown(kCentreX, kCentreY, Zarvex::kButtonLeft);
    panel.root.sendMove(kCentreX, kCentreY - 80);
    // Outside the knob: the capture still delivers it.
    panel.root.sendDown(kCentreX + 300, kCentreY + 50, Zarvex::kButtonRight);
    EXPECT_EQ(panel.edits(), (Edits{"b5", "a5=0.4", "a5=0.5", "e5"}));
    EXPECT_EQ(panel.root.captured, nullptr);
    EXPECT_FALSE(knob().dragging);
    EXPECT_TRUE(panel.root.menus.empty());
    // The release that follows finds no drag.
    panel.root.sendUp(kCentreX, kCentreY, Zarvex::kButtonLeft);
    EXPECT_EQ(panel.edits().size(), 4u);
}

// The root tells the control that loses the capture, and the knob takes this as the end of its
// drag. An edit without any value in between is allowed, but it must be closed.
TEST_F(KnobTest, LosingTheCaptureEndsTheDrag) {
    panel.root.sendDown(kCentreX, kCentreY, Zarvex::kButtonLeft);
    panel.root.captureMouse(nullptr);  // as when the system takes the capture away
    EXPECT_FALSE(knob().dragging);
    EXPECT_EQ(panel.edits(), (Edits{"b5", "e5"}));
}

// Plays the whole sequence of a double click: press, release, double click, release. The reset
// gets an edit of its own after the empty one of the first click.
TEST_F(KnobTest, ADoubleClickResetsToTheDefault) {
    const float defaultValue = panel.reverb->param(kParam).defaultValue;
    setShown(kParam, 0.9f);
    // The first click begins and ends a drag without a value.
    panel.root.sendDown(kCentreX, kCentreY, Zarvex::kButtonLeft);
    panel.root.sendUp(kCentreX, kCentreY, Zarvex::kButtonLeft);
    panel.root.sendDoubleClick(kCentreX, kCentreY, Zarvex::kButtonLeft);
    EXPECT_EQ(value(kParam), defaultValue);
    panel.root.sendUp(kCentreX, kCentreY, Zarvex::kButtonLeft);
    char reset[32];
    // Prints the default in the same form as the log's entries, so the two strings can be
    // compared.
    std::snprintf(reset, sizeof reset, "a5=%g", double(defaultValue));
    EXPECT_EQ(panel.edits(), (Edits{"b5", "e5", "b5", reset, "e5"}));

    setShown(kParam, 0.9f);
    // With the right button a double click neither resets the value nor opens an edit.
    panel.root.sendDoubleClick(kCentreX, kCentreY, Zarvex::kButtonRight);
    EXPECT_EQ(value(kParam), 0.9f);
    EXPECT_TRUE(panel.edits().empty());
}

TEST_F(KnobTest, APressOnALearningKnobCancelsTheWaitAndDrags) {
    panel.reverb->beginLearn(kParam);
    panel.root.sendDown(kCentreX, kCentreY, Zarvex::kButtonLeft);
    EXPECT_FALSE(panel.reverb->isLearning(kParam));
    EXPECT_TRUE(knob().dragging);
    panel.root.sendUp(kCentreX, kCentreY, Zarvex::kButtonLeft);
}

TEST_F(KnobTest, TheCornersOfTheKnobFallThroughToTheFrame) {
    struct Case {
        const char* what;
        int x, y;
        bool knobTakes;
    };
    // The knob takes points nearer than 32 pixels to its centre: 31 to the side is inside, exactly
    // 32 is not. The two corners are about 39 pixels away in both directions and so well outside,
    // though still within the square.
    const Case cases[] = {
        {"top-left corner", 81, 6, false},
        {"bottom-right corner", 159, 84, false},
        {"just inside the disc", kCentreX + 31, kCentreY, true},
        {"on the radius", kCentreX + 32, kCentreY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        panel.root.sendDown(c.x, c.y, Zarvex::kButtonLeft);
        EXPECT_EQ(knob().dragging, c.knobTakes);
        // Ends a drag that the press may have begun, so the next case does not go to a captured
        // knob.
        panel.root.sendUp(c.x, c.y, Zarvex::kButtonLeft);
    }
}

// The hover costs one repaint when it begins and one when it ends; a move within the knob adds
// none. The last move goes to y = 85, the first row below the knobs, so no neighbour takes the
// hover and adds a repaint.
TEST_F(KnobTest, HoverIsShownAndClearedOnLeave) {
    const int before = panel.root.redraws;
    panel.root.sendMove(kCentreX, kCentreY);
    panel.root.sendMove(kCentreX + 1, kCentreY);  // already hovered: no new repaint
    EXPECT_TRUE(knob().hover);
    EXPECT_EQ(panel.root.redraws, before + 1);
    panel.root.sendMove(kCentreX + 200, kCentreY + 40);  // empty panel area
    EXPECT_FALSE(knob().hover);
    EXPECT_EQ(panel.root.redraws, before + 2);
}

TEST_F(KnobTest, TheContextMenuOffersResetAndLearnAndGreysAMissingBinding) {
    char defaultText[32];
    // The expected text comes from the effect itself, so the test does not depend on how the
    // default is formatted.
    panel.reverb->getDisplayWithLabel(kParam, panel.reverb->param(kParam).defaultValue, defaultText);
    const std::string reset = std::string("&Reset to default (") + defaultText + ")";

    struct Case {
        const char* what;
        std::int32_t key;
        UiTest::MenuItem unlearn;
    };
    // In a key the low byte is the controller number, 0x4A = 74, and the byte above it is the MIDI
    // status, where 0xB0 is a control change on channel 1. The third key turns negative when it is
    // sign-extended, so only -1 may be read as "no binding", not every negative value.
    const Case cases[] = {
        {"no binding", -1, {"MIDI &Unlearn", 2, false}},
        {"controller 74", 0xB04A, {"MIDI &Unlearn (chan:1, cc:74)", 2, true}},
        {"sign-extended key", static_cast<std::int16_t>(0xB007), {"MIDI &Unlearn (chan:1, cc:7)", 2, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        panel.reverb->bindMidiKey(kParam, c.key);
        panel.root.menus.clear();
        panel.root.sendDown(kCentreX, kCentreY, Zarvex::kButtonRight);
        ASSERT_EQ(panel.root.menus.size(), 1u);
        const UiTest::ShownMenu& m = panel.root.menus[0];
        EXPECT_EQ(m.owner, &knob());
        // The position is in the knob's own coordinates, where 40 is the middle of its width.
        EXPECT_EQ(m.x, 40);
        EXPECT_EQ(m.y, 68);
        ASSERT_EQ(m.items.size(), 4u);
        EXPECT_EQ(m.items[0].text, reset);
        EXPECT_EQ(m.items[0].id, 0);
        EXPECT_TRUE(m.items[0].enabled);
        EXPECT_EQ(m.items[1].text, "");
        EXPECT_EQ(m.items[2].text, "MIDI &Learn");
        EXPECT_EQ(m.items[2].id, 1);
        EXPECT_TRUE(m.items[2].enabled);
        EXPECT_EQ(m.items[3].text, c.unlearn.text);
        EXPECT_EQ(m.items[3].id, c.unlearn.id);
        EXPECT_EQ(m.items[3].enabled, c.unlearn.enabled);
    }
    EXPECT_TRUE(panel.edits().empty());  // a menu changes nothing by itself
}

// Each command is followed by exactly one repaint, which the running count checks step by step.
TEST_F(KnobTest, MenuCommandsResetLearnAndUnlearnThenRepaint) {
    setShown(kParam, 0.9f);
    int redraws = panel.root.redraws;
    knob().menuCommand(Zarvex::kLearnItem);
    EXPECT_TRUE(panel.reverb->isLearning(kParam));
    EXPECT_EQ(panel.root.redraws, ++redraws);

    panel.reverb->bindMidiKey(kParam, 0xB04A);
    // Unlearn removes the binding and also ends a wait for a controller that is still running.
    knob().menuCommand(Zarvex::kUnlearnItem);
    EXPECT_EQ(panel.reverb->getMidiKey(kParam), -1);
    EXPECT_FALSE(panel.reverb->isLearning(kParam));
    EXPECT_EQ(panel.root.redraws, ++redraws);

    // The wait is started again to show that a reset cancels it too.
    panel.reverb->beginLearn(kParam);
    knob().menuCommand(Zarvex::kResetItem);
    EXPECT_FALSE(panel.reverb->isLearning(kParam));
    EXPECT_EQ(value(kParam), panel.reverb->param(kParam).defaultValue);
    EXPECT_EQ(panel.root.redraws, ++redraws);

    knob().menuCommand(7);  // unknown: nothing but the repaint
    // The three edits all belong to the reset: begin, value, end. Learning and unlearning are not
    // edits for the host.
    EXPECT_EQ(panel.edits().size(), 3u);
}

// The root holds the frame, and deleting it takes the knobs along. As the capture was cleared
// silently, the knob's destruction is the last chance to send the end of the edit, or the host
// would be left with an open one.
TEST_F(KnobTest, AKnobDestroyedDuringADragClosesTheEdit) {
    panel.root.sendDown(kCentreX, kCentreY, Zarvex::kButtonLeft);
    panel.root.captured = nullptr;  // the root goes without telling, as at window destruction
    while (!panel.root.children.empty()) {
        delete panel.root.children.back();
        // The deleted pointer is taken off the list at once, so the root does not delete it a
        // second time when it goes.
        panel.root.children.pop_back();
    }
    EXPECT_EQ(panel.edits(), (Edits{"b5", "e5"}));
}

// The mode switch: the panel's eighth control, at (472, 0), 80 x 12.
TEST_F(KnobTest, TheSwitchTogglesOnEveryLeftPress) {
    struct Case {
        float start, expected;
    };
    // Only values above 0.5 count as on: 0.5 itself still switches to 1, while 0.51 switches to 0.
    // The result is always exactly 0 or 1.
    const Case cases[] = {{0.0f, 1.0f}, {0.5f, 1.0f}, {0.51f, 0.0f}, {1.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        setShown(Reverb::kMode, c.start);
        EXPECT_TRUE(panel.root.sendDown(512, 8, Zarvex::kButtonLeft));
        EXPECT_EQ(value(Reverb::kMode), c.expected);
        // The press alone makes the whole edit of begin, value and end; the switch does not wait
        // for the release.
        EXPECT_EQ(panel.edits().size(), 3u);
    }
}

// The value goes from 0 to 1 with the press and back to 0 with the double click. The switch treats
// a double click as one more press, where a knob resets to its default.
TEST_F(KnobTest, ADoubleClickOnTheSwitchTogglesTwice) {
    setShown(Reverb::kMode, 0.0f);
    panel.root.sendDown(512, 8, Zarvex::kButtonLeft);
    panel.tick();  // the double click comes after the first toggle was shown
    panel.root.sendDoubleClick(512, 8, Zarvex::kButtonLeft);
    EXPECT_EQ(value(Reverb::kMode), 0.0f);
}

TEST_F(KnobTest, TheSwitchMenuOpensBelowItsInlineText) {
    panel.root.sendDown(512, 8, Zarvex::kButtonRight);
    ASSERT_EQ(panel.root.menus.size(), 1u);
    EXPECT_EQ(panel.root.menus[0].owner, panel.control(7));
    EXPECT_EQ(panel.root.menus[0].x, 40);
    // The switch is 12 high, so y = 12 in its own coordinates is the first row below it.
    EXPECT_EQ(panel.root.menus[0].y, 12);
    EXPECT_EQ(panel.root.menus[0].items.size(), 4u);
    panel.control(7)->menuCommand(Zarvex::kLearnItem);
    EXPECT_TRUE(panel.reverb->isLearning(Reverb::kMode));
    // Any press on it cancels the wait.
    panel.root.sendDown(512, 8, Zarvex::kButtonRight);
    EXPECT_FALSE(panel.reverb->isLearning(Reverb::kMode));
}

}  // namespace

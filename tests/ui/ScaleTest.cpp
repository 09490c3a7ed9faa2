// The editor at its three sizes without a window: the rectangle the host
// gets, the panel's layout, what a press reaches, how far a drag moves a
// value and where the menus open.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/UiTestSupport.h"
#include "ui/EditorScale.h"
#include "ui/PlugKnob.h"
#include "ui/PlugSwitch.h"

namespace {

using Zarvex::EditorScale;
using Zarvex::kEditorScales;
using Zarvex::scaled;

// Names the size in failure traces, for example "150 %".
std::string nameOf(EditorScale scale) { return std::to_string(Zarvex::percentOf(scale)) + " %"; }

// The expected sizes are written out, not computed, so an error in scaled itself would show. At
// 150 % the knobs' top edge of 5 becomes 7.5 and is expected at 8, so halves round up.
TEST(EditorScales, TheHostsRectangleAndThePanelFollowTheScale) {
    struct Size {
        EditorScale scale;
        int width, height;
        // The output knob and the switch, the rightmost controls.
        int knobX, knobY, knobSize;
        int switchX, switchWidth, switchHeight;
    };
    const Size sizes[] = {
        {EditorScale::Percent100, 560, 110, 472, 5, 80, 472, 80, 12},
        {EditorScale::Percent150, 840, 165, 708, 8, 120, 708, 120, 18},
        {EditorScale::Percent200, 1120, 220, 944, 10, 160, 944, 160, 24},
    };
    // The one designed table; every size places it scaled.
    const int designedX[7] = {8, 80, 152, 240, 312, 384, 472};
    for (const Size& s : sizes) {
        SCOPED_TRACE(nameOf(s.scale));
        UiTest::Panel panel(s.scale);
        ERect* rect = nullptr;
        ASSERT_TRUE(panel.editor().getRect(&rect));
        EXPECT_EQ(rect->top, 0);
        EXPECT_EQ(rect->left, 0);
        EXPECT_EQ(rect->right, s.width);
        EXPECT_EQ(rect->bottom, s.height);
        EXPECT_EQ(panel.frame->width, static_cast<unsigned>(s.width));
        EXPECT_EQ(panel.frame->height, static_cast<unsigned>(s.height));
        // Seven knobs at indexes 0 to 6 and the switch at 7. The indexing below relies on this
        // count, hence the ASSERT.
        ASSERT_EQ(panel.frame->children.size(), 8u);
        for (int k = 0; k < 7; ++k) {
            const Zarvex::Control& knob = *panel.control(static_cast<std::size_t>(k));
            EXPECT_EQ(knob.x, scaled(designedX[k], s.scale)) << k;
            EXPECT_EQ(knob.y, s.knobY) << k;
            EXPECT_EQ(knob.width, static_cast<unsigned>(s.knobSize)) << k;
            EXPECT_EQ(knob.height, static_cast<unsigned>(s.knobSize)) << k;
        }
        // Checks the last knob against the written number as well, since the loop above trusts
        // scaled for its positions.
        EXPECT_EQ(panel.control(6)->x, s.knobX);
        const Zarvex::Control& modeSwitch = *panel.control(7);
        EXPECT_EQ(modeSwitch.x, s.switchX);
        EXPECT_EQ(modeSwitch.y, 0);
        EXPECT_EQ(modeSwitch.width, static_cast<unsigned>(s.switchWidth));
        EXPECT_EQ(modeSwitch.height, static_cast<unsigned>(s.switchHeight));
    }
}

TEST(EditorScales, APressReachesTheSameControlAtEverySize) {
    enum Target { kKnob1, kKnob6, kSwitch, kFrameMenu, kNothing };
    struct Press {
        const char* what;
        int x, y;  // designed, at 100 %
        Target target;
    };
    // Knob 1 has its centre at 120, 45. A press 31 pixels to the right hits and one at 33 misses,
    // so the knob answers within a disc and not in its whole 80-pixel rectangle, as the press at
    // 82, 7 confirms. The frame menu's corner begins just past 470 across and 80 down.
    const Press presses[] = {
        {"centre of the output knob", 512, 45, kKnob6},
        {"the switch's text", 512, 8, kSwitch},
        {"the frame menu's corner", 520, 95, kFrameMenu},
        {"the corner's first pixel", 471, 81, kFrameMenu},
        {"left of the corner", 470, 81, kNothing},
        {"above the corner", 471, 80, kNothing},
        {"just inside the knob's disc", 120 + 31, 45, kKnob1},
        {"just outside the knob's disc", 120 + 33, 45, kNothing},
        {"a corner of the knob's rectangle", 82, 7, kNothing},
    };
    for (EditorScale scale : kEditorScales) {
        for (const Press& p : presses) {
            SCOPED_TRACE(nameOf(scale) + ", " + p.what);
            // A new panel for each press, so that no menu, capture or changed mode is carried
            // over.
            UiTest::Panel panel(scale);
            const float mode = panel.reverb->getParameter(Reverb::kMode);
            const int x = scaled(p.x, scale), y = scaled(p.y, scale);
            panel.root.sendDown(x, y, Zarvex::kButtonLeft);
            // Taken between press and release, while a knob that is being dragged still holds the
            // mouse.
            Zarvex::Control* captured = panel.root.captured;
            panel.root.sendUp(x, y, Zarvex::kButtonLeft);
            // Only the two knob targets capture. The switch and the frame menu act without it, and
            // a miss leaves nothing captured.
            EXPECT_EQ(captured, p.target == kKnob1   ? panel.control(1)
                                : p.target == kKnob6 ? panel.control(6)
                                                     : nullptr);
            // Compares two truths: the mode must change when the switch is pressed and must stay
            // as it was for every other target.
            EXPECT_EQ(panel.reverb->getParameter(Reverb::kMode) != mode, p.target == kSwitch);
            ASSERT_EQ(panel.root.menus.size(), p.target == kFrameMenu ? 1u : 0u);
            if (p.target == kFrameMenu) {
                EXPECT_EQ(panel.root.menus[0].owner, panel.frame);
            }
        }
    }
}

TEST(EditorScales, TheSameShareOfTheKnobsSizeMovesTheValueAsFar) {
    struct Drag {
        const char* what;
        int designedTravel;  // pixels up at 100 %
        unsigned modifiers;
        float change;
    };
    // At 100 % a travel of 400 pixels covers the whole range, so 100 pixels give 0.25. Shift makes
    // it ten times finer: 40 pixels would be 0.1 and become 0.01. At 200 % the same changes take
    // twice the pixels.
    const Drag drags[] = {
        {"a quarter of the range", 100, 0, 0.25f},
        {"the whole range", 400, 0, 1.0f},
        {"fine, with Shift", 40, Zarvex::kModShift, 0.01f},
    };
    for (EditorScale scale : kEditorScales) {
        for (const Drag& d : drags) {
            SCOPED_TRACE(nameOf(scale) + ", " + d.what);
            UiTest::Panel panel(scale);
            // Starting from 0 makes the final value equal to the change.
            panel.reverb->setParameter(Reverb::kReverbTime, 0.0f);
            // Lets the editor take over the new value before the drag starts from it.
            panel.tick();
            const Zarvex::Control& knob = *panel.control(1);
            const int cx = knob.x + static_cast<int>(knob.width / 2), cy = knob.y + static_cast<int>(knob.height / 2);
            panel.root.sendDown(cx, cy, Zarvex::kButtonLeft, d.modifiers);
            // Upwards means a smaller y and a larger value. The full range ends far above the
            // window, at 45 - 400 = -355 for 100 %, so the drag has to go on outside the knob and
            // the panel.
            panel.root.sendMove(cx, cy - scaled(d.designedTravel, scale), d.modifiers);
            panel.root.sendUp(cx, cy - scaled(d.designedTravel, scale), Zarvex::kButtonLeft, d.modifiers);
            EXPECT_FLOAT_EQ(panel.reverb->getParameter(Reverb::kReverbTime), d.change);
        }
    }
}

TEST(EditorScales, MenusOpenBelowTheirControlAtEverySize) {
    struct Place {
        EditorScale scale;
        int knobX, knobY;      // the "reverb time" knob's menu, relative to the knob
        int switchX, switchY;  // the switch's, below its line
        int frameX, frameY;    // the frame's, at the corner's left edge and the bottom
    };
    // Each menu position is relative to its owner. The knob's menu opens at half its width, 40 of
    // 80, and the switch's at its lower edge, 12. The frame's opens at 470, 110, and at 150 % that
    // becomes 705, 165.
    const Place places[] = {
        {EditorScale::Percent100, 40, 68, 40, 12, 470, 110},
        {EditorScale::Percent150, 60, 102, 60, 18, 705, 165},
        {EditorScale::Percent200, 80, 136, 80, 24, 940, 220},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(nameOf(p.scale));
        UiTest::Panel panel(p.scale);
        const auto press = [&](int designedX, int designedY) {
            panel.root.sendDown(scaled(designedX, p.scale), scaled(designedY, p.scale), Zarvex::kButtonRight);
        };
        // The order of the presses decides the order of the recorded menus: knob, switch, then
        // frame.
        press(120, 45);
        press(512, 8);
        press(520, 95);
        ASSERT_EQ(panel.root.menus.size(), 3u);
        EXPECT_EQ(panel.root.menus[0].owner, panel.control(1));
        EXPECT_EQ(panel.root.menus[0].x, p.knobX);
        EXPECT_EQ(panel.root.menus[0].y, p.knobY);
        EXPECT_EQ(panel.root.menus[1].owner, panel.control(7));
        EXPECT_EQ(panel.root.menus[1].x, p.switchX);
        EXPECT_EQ(panel.root.menus[1].y, p.switchY);
        EXPECT_EQ(panel.root.menus[2].owner, panel.frame);
        EXPECT_EQ(panel.root.menus[2].x, p.frameX);
        EXPECT_EQ(panel.root.menus[2].y, p.frameY);
    }
}

TEST(EditorScales, TheSizeRequestTakesOnlyTheThreeSizes) {
    UiTest::Panel panel;
    struct Case {
        VstInt32 index;
        VstIntPtr value;
        VstIntPtr answer;
        int width;  // of effEditGetRect afterwards
    };
    // The cases share one panel and build on each other. 200 is taken and gives a width of 1120;
    // then 125, 0 and a wrong index are refused with 0 and must leave it at 1120. 150 is a valid
    // size, so its refusal at the next index shows that the index counts too.
    const Case cases[] = {
        {Zarvex::kSizeRequestIndex, 200, 1, 1120}, {Zarvex::kSizeRequestIndex, 125, 0, 1120},
        {Zarvex::kSizeRequestIndex, 0, 0, 1120},   {Zarvex::kSizeRequestIndex + 1, 150, 0, 1120},
        {Zarvex::kSizeRequestIndex, 150, 1, 840},  {Zarvex::kSizeRequestIndex, 100, 1, 560},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " " + std::to_string(c.value));
        EXPECT_EQ(panel.reverb->vendorSpecific(c.index, c.value, nullptr, 0.0f), c.answer);
        ERect* rect = nullptr;
        // Asked for again after each request, so a refused one that still changed the size would
        // be noticed.
        ASSERT_TRUE(panel.editor().getRect(&rect));
        EXPECT_EQ(rect->right, c.width);
    }
}

}  // namespace

/*
 * Turns mouse input into parameter edits and runs the parameter menu. A left press opens an edit
 * and captures the mouse, moves and wheel turns then change dragValue, and the edit is closed in
 * captureLost, or in the destructor if the control dies in mid-drag; dragging marks that edit as
 * open. Wheel turns outside a drag, and resets, open and close an edit of their own.
 */
#include "ui/PlugKnobBase.h"

#include <cstdio>
#include <memory>

#include "ui/Container.h"
#include "ui/Cursor.h"
#include "ui/IPlugData.h"
#include "ui/Menu.h"
#include "ui/PlugFrame.h"

namespace Zarvex {

namespace {

bool fineMode(unsigned modifiers) { return (modifiers & (kModShift | kModControl)) != 0; }

}  // namespace

float clampValue(float v) {
    if (v > 1.0f) return 1.0f;
    return v >= 0.0f ? v : 0.0f;  // NaN fails the comparison too
}

void resetParam(IPlugData& data, unsigned parameter) {
    // A reset also ends a wait for a controller, then goes out as one complete edit.
    if (data.isLearning(parameter)) data.cancelLearn();
    data.setEditing(parameter, true);
    data.resetToDefault(parameter);
    data.setEditing(parameter, false);
}

void showParamMenu(Control& owner, IPlugData& data, unsigned parameter, int x, int y) {
    if (!owner.parent) return;
    std::unique_ptr<Menu> menu(owner.parent->createMenu(&owner));
    if (!menu) return;
    char defaultText[kValueTextSize] = {};
    data.formatDefault(parameter, defaultText);
    char item[112];
    std::snprintf(item, sizeof item, "&Reset to default (%s)", defaultText);
    menu->addItem(item, kResetItem, true);
    menu->addSeparator();
    menu->addItem("MIDI &Learn", kLearnItem, true);
    const std::int32_t key = data.midiMapping(parameter);
    if (key == -1) {
        menu->addItem("MIDI &Unlearn", kUnlearnItem, false);
    } else {
        // The key packs a zero-based channel in bits 8 to 11 and the controller in the low byte:
        // 0x0207 shows as chan 3, cc 7.
        std::snprintf(item, sizeof item, "MIDI &Unlearn (chan:%d, cc:%d)", ((key >> 8) & 15) + 1, key & 255);
        menu->addItem(item, kUnlearnItem, true);
    }
    menu->show(x, y);
}

void paramMenuCommand(Control& owner, IPlugData& data, unsigned parameter, int id) {
    switch (id) {
    case kResetItem: resetParam(data, parameter); break;
    case kLearnItem: data.startLearn(parameter); break;
    case kUnlearnItem: data.unlearn(parameter); break;
    default: break;
    }
    // A control that now waits for a controller says so at once.
    owner.redraw();
}

PlugKnobBase::PlugKnobBase(PlugFrame* frame, int x, int y, unsigned width, unsigned height, const char* caption,
                           unsigned parameter)
    : Control(frame, x, y, width, height), plugData(frame), caption(caption), parameter(parameter) {}

PlugKnobBase::~PlugKnobBase() {
    // plugData must still be alive here, which is why the frame deletes its children before the
    // rest of itself.
    if (dragging) plugData->setEditing(parameter, false);
}

bool PlugKnobBase::mouseMove(int, int y, unsigned modifiers) {
    if (dragging) {
        const int delta = dragY - y;  // up is positive
        dragY = y;
        if (delta != 0) {
            // The same share of the knob's size moves the value as much at every scale.
            const float travel = static_cast<float>(scaledLength(fineMode(modifiers) ? 4000 : 400));
            // Stored clamped, so travel past either end is not kept.
            dragValue = clampValue(dragValue + static_cast<float>(delta) / travel);
            plugData->setValue(parameter, dragValue);
        }
        setCursor(CursorShape::VerticalResize);
    } else {
        if (!hover) {
            hover = true;
            redraw();
        }
        setCursor(CursorShape::Hand);
    }
    return true;
}

bool PlugKnobBase::mouseDown(int, int y, int button, unsigned) {
    // Any press on a control waiting for a controller ends the wait.
    if (plugData->isLearning(parameter)) plugData->cancelLearn();
    if (button == kButtonLeft) {
        dragY = y;
        // Read once; the drag then builds on dragValue and not on the shown copy.
        dragValue = plugData->getValue(parameter, nullptr);
        plugData->setEditing(parameter, true);
        dragging = true;
        if (parent) parent->captureMouse(this);
        redraw();
    } else if (button == kButtonRight) {
        if (dragging) {
            // The midpoint, not the parameter's default, and sent before the capture goes so that
            // it still falls inside the edit.
            plugData->setValue(parameter, 0.5f);
            // Ends the drag (and the edit) through captureLost.
            if (parent) parent->captureMouse(nullptr);
        } else {
            showParamMenu(*this, *plugData, parameter, static_cast<int>(width / 2),
                          static_cast<int>(height) - scaledLength(12));
        }
    }
    return true;
}

bool PlugKnobBase::mouseUp(int, int, int button, unsigned) {
    // Only lets go of the capture; captureLost does the closing, so a capture lost in another way
    // ends the drag just the same.
    if (button == kButtonLeft && dragging && parent) parent->captureMouse(nullptr);
    return true;
}

bool PlugKnobBase::doubleClick(int, int, int button, unsigned) {
    if (button == kButtonLeft) resetParam(*plugData, parameter);
    return true;
}

bool PlugKnobBase::mouseWheel(int, int, float notches, unsigned modifiers) {
    // One notch is 0.05, or 0.005 in fine mode.
    const float step = notches / (fineMode(modifiers) ? 200.0f : 20.0f);
    if (dragging) {
        // The drag's edit is already open, and changing dragValue lets the next move go on from
        // here.
        dragValue = clampValue(dragValue + step);
        plugData->setValue(parameter, dragValue);
    } else {
        const float v = clampValue(plugData->getValue(parameter, nullptr) + step);
        plugData->setEditing(parameter, true);
        plugData->setValue(parameter, v);
        plugData->setEditing(parameter, false);
    }
    return true;
}

void PlugKnobBase::mouseLeave() {
    if (!hover) return;
    hover = false;
    redraw();
}

void PlugKnobBase::captureLost() {
    // Keeps a loss without a drag from closing an edit that was not opened.
    if (!dragging) return;
    plugData->setEditing(parameter, false);
    dragging = false;
    redraw();
}

void PlugKnobBase::menuCommand(int id) { paramMenuCommand(*this, *plugData, parameter, id); }

}  // namespace Zarvex

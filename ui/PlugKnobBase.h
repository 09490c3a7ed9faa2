// Zarvex::PlugKnobBase: what a rotary parameter control does with the
// pointer: vertical drags (400 pixels at 100 % for the whole range, ten times finer
// with Shift or Control), wheel steps, reset by double click or menu, the
// middle of the range by a right click during a drag, the context menu with
// MIDI learn, and the host's begin/end edit around every change. New values
// are shown when the frame's poll delivers them. Window thread only.
#pragma once

#include "ui/Control.h"

namespace Zarvex {

class IPlugData;
class PlugFrame;

// Context-menu item ids of knobs and switches.
enum ParamMenuItem : int { kResetItem = 0, kLearnItem = 1, kUnlearnItem = 2 };

// v within 0..1; below 0 and NaN become 0.
float clampValue(float v);

// Adds the reset and MIDI items for parameter to a new menu of owner's and
// shows it at (x, y) relative to owner.
void showParamMenu(Control& owner, IPlugData& data, unsigned parameter, int x, int y);

// Cancels learning when armed for parameter, then sets its default inside an edit.
void resetParam(IPlugData& data, unsigned parameter);

// The knob and switch answer to their context menu's commands.
void paramMenuCommand(Control& owner, IPlugData& data, unsigned parameter, int id);

class PlugKnobBase : public Control {
public:
    // A child of frame, using the frame's plug-in access.
    PlugKnobBase(PlugFrame* frame, int x, int y, unsigned width, unsigned height, const char* caption,
                 unsigned parameter);
    // Ends an edit still open, so the host never keeps an unmatched begin edit.
    ~PlugKnobBase() override;

    bool mouseMove(int x, int y, unsigned modifiers) override;
    bool mouseDown(int x, int y, int button, unsigned modifiers) override;
    bool mouseUp(int x, int y, int button, unsigned modifiers) override;
    bool doubleClick(int x, int y, int button, unsigned modifiers) override;
    bool mouseWheel(int x, int y, float notches, unsigned modifiers) override;
    void mouseLeave() override;
    void captureLost() override;
    void menuCommand(int id) override;
    void draw(DXBlit::Context& context) override = 0;

    IPlugData* plugData;
    const char* caption;
    unsigned parameter;
    bool hover = false;
    bool dragging = false;
    int dragY = 0;           // control-local pointer y at the last drag step
    float dragValue = 0.0f;  // within 0..1
};

}  // namespace Zarvex

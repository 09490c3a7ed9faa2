// Zarvex::Control: one rectangle of the editor's retained control tree.
// Pointer events come down from the root with coordinates relative to the
// receiving control; requests only the root can carry out go up through the
// parents. Window thread only.
#pragma once

#include "render/NoCopy.h"
#include "render/Scene.h"
#include "ui/EditorScale.h"

namespace Zarvex {

class Container;

// Pointer-event modifier bits.
enum Modifiers : unsigned { kModShift = 1, kModControl = 2 };

// Pointer-event button numbers.
enum MouseButton : int { kButtonLeft = 1, kButtonRight = 2 };

class Control : public NoCopy, public DXBlit::Scene {
public:
    // Appends the new control to parent's children (parent owns it from then on); null makes a root.
    Control(Container* parent, int x, int y, unsigned width, unsigned height);
    ~Control() override;

    // An OK/Cancel question, answered by the root; true for OK.
    virtual bool confirm(const char* text, const char* caption);
    // Asks the root to repaint the whole window; ignored while not visible.
    virtual void redraw();
    // Frees what was made on the rendering device; the next paint makes it again.
    virtual void releaseGraphics();
    // x, y inside the rectangle: is the point part of the control?
    virtual bool hitTest(int x, int y);
    // Pointer events; true when handled. button: MouseButton; modifiers: Modifiers bits.
    virtual bool mouseMove(int x, int y, unsigned modifiers);
    virtual bool mouseDown(int x, int y, int button, unsigned modifiers);
    virtual bool mouseUp(int x, int y, int button, unsigned modifiers);
    // Unless overridden, a second press.
    virtual bool doubleClick(int x, int y, int button, unsigned modifiers);
    // notches: +1.0 per detent away from the user.
    virtual bool mouseWheel(int x, int y, float notches, unsigned modifiers);
    virtual void mouseLeave();
    virtual void captureLost();
    // The item id chosen in a menu this control showed.
    virtual void menuCommand(int id);
    // The size the tree is laid out and drawn at, answered by the editor's
    // frame; 100 % outside a frame.
    virtual EditorScale editorScale() const;
    // A designed length at editorScale().
    int scaledLength(int designed) const { return scaled(designed, editorScale()); }

    void draw(DXBlit::Context& context) override;

    Container* parent;
    int x, y;  // relative to the parent's top-left corner
    unsigned width, height;
    bool enabled = true;
    bool visible = true;
};

// Window client coordinates of a control's top-left corner; 0 for a null control.
int absoluteX(const Control* control);
int absoluteY(const Control* control);

}  // namespace Zarvex

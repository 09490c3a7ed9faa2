// Zarvex::Container: a control that owns child controls, routes pointer
// events to the child under the pointer and passes the root's requests up.
// Window thread only.
#pragma once

#include <vector>

#include "ui/Control.h"

namespace Zarvex {

class Menu;

class Container : public Control {
public:
    Container(Container* parent, int x, int y, unsigned width, unsigned height);
    // Destroys the children, last created first.
    ~Container() override;


    void releaseGraphics() override;
    // True when a child takes the point.
    bool hitTest(int x, int y) override;
    bool mouseMove(int x, int y, unsigned modifiers) override;
    bool mouseDown(int x, int y, int button, unsigned modifiers) override;
    bool mouseUp(int x, int y, int button, unsigned modifiers) override;
    bool doubleClick(int x, int y, int button, unsigned modifiers) override;
    bool mouseWheel(int x, int y, float notches, unsigned modifiers) override;
    // Tells the hovered chain it was left and clears it.
    void mouseLeave() override;
    // Children in creation order, so later ones paint over earlier ones.
    void draw(DXBlit::Context& context) override;

    // Requests carried out by the root; a container passes them to its parent.
    // Null releases the capture.
    virtual void captureMouse(Control* control);
    virtual bool hasMouseCapture(Control* control);
    // A new popup menu whose command goes to owner; the caller deletes it after show.
    virtual Menu* createMenu(Control* owner);
    // True while the menu shown last for control is open.
    virtual bool isMenuTarget(Control* control);

    // The first enabled, visible child whose rectangle and hitTest take (x, y), or null.
    Control* childAt(int x, int y) const;

    std::vector<Control*> children;  // owned, in creation order
    Control* hovered = nullptr;      // the child the last routed event went to

private:
    // Hover bookkeeping shared by every pointer event; returns the new target.
    Control* route(int x, int y);

protected:
    // A container whose children reach it through an interface of a derived
    // class calls this first in its own destructor, while that part is whole.
    void deleteChildren();
};

}  // namespace Zarvex

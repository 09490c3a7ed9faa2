#include "ui/Control.h"

#include "ui/Container.h"

namespace Zarvex {

Control::Control(Container* parent, int x, int y, unsigned width, unsigned height)
    : parent(parent), x(x), y(y), width(width), height(height) {
    if (parent) parent->children.push_back(this);
}

Control::~Control() = default;

// A control outside any tree has nobody to ask: it gets the cautious answer.
bool Control::confirm(const char* text, const char* caption) { return parent && parent->confirm(text, caption); }

void Control::redraw() {
    if (visible && parent) parent->redraw();
}

void Control::releaseGraphics() {}
bool Control::hitTest(int, int) { return true; }
bool Control::mouseMove(int, int, unsigned) { return true; }
bool Control::mouseDown(int, int, int, unsigned) { return true; }
bool Control::mouseUp(int, int, int, unsigned) { return true; }
bool Control::doubleClick(int x, int y, int button, unsigned modifiers) { return mouseDown(x, y, button, modifiers); }
bool Control::mouseWheel(int, int, float, unsigned) { return true; }
void Control::mouseLeave() {}
void Control::captureLost() {}
void Control::menuCommand(int) {}
void Control::draw(DXBlit::Context&) {}

EditorScale Control::editorScale() const {
    return parent ? static_cast<const Control*>(parent)->editorScale() : EditorScale::Percent100;
}

int absoluteX(const Control* control) {
    int sum = 0;
    for (const Control* c = control; c; c = c->parent) sum += c->x;
    return sum;
}

int absoluteY(const Control* control) {
    int sum = 0;
    for (const Control* c = control; c; c = c->parent) sum += c->y;
    return sum;
}

}  // namespace Zarvex

#include "ui/Container.h"

namespace Zarvex {

Container::Container(Container* parent, int x, int y, unsigned width, unsigned height)
    : Control(parent, x, y, width, height) {}

Container::~Container() { deleteChildren(); }

void Container::deleteChildren() {
    // Reverse creation order: later children may refer to earlier ones.
    while (!children.empty()) {
        delete children.back();
        children.pop_back();
    }
}

Control* Container::childAt(int x, int y) const {
    for (Control* child : children) {
        // Unsigned differences put points left of or above the child out of range.
        const unsigned dx = static_cast<unsigned>(x - child->x);
        const unsigned dy = static_cast<unsigned>(y - child->y);
        if (child->enabled && child->visible && dx < child->width && dy < child->height &&
            child->hitTest(static_cast<int>(dx), static_cast<int>(dy)))
            return child;
    }
    return nullptr;
}

Control* Container::route(int x, int y) {
    Control* target = childAt(x, y);
    // The child losing the hover hears of it before anyone gets the event.
    if (hovered && hovered != target) hovered->mouseLeave();
    hovered = target;
    return target;
}

bool Container::hitTest(int x, int y) { return childAt(x, y) != nullptr; }

bool Container::mouseMove(int x, int y, unsigned modifiers) {
    Control* t = route(x, y);
    return t && t->mouseMove(x - t->x, y - t->y, modifiers);
}

bool Container::mouseDown(int x, int y, int button, unsigned modifiers) {
    Control* t = route(x, y);
    return t && t->mouseDown(x - t->x, y - t->y, button, modifiers);
}

bool Container::mouseUp(int x, int y, int button, unsigned modifiers) {
    Control* t = route(x, y);
    return t && t->mouseUp(x - t->x, y - t->y, button, modifiers);
}

bool Container::doubleClick(int x, int y, int button, unsigned modifiers) {
    Control* t = route(x, y);
    return t && t->doubleClick(x - t->x, y - t->y, button, modifiers);
}

bool Container::mouseWheel(int x, int y, float notches, unsigned modifiers) {
    Control* t = route(x, y);
    return t && t->mouseWheel(x - t->x, y - t->y, notches, modifiers);
}

void Container::mouseLeave() {
    if (!hovered) return;
    Control* left = hovered;
    hovered = nullptr;
    left->mouseLeave();
}

void Container::releaseGraphics() {
    for (Control* child : children) child->releaseGraphics();
}

void Container::draw(DXBlit::Context& context) {
    for (Control* child : children) child->draw(context);
}

void Container::captureMouse(Control* control) {
    if (parent) parent->captureMouse(control);
}

bool Container::hasMouseCapture(Control* control) { return parent && parent->hasMouseCapture(control); }

Menu* Container::createMenu(Control* owner) { return parent ? parent->createMenu(owner) : nullptr; }

bool Container::isMenuTarget(Control* control) { return parent && parent->isMenuTarget(control); }

}  // namespace Zarvex

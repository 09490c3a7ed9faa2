#include "ui/Winwrapper.h"

#include "platform/MessageBox.h"
#include "render/Exception.h"
#include "render/GLDevice.h"
#include "ui/WinMenu.h"

namespace Zarvex {

Winwrapper::Winwrapper(IFrameController* owner, unsigned width, unsigned height, Platform::NativeWindow parentWindow)
    : Container(nullptr, 0, 0, width, height), owner(owner) {
    createWindow(parentWindow);
}

Winwrapper::~Winwrapper() {
    const DeviceGuard guard;
    // Children first: their textures and fonts must go while the device lives.
    while (!children.empty()) {
        delete children.back();
        children.pop_back();
    }
    hovered = nullptr;
    captured = nullptr;
    menuTarget = nullptr;
    if (timerClient) stopTimer();
    timerClient = nullptr;
    if (device) {
        const DeviceGuard guard;
        device->release();
    }
    device = nullptr;
    destroyNative();
}

void Winwrapper::setTimerClient(ITimerController* client) {
    if (timerClient) stopTimer();
    timerClient = nullptr;
    // A window that could not be made has told the user already; a timer
    // message on top of it says nothing new.
    if (!client || !window()) return;
    if (startTimer())
        timerClient = client;
    else
        Platform::showMessageBox("Failed to create timer.", "Error!", Platform::kMbIconError);
}

void Winwrapper::destroyWindow() {
    // The owner hears it now, even where the system finishes the destruction
    // later (asked from inside the window's own event handling): it may open
    // another window at once, which must not be taken for this one.
    if (IFrameController* told = owner) {
        owner = nullptr;
        told->windowDestroyed();
    }
    if (window())
        destroyNativeWindow();  // the system's destruction ends in onDestroyed
    else
        onDestroyed();
}

void Winwrapper::callOwnerLater() {
    if (window()) postCall();
}

void Winwrapper::onCalledLater() {
    if (owner) owner->calledLater();
}

void Winwrapper::resize(unsigned newWidth, unsigned newHeight) {
    width = newWidth;
    height = newHeight;
    if (window()) resizeNative();
}

void Winwrapper::deleteTree() {
    const DeviceGuard guard;
    if (captured) captureMouse(nullptr);
    hovered = nullptr;
    menuTarget = nullptr;
    while (!children.empty()) {
        delete children.back();
        children.pop_back();
    }
}

bool Winwrapper::confirm(const char* text, const char* caption) {
    return Platform::showMessageBox(text, caption,
                                    Platform::kMbOkCancel | Platform::kMbIconQuestion | Platform::kMbTaskModal,
                                    window()) == Platform::kIdOk;
}

void Winwrapper::redraw() { invalidate(); }

void Winwrapper::releaseGraphics() {
    if (!device) return;
    const DeviceGuard guard;
    Container::releaseGraphics();
    device->release();
    device = nullptr;
}

void Winwrapper::captureMouse(Control* control) {
    if (captured && captured != control) {
        // Cleared first: what the control does on losing it may end up here again.
        Control* lost = captured;
        captured = nullptr;
        lost->captureLost();
    }
    captured = control;
    if (!control) {
        releaseSystemCapture();
        return;
    }
    setSystemCapture();
    // The captured control stands in for the whole hovered chain until the
    // capture ends; the first routed event afterwards tells it it was left.
    if (hovered && hovered != control) hovered->mouseLeave();
    hovered = control;
}

bool Winwrapper::hasMouseCapture(Control* control) { return captured == control && systemHasCapture(); }

Menu* Winwrapper::createMenu(Control* menuOwner) { return new WinMenu(this, menuOwner); }

bool Winwrapper::isMenuTarget(Control* control) { return menuOpen && menuTarget == control; }

int Winwrapper::trackMenu(WinMenu* menu, int x, int y) {
    closeMenu();
    menuTarget = menu->menuOwner();
    menuOpen = true;
    redraw();
    return showMenu(*menu, x, y);
}

void Winwrapper::onMenuClosed() {
    // The menu held the capture; its end is a capture change for the window,
    // even where the system tells only the menu's own window.
    if (menuOpen) onCaptureChanged();
    // The pointer may be anywhere now: the hover ends until it moves again.
    onLeave();
}

void Winwrapper::editorClosing() {
    if (captured) captureMouse(nullptr);
    closeMenu();
    releaseGraphics();
}

void Winwrapper::onPointer(Pointer kind, int x, int y, int button, unsigned modifiers) {
    Control* target = this;
    if (captured) {
        // Straight to the capturing control, even outside its rectangle.
        target = captured;
        x -= absoluteX(captured);
        y -= absoluteY(captured);
    }
    switch (kind) {
    case Pointer::Move: target->mouseMove(x, y, modifiers); break;
    case Pointer::Down: target->mouseDown(x, y, button, modifiers); break;
    case Pointer::Up: target->mouseUp(x, y, button, modifiers); break;
    case Pointer::DoubleClick: target->doubleClick(x, y, button, modifiers); break;
    }
}

void Winwrapper::onWheel(int x, int y, float notches, unsigned modifiers) {
    if (captured)
        captured->mouseWheel(x - absoluteX(captured), y - absoluteY(captured), notches, modifiers);
    else
        mouseWheel(x, y, notches, modifiers);
}

void Winwrapper::onLeave() { mouseLeave(); }

void Winwrapper::onCaptureChanged() {
    if (Control* lost = captured) {
        // Cleared first: the control may ask for the capture again from captureLost.
        captured = nullptr;
        lost->captureLost();
    }
    if (menuOpen) {
        menuOpen = false;
        redraw();
    }
}

void Winwrapper::onTimer() {
    if (timerClient) timerClient->tick();
}

void Winwrapper::onCommand(int id) {
    Control* target = menuTarget;
    menuTarget = nullptr;
    if (target) target->menuCommand(id);
}

void Winwrapper::onClose() {
    if (owner && owner->mayClose()) destroyNativeWindow();
}

void Winwrapper::onPaint() {
    const DeviceGuard guard;
    try {
        if (!device) {
            DXBlit::GLDeviceOptions options;
            options.display = deviceDisplay();
            device = DXBlit::createGLDevice(window(), options);
        }
        device->render(*this);
    } catch (const DXBlit::Exception&) {
        // This frame stays black; the next paint tries again, device included.
        fillBlack();
    }
}

void Winwrapper::onDestroyed() {
    if (owner) owner->windowDestroyed();
    delete this;
}

}  // namespace Zarvex

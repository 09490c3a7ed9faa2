// Zarvex::Winwrapper: the root of the control tree and the one native window
// of an open editor, a child of the host's window. It turns the window's
// events into control-tree events, carries out the requests that come up the
// tree (repaint, capture, menus, questions), runs the 10 ms timer and owns the
// rendering device it makes on the window at the first paint.
//
// The rules live here; Winwrapper_win32.cpp and Winwrapper_x11.cpp only
// decode native events into the handlers below. Every operation runs on the
// thread that created the wrapper.
#pragma once

#include "platform/NativeWindow.h"
#include "ui/Container.h"
#include "ui/IFrameController.h"
#include "ui/ITimerController.h"

namespace DXBlit {
class Device;
}

namespace Zarvex {

class Menu;
class WinMenu;

class Winwrapper : public Container {
public:
    // Creates the window inside parentWindow (0: a top-level window of its
    // own). On failure a message box says so and the wrapper has no window.
    Winwrapper(IFrameController* owner, unsigned width, unsigned height, Platform::NativeWindow parentWindow);
    // Only through the window's destruction (onDestroyed): children first,
    // then the timer, then the device.
    ~Winwrapper() override;

    // Replaces the client of the 10 ms timer; null stops it. A timer that
    // cannot start is reported in a message box and leaves no client.
    void setTimerClient(ITimerController* client);

    // Destroys the window now, which destroys this wrapper and its tree after
    // telling the owner (windowDestroyed). For an editor that must not outlive
    // its effect. The wrapper is gone when this returns.
    void destroyWindow();

    // Runs the window's due work on the calling thread: on Linux the queued X
    // events, the timer when due and a pending paint, so that an editor is
    // drawn even for a host that never calls effEditIdle; on Windows nothing,
    // since the host's message loop does it. May destroy the wrapper when
    // the host destroyed the window (the owner hears windowDestroyed first).
    // Does nothing when called from inside the wrapper's own event handling.
    void refresh();

    // Linux: polls and paints now, reading no input, for a host that changed
    // a parameter on the window's thread and never calls effEditIdle (its
    // last change of a burst must show, and nothing else would draw it).
    // Windows: nothing, the host's message loop paints.
    void showChanges();

    // The editor is closing: a drag in progress ends (its edit with it), an
    // open menu closes with nothing chosen, then the graphics are released.
    void editorClosing();

    // Calls the owner's calledLater once the handling of the current event
    // has unwound (a posted message), so the owner may rebuild the tree.
    void callOwnerLater();

    // Makes the window this size, for a tree rebuilt at another size.
    void resize(unsigned newWidth, unsigned newHeight);

    // Destroys the controls, keeping the window; for a rebuild after
    // editorClosing. Nothing stays captured, hovered or a menu target.
    void deleteTree();

    // The native window (HWND or X11 Window id), 0 when creation failed.
    Platform::NativeWindow window() const;

    // Requests from the tree.
    bool confirm(const char* text, const char* caption) override;
    // Invalidates the whole window; requests between two paints cost one frame.
    void redraw() override;
    // Releases the children's graphics and then the device; nothing without a device.
    void releaseGraphics() override;
    void captureMouse(Control* control) override;
    bool hasMouseCapture(Control* control) override;
    Menu* createMenu(Control* owner) override;
    bool isMenuTarget(Control* control) override;

    // Shows menu at window client point (x, y). Windows returns when it has
    // closed; Linux at once, the menu being served by the following pumps.
    // The chosen command, if any, reaches the menu's owner afterwards.
    int trackMenu(WinMenu* menu, int x, int y);

    // --- What the system halves call, one per native event. ---
    enum class Pointer { Move, Down, Up, DoubleClick };
    // Client coordinates; button 1 left, 2 right; modifiers Modifiers bits.
    void onPointer(Pointer kind, int x, int y, int button, unsigned modifiers);
    void onWheel(int x, int y, float notches, unsigned modifiers);
    void onLeave();
    void onCaptureChanged();
    void onTimer();
    void onCommand(int id);
    void onClose();
    // The menu closed, chosen or not.
    void onMenuClosed();
    // What callOwnerLater posted.
    void onCalledLater();
    // Paints one frame; a rendering failure fills the window black.
    void onPaint();
    // The window is going: tells the owner and deletes the wrapper.
    void onDestroyed();

    // The system half's state: Winwrapper_win32.cpp or Winwrapper_x11.cpp.
    struct Native;

    // For tests.
    Control* capturedControl() const { return captured; }
    DXBlit::Device* currentDevice() const { return device; }
    bool menuIsOpen() const { return menuOpen; }
    Control* currentMenuTarget() const { return menuTarget; }

private:
    IFrameController* owner;
    ITimerController* timerClient = nullptr;
    DXBlit::Device* device = nullptr;
    Control* captured = nullptr;
    Control* menuTarget = nullptr;
    bool menuOpen = false;

    friend struct WinwrapperEvents;
    // Around every use of the device: on Linux its requests must not end the
    // host when the window is already gone.
    class DeviceGuard {
    public:
        DeviceGuard();
        ~DeviceGuard();
        DeviceGuard(const DeviceGuard&) = delete;
        DeviceGuard& operator=(const DeviceGuard&) = delete;

    private:
        void* state;
    };
    Native* native = nullptr;
    void createWindow(Platform::NativeWindow parentWindow);
    void destroyNative() noexcept;  // frees what createWindow made, the window excepted
    void destroyNativeWindow();     // asks the system to destroy the window
    bool startTimer();
    void stopTimer();
    void invalidate();
    void postCall();      // ends in onCalledLater, from the event loop
    void resizeNative();  // to width x height
    void setSystemCapture();
    void releaseSystemCapture();
    bool systemHasCapture() const;
    void fillBlack();
    void* deviceDisplay() const;                // X11: the window's connection, for the device; Windows: null
    int showMenu(WinMenu& menu, int x, int y);  // ends in onMenuClosed, at once or later
    void closeMenu();                           // an open menu closes with nothing chosen
    void pumpEvents();
};

}  // namespace Zarvex

// Real windows and real input for every test that needs them (the rendering
// layer's, the editor's, the hardening tests' and the editor's end to end
// test): windows of the test's own, GL contexts of its own, pointer and keys
// sent through the system (XTest on Linux, SendInput under Windows), pixels
// read back from the screen, and a watcher for windows that a modal loop opens.
// WindowTestSupport_x11.cpp / WindowTestSupport_win32.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/NativeWindow.h"

namespace WindowTest {

// A shown top-level window without decoration at screen (x, y).
Platform::NativeWindow createParent(int x, int y, unsigned width, unsigned height);
void destroyParent(Platform::NativeWindow window);
// What a host does to its window when it accepts a plug-in's new size.
void resizeParent(Platform::NativeWindow window, unsigned width, unsigned height);
void hideParent(Platform::NativeWindow window);
void showParent(Platform::NativeWindow window);

// A parent window at (0, 0) for an editor, made on the calling thread and
// destroyed with this object.
class EditorParent {
public:
    EditorParent() : window(createParent(0, 0, 600, 150)) {}
    ~EditorParent() { destroyParent(window); }
    EditorParent(const EditorParent&) = delete;
    EditorParent& operator=(const EditorParent&) = delete;

    bool ok() const { return window != 0; }
    // What effEditOpen takes: the HWND or the X11 Window id.
    void* handle() const { return reinterpret_cast<void*>(window); }
    Platform::NativeWindow native() const { return window; }

private:
    Platform::NativeWindow window;
};

// A GL context of the test's own on the window (one that no device draws
// into), made current. Its handle compares with currentContext().
std::uintptr_t makeOwnContextCurrent(Platform::NativeWindow window);
// Makes no context current and deletes the test's context.
void deleteOwnContext(std::uintptr_t context);
// The calling thread's current GL context, 0 when none.
std::uintptr_t currentContext();

// Runs the test's side of the window system for about ms milliseconds,
// calling idle every few milliseconds (the host's effEditIdle); under
// Windows also dispatches this thread's messages, as a host's loop does.
void pump(int ms, const std::function<void()>& idle = {});
// Pumps until done() or timeoutMs; returns done().
bool pumpUntil(const std::function<bool()>& done, int timeoutMs, const std::function<void()>& idle = {});

// Screen position of a window's client area.
void clientOrigin(Platform::NativeWindow window, int& x, int& y);
// The window's parent (X11) or 0.
Platform::NativeWindow parentOf(Platform::NativeWindow window);
// The first child window of a window, 0 when none.
Platform::NativeWindow firstChild(Platform::NativeWindow window);
void clientSize(Platform::NativeWindow window, int& width, int& height);

// Real input, at screen coordinates. button: 1 left, 2 right.
void moveTo(int x, int y);
void button(int button, bool press);
void click(int button);
// Detents away from the user when positive.
void wheel(int detents);
// Keys by name: "Escape", "Return", "Down", "Up", "Shift", "Control", or one letter.
void key(const char* name, bool press);
void tap(const char* name);

// A key for a popup menu that owner's thread is tracking: X11 real key
// input (the menu has the keyboard); Windows a key message posted to the
// thread, which the system's menu loop reads.
void menuKey(Platform::NativeWindow owner, const char* name);

// 0x00RRGGBB of the screen at (x, y), as shown.
std::uint32_t screenPixel(int x, int y);
// 0x00RRGGBB of a GL window's client point as shown (under Wine read at the
// X level by brisolen-xgrab), or kUnreadable when it could not be read.
constexpr std::uint32_t kUnreadable = 0xFFFFFFFF;
std::uint32_t windowPixel(Platform::NativeWindow window, int x, int y);
// Whether the black fill of a failed paint shows in what windowPixel reads.
// Not under Wine: its GDI fill lands beneath the X window of the GL surface.
bool blackFillShowsOnGlWindows();

// Takes the mouse capture away from the window's thread as the system or
// another window would (X11: the host hides the parent; Windows: the parent
// takes the capture).
void takeCaptureAway(Platform::NativeWindow parent);

// Another thread's view: waits until a shown window whose title (X11) or
// class name (Windows, e.g. "#32768" for a menu) is name exists; its screen
// rectangle. false after timeoutMs.
struct Found {
    Platform::NativeWindow window = 0;
    int x = 0, y = 0, width = 0, height = 0;
};
bool waitForWindow(const char* name, int timeoutMs, Found& found);
// What waitForWindow knows an open popup menu of the editor by.
extern const char* const kMenuWindowName;

// Answers the modal message box that found shows: OK (or Yes) or the other button.
void answerMessageBox(const Found& found, bool ok);
// What waitForWindow knows the plug-in's message box by, for its caption.
std::string messageBoxName(const std::string& caption);

// The per-user defaults file of the product, where the plug-in saves it.
std::string userDefaultsFile(const std::string& product);
// The editor's settings file beside it.
std::string userSettingsFile(const std::string& product);

// Collects the debugger output of the process (Linux: stderr) while it lives.
class DebugOutputCapture {
public:
    DebugOutputCapture();
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;
    std::string text();  // what arrived so far

private:
    void* state;
};

// The system's grab or focus is free again (X11: no pointer grab of ours).
void settle();

}  // namespace WindowTest

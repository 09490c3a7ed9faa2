// A top-level window of the test's own for the editor to open in, made and
// used on the calling thread (EditorParent_x11.cpp / EditorParent_win32.cpp).
#pragma once

class EditorParent {
public:
    EditorParent();
    ~EditorParent();
    EditorParent(const EditorParent&) = delete;
    EditorParent& operator=(const EditorParent&) = delete;

    // False without a display.
    bool ok() const { return native != nullptr; }
    // What effEditOpen takes: the HWND or the X11 Window id.
    void* handle() const;
    // Delivers the thread's pending window messages (Windows); the editor's
    // idle does this on X11.
    void pump();

private:
    struct Native;
    Native* native = nullptr;
};

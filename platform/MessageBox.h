// Modal message boxes, with or without an owner window. Styles and answers use the
// Win32 numbers on every system.
#pragma once

#include <cstdint>

#include "platform/NativeWindow.h"

namespace Platform {

enum MessageBoxStyle : std::uint32_t {
    kMbOk = 0x0,
    kMbOkCancel = 0x1,
    kMbYesNo = 0x4,
    kMbIconError = 0x10,
    kMbIconQuestion = 0x20,
    kMbIconWarning = 0x30,
    kMbTaskModal = 0x2000,
};

enum MessageBoxAnswer : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

// Shows the box and waits for the user's answer. Blocks the calling thread.
// owner: a window of the editor the box belongs to, 0 for none.
int showMessageBox(const char* text, const char* caption, std::uint32_t style, NativeWindow owner = 0);

// Replaces the system's box, for tests; null restores it.
using MessageBoxHook = int (*)(void* context, const char* text, const char* caption, std::uint32_t style);
void setMessageBoxHook(MessageBoxHook hook, void* context);

// The system's own box (MessageBox_win32.cpp / MessageBox_linux.cpp).
int showSystemMessageBox(const char* text, const char* caption, std::uint32_t style, NativeWindow owner = 0);

// Linux: the editor layer's own dialog, transient for owner's top-level
// window when there is one. It answers false when it cannot show one (no
// display), and the text then goes to stderr.
using MessageBoxProvider = bool (*)(const char* text, const char* caption, std::uint32_t style, NativeWindow owner,
                                    int* answer);
void setSystemMessageBoxProvider(MessageBoxProvider provider);

}  // namespace Platform

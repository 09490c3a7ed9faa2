// Modal message boxes without an owner window. Styles and answers use the
// Win32 numbers on every system.
#pragma once

#include <cstdint>

namespace Platform {

enum MessageBoxStyle : std::uint32_t {
    kMbOk = 0x0,
    kMbYesNo = 0x4,
    kMbIconError = 0x10,
    kMbIconQuestion = 0x20,
    kMbTaskModal = 0x2000,
};

enum MessageBoxAnswer : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

// Shows the box and waits for the user's answer. Blocks the calling thread.
int showMessageBox(const char* text, const char* caption, std::uint32_t style);

// Replaces the system's box, for tests; null restores it.
using MessageBoxHook = int (*)(void* context, const char* text, const char* caption, std::uint32_t style);
void setMessageBoxHook(MessageBoxHook hook, void* context);

// The system's own box (MessageBox_win32.cpp / MessageBox_linux.cpp).
int showSystemMessageBox(const char* text, const char* caption, std::uint32_t style);

}  // namespace Platform

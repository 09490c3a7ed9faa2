/*
 * Hands the style and answer through unchanged, since the portable values are Win32's own numbers.
 */
#include <windows.h>

#include "platform/MessageBox.h"

int Platform::showSystemMessageBox(const char* text, const char* caption, std::uint32_t style, NativeWindow owner) {
    return MessageBoxA(reinterpret_cast<HWND>(owner), text, caption, style);
}

// Windows shows its own box.
void Platform::setSystemMessageBoxProvider(MessageBoxProvider) {}

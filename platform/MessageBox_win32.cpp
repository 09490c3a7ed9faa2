#include <windows.h>

#include "platform/MessageBox.h"

int Platform::showSystemMessageBox(const char* text, const char* caption, std::uint32_t style) {
    return MessageBoxA(nullptr, text, caption, style);
}

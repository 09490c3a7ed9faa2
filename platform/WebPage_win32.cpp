#include "platform/WebPage.h"

#include <windows.h>
#include <shellapi.h>

bool Platform::openSystemWebPage(const char* address) {
    // ShellExecute reports success with a value above 32.
    const HINSTANCE result = ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWDEFAULT);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

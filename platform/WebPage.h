// Opens a web address in the user's browser without waiting for it.
#pragma once

namespace Platform {

// true when the browser could be started; never blocks on the browser.
bool openWebPage(const char* address);

// Replaces the system's way, for tests; null restores it.
using WebPageHook = bool (*)(void* context, const char* address);
void setWebPageHook(WebPageHook hook, void* context);

// The system's own way (WebPage_win32.cpp / WebPage_linux.cpp).
bool openSystemWebPage(const char* address);

}  // namespace Platform

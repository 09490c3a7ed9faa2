/*
 * Opens addresses through the installed hook, or the system's way without one.
 */
#include "platform/WebPage.h"

#include <atomic>

namespace {
std::atomic<Platform::WebPageHook> hook{nullptr};
std::atomic<void*> hookContext{nullptr};
}  // namespace

void Platform::setWebPageHook(WebPageHook newHook, void* context) {
    // Stored before the hook, so that a caller who loads the new hook finds its context ready.
    hookContext.store(context);
    hook.store(newHook);
}

bool Platform::openWebPage(const char* address) {
    if (!address) return false;
    if (WebPageHook h = hook.load()) return h(hookContext.load(), address);
    return openSystemWebPage(address);
}

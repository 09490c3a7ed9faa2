/*
 * Sends each box to the installed hook, or to the system's box when there is none.
 */
#include "platform/MessageBox.h"

#include <atomic>

namespace {
std::atomic<Platform::MessageBoxHook> hook{nullptr};
std::atomic<void*> hookContext{nullptr};
}  // namespace

void Platform::setMessageBoxHook(MessageBoxHook newHook, void* context) {
    // Stored before the hook, which showMessageBox loads first, so a new hook does not get an
    // older context.
    hookContext.store(context);
    hook.store(newHook);
}

int Platform::showMessageBox(const char* text, const char* caption, std::uint32_t style, NativeWindow owner) {
    if (MessageBoxHook h = hook.load()) return h(hookContext.load(), text, caption, style);
    return showSystemMessageBox(text, caption, style, owner);
}

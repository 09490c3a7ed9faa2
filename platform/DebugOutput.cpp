/*
 * Sends debug text to the installed hook, or to the system's output while none is set.
 */
#include "platform/DebugOutput.h"

#include <atomic>

namespace {
std::atomic<Platform::DebugOutputHook> hook{nullptr};
std::atomic<void*> hookContext{nullptr};
}  // namespace

void Platform::setDebugOutputHook(DebugOutputHook newHook, void* context) {
    // Stored first, so whoever loads the new hook finds its context in place.
    hookContext.store(context);
    hook.store(newHook);
}

void Platform::debugOutput(const char* text) {
    if (DebugOutputHook h = hook.load()) return h(hookContext.load(), text);
    systemDebugOutput(text);
}

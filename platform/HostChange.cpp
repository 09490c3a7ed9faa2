/*
 * Holds one hook in an atomic and calls it directly on the reporting thread.
 */
#include "platform/HostChange.h"

#include <atomic>

namespace {
std::atomic<Platform::HostChangeHook> hook{nullptr};
}

void Platform::setHostChangeHook(HostChangeHook h) { hook.store(h); }

void Platform::hostChanged() noexcept {
    if (const HostChangeHook h = hook.load(std::memory_order_relaxed)) h();
}

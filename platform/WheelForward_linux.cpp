/*
 * Passes wheel turns to the installed forwarder, loading it once so the check and call agree.
 */
#include <atomic>

#include "platform/WheelForward.h"

namespace {
std::atomic<Platform::WheelForwarder> forwarder{nullptr};
}

bool Platform::forwardMouseWheel(float distance) {
    const WheelForwarder f = forwarder.load();
    return f && f(distance);
}

void Platform::setWheelForwarder(WheelForwarder f) { forwarder.store(f); }

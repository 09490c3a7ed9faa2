// Mouse-wheel turns that a host reports through its vendor-specific request,
// handed to the plug-in's window under the pointer.
#pragma once

namespace Platform {

// distance: +1.0 per notch up. true when a window of this module took it.
bool forwardMouseWheel(float distance);

// Linux: the editor installs the finder of its windows; none means no window of ours.
using WheelForwarder = bool (*)(float distance);
void setWheelForwarder(WheelForwarder forwarder);

}  // namespace Platform

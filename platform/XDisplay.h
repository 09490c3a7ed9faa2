// Connections to the X display that cannot hang the host: a server that
// accepts a connection and never answers must cost a bounded wait, not the
// host's UI thread. Linux only; the Xlib types stay opaque here.
#pragma once

struct _XDisplay;

namespace Platform {

// Long enough for a display forwarded over a slow network, short enough that
// a host scanning plug-ins goes on.
constexpr int kDisplayTimeoutMs = 2000;

// XOpenDisplay(name) (null: $DISPLAY), but only once a connection of our own
// to the same server was accepted and the server answered its connection
// setup, both within timeoutMs. Null when there is no display, or the server
// refuses, is silent or too slow; the caller then takes its path without one.
_XDisplay* openDisplayBounded(const char* name = nullptr, int timeoutMs = kDisplayTimeoutMs);

}  // namespace Platform

// Lines for a developer watching the process: the debugger output on Windows
// (OutputDebugStringA), stderr on Linux. Not for users.
#pragma once

namespace Platform {

// Writes the text as it is (callers end their lines themselves).
void debugOutput(const char* text);

// Replaces the system's output, for tests; null restores it.
using DebugOutputHook = void (*)(void* context, const char* text);
void setDebugOutputHook(DebugOutputHook hook, void* context);

// The system's own output (DebugOutput_win32.cpp / DebugOutput_linux.cpp).
void systemDebugOutput(const char* text);

}  // namespace Platform

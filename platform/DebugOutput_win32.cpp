/*
 * Hands debug text to the Windows debugger output as it is.
 */
#include <windows.h>

#include "platform/DebugOutput.h"

void Platform::systemDebugOutput(const char* text) { OutputDebugStringA(text); }

/*
 * Writes debug text to stderr and flushes it at once.
 */
#include <cstdio>

#include "platform/DebugOutput.h"

void Platform::systemDebugOutput(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

/*
 * Turns a failed check's line number into debugger text, cut to 128 bytes if longer, before
 * checkFailed throws.
 */
#include "render/Exception.h"

#include <cstdio>

#include "platform/DebugOutput.h"

void DXBlit::reportFailedCheck(int line) noexcept {
    char text[128];
    std::snprintf(text, sizeof text, "Norvekraft GL: check failed at line %d (please report this bug).\r\n", line);
    Platform::debugOutput(text);
}

void DXBlit::checkFailed(int line) {
    reportFailedCheck(line);
    throw Exception();
}

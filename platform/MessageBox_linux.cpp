#include <cstdio>

#include "platform/MessageBox.h"

// Without a window of our own to show it in, the text goes to stderr and a
// question takes its cautious answer.
int Platform::showSystemMessageBox(const char* text, const char* caption, std::uint32_t style) {
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    return (style & 0xF) == kMbYesNo ? kIdNo : kIdOk;
}

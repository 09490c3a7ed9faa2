#include <atomic>
#include <cstdio>

#include "platform/MessageBox.h"

namespace {
std::atomic<Platform::MessageBoxProvider> provider{nullptr};
}

void Platform::setSystemMessageBoxProvider(MessageBoxProvider p) { provider.store(p); }

// The editor layer's dialog when a display can be opened; otherwise the text
// goes to stderr and a question takes its cautious answer.
int Platform::showSystemMessageBox(const char* text, const char* caption, std::uint32_t style, NativeWindow owner) {
    int answer = 0;
    if (const MessageBoxProvider p = provider.load(); p && p(text, caption, style, owner, &answer)) return answer;
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    switch (style & 0xF) {
    case kMbYesNo: return kIdNo;
    case kMbOkCancel: return kIdCancel;
    default: return kIdOk;
    }
}

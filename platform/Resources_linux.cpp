/*
 * Searches the embedded table in order: the first entry matching both strings exactly wins, and a
 * null type marks the end.
 */
#include <cstring>

#include "platform/EmbeddedResources.h"
#include "platform/Resources.h"

bool Platform::findResource(const char* type, const char* name, Resource& out) {
    for (const EmbeddedResource* r = kEmbeddedResources; r->type; ++r) {
        if (std::strcmp(r->type, type) == 0 && std::strcmp(r->name, name) == 0) {
            out.data = r->begin;
            out.size = static_cast<std::size_t>(r->end - r->begin);
            return true;
        }
    }
    return false;
}

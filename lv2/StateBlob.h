// Checks a saved bank or program chunk before the plug-in reads it: the
// plug-in's reader applies records until it meets damage and asks the user
// about another product's chunk, while a restored state must load whole or
// not at all, and silently.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Lv2 {

// True when every record is whole and known, the version is one the reader
// takes, and the product record (if any) names productName.
bool isLoadableChunk(const void* data, std::size_t size, const char* productName);

}  // namespace Lv2

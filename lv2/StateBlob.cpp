/*
 * Walks a chunk's header and tagged records without applying anything, and refuses it at the first
 * misfit; a header with no records passes.
 */
#include "lv2/StateBlob.h"

#include <cstring>

#include "core/Chunk.h"

namespace Lv2 {

bool isLoadableChunk(const void* data, std::size_t size, const char* productName) {
    using namespace PlugCore;
    const auto* b = static_cast<const std::uint8_t*>(data);
    if (!b || size < std::size_t(kChunkHeaderSize)) return false;
    // Least significant byte first, whatever the host's byte order.
    const std::uint32_t magic = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                std::uint32_t(b[3]) << 24;
    const auto version = static_cast<std::int16_t>(std::uint16_t(b[4] | b[5] << 8));
    if (magic != kChunkMagic || version > kChunkVersion || b[6] != 0 || b[7] != 0) return false;
    for (std::size_t pos = kChunkHeaderSize; pos < size;) {
        const std::uint8_t tag = b[pos];
        // The tag is checked first since it indexes kRecordPayload; pos is below size, so the
        // subtraction cannot wrap.
        if (tag >= kTagCount || size - pos - 1 < std::size_t(kRecordPayload[tag])) return false;
        if (tag == kTagProduct &&
            std::strncmp(reinterpret_cast<const char*>(b + pos + 1), productName, kProductFieldSize) != 0)
            return false;
        // One tag byte plus its payload.
        pos += 1 + std::size_t(kRecordPayload[tag]);
    }
    return true;
}

}  // namespace Lv2

// The state chunk: an 8-byte header and a flat run of tagged records that the
// reader executes in order. Little-endian throughout.
#pragma once

#include <cstdint>
#include <vector>

namespace PlugCore {

constexpr std::uint32_t kChunkMagic = 0x288C3D75;
constexpr std::int16_t kChunkVersion = 5;
constexpr int kChunkHeaderSize = 8;
constexpr int kProductFieldSize = 31;

enum ChunkTag : std::uint8_t {
    kTagValue = 0,           // index u8, value u16
    kTagBinding = 1,         // index u8, key i16
    kTagProgram = 2,         // number u8, name[24]
    kTagCurrentProgram = 3,  // number u8
    kTagProduct = 4,         // name[31]
};

// Bytes each record needs behind its tag, by tag.
constexpr int kRecordPayload[] = {3, 3, 25, 1, kProductFieldSize};
constexpr int kTagCount = 5;

// Values 0..1 are stored as value * 64000 in single precision, truncated.
std::uint16_t encodeChunkValue(float value);
float decodeChunkValue(std::uint16_t stored);

// Appends records to out; the constructor writes the header.
class ChunkWriter {
public:
    explicit ChunkWriter(std::vector<std::uint8_t>& out);
    void product(const char* name);
    void value(std::uint8_t index, std::uint16_t stored);
    void binding(std::uint8_t index, std::int16_t key);
    void program(std::uint8_t number, const char (&name)[24]);
    void currentProgram(std::uint8_t number);

private:
    void u8(std::uint8_t v) { out.push_back(v); }
    void u16(std::uint16_t v);
    std::vector<std::uint8_t>& out;
};

}  // namespace PlugCore

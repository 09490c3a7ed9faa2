/*
 * Turns parameter values into 16-bit steps and back, and appends the little-endian header and
 * tagged records of a state chunk to the caller's vector. The writer keeps only a reference, so
 * that vector must outlive it.
 */
#include "core/Chunk.h"

#include <cstring>

namespace PlugCore {

std::uint16_t encodeChunkValue(float value) {
    // Values are kept within 0..1, so the product fits; guard anyway.
    const float scaled = value * 64000.0f;
    // Written as a negated comparison so that NaN also gives 0.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 65535.0f) return 65535;
    // 0.5 is stored as 32000 and 1.0 as 64000; decoding multiplies by 1/64000.
    return static_cast<std::uint16_t>(scaled);
}

float decodeChunkValue(std::uint16_t stored) { return static_cast<float>(stored) * 1.5625e-5f; }

ChunkWriter::ChunkWriter(std::vector<std::uint8_t>& out) : out(out) {
    for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(kChunkMagic >> (8 * i)));
    u16(static_cast<std::uint16_t>(kChunkVersion));
    u16(0);
}

void ChunkWriter::u16(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v));
    u8(static_cast<std::uint8_t>(v >> 8));
}

void ChunkWriter::product(const char* name) {
    u8(kTagProduct);
    char field[kProductFieldSize] = {};
    // No terminator when the name fills the field.
    const std::size_t length = std::strlen(name);
    // Shorter names stay zero-padded to 31 bytes, which keeps the record at its fixed length.
    std::memcpy(field, name, length < sizeof field ? length : sizeof field);
    out.insert(out.end(), field, field + sizeof field);
}

void ChunkWriter::value(std::uint8_t index, std::uint16_t stored) {
    u8(kTagValue);
    u8(index);
    u16(stored);
}

void ChunkWriter::binding(std::uint8_t index, std::int16_t key) {
    u8(kTagBinding);
    u8(index);
    u16(static_cast<std::uint16_t>(key));
}

void ChunkWriter::program(std::uint8_t number, const char (&name)[24]) {
    u8(kTagProgram);
    u8(number);
    out.insert(out.end(), name, name + 24);
}

void ChunkWriter::currentProgram(std::uint8_t number) {
    u8(kTagCurrentProgram);
    u8(number);
}

}  // namespace PlugCore

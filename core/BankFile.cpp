/*
 * Wraps a plug-in's opaque chunk in a big-endian bank or program preset file and takes it out
 * again. Both writers start with the same seven-word header, pad to a fixed offset, append the
 * chunk's length and the chunk, and fill in the total size last. The reader picks the chunk offset
 * from the form's magic and hands the bytes back uninterpreted.
 */
#include "core/BankFile.h"

#include <algorithm>

namespace PlugCore {

namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void putHeader(std::vector<std::uint8_t>& out, const PresetFileInfo& info, std::uint32_t magic) {
    put32(out, kFileMagic);
    put32(out, 0);  // byte size, patched when the length is known
    put32(out, magic);
    put32(out, info.version);
    put32(out, info.fxId);
    put32(out, info.fxVersion);
    put32(out, info.count);
}

// Overwrites bytes 4 to 7, so putHeader must have run on out first.
void patchByteSize(std::vector<std::uint8_t>& out, std::uint32_t byteSize) {
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(byteSize >> (24 - 8 * i));
}

}  // namespace

std::uint32_t readBigEndian32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::int32_t productUniqueId(const char* productName) {
    std::uint32_t hash = 5381;
    // Reading the bytes as unsigned gives the same hash whether char is signed or not, and the
    // unsigned arithmetic wraps on overflow. "A" gives 5381 * 33 + 65 = 177638.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(productName); *c; ++c) hash = hash * 33 + *c;
    return static_cast<std::int32_t>(hash);
}

std::vector<std::uint8_t> makeBankFile(const PresetFileInfo& info, const std::vector<std::uint8_t>& chunk,
                                       std::uint32_t byteSize) {
    std::vector<std::uint8_t> out;
    putHeader(out, info, kBankChunkMagic);
    put32(out, info.version >= 2 ? info.currentProgram : 0);
    // Header and program number fill 32 bytes; zeros up to 156 put the length word right before
    // kBankChunkOffset. A 100-byte chunk makes a 260-byte file with a default size field of 252.
    out.resize(156, 0);
    put32(out, static_cast<std::uint32_t>(chunk.size()));
    out.insert(out.end(), chunk.begin(), chunk.end());
    patchByteSize(out, byteSize ? byteSize : static_cast<std::uint32_t>(out.size() - 8));
    return out;
}

std::vector<std::uint8_t> makeProgramFile(const PresetFileInfo& info, const std::vector<std::uint8_t>& chunk) {
    std::vector<std::uint8_t> out;
    putHeader(out, info, kProgramChunkMagic);
    // The name field runs from 28 to 56; a longer name would push the length word out of place. A
    // name of 28 characters has no terminator.
    const std::size_t nameLength = std::min<std::size_t>(info.programName.size(), 28);
    out.insert(out.end(), info.programName.begin(), info.programName.begin() + static_cast<long>(nameLength));
    out.resize(56, 0);
    put32(out, static_cast<std::uint32_t>(chunk.size()));
    out.insert(out.end(), chunk.begin(), chunk.end());
    patchByteSize(out, static_cast<std::uint32_t>(out.size() - 8));
    return out;
}

bool readPresetFile(const std::uint8_t* data, std::size_t size, PresetFileInfo& info,
                    std::vector<std::uint8_t>& chunk, std::string& reason) {
    if (size < 28 || readBigEndian32(data) != kFileMagic) {
        reason = "not a preset file";
        return false;
    }
    // info is filled before the later checks, so a failed read can leave it changed; chunk is
    // assigned only on success.
    info.fxMagic = readBigEndian32(data + 8);
    info.version = readBigEndian32(data + 12);
    info.fxId = readBigEndian32(data + 16);
    info.fxVersion = readBigEndian32(data + 20);
    info.count = readBigEndian32(data + 24);
    std::uint64_t offset = 0;
    if (info.fxMagic == kBankChunkMagic) {
        offset = kBankChunkOffset;
        if (size >= 32) info.currentProgram = info.version >= 2 ? readBigEndian32(data + 28) : 0;
    } else if (info.fxMagic == kProgramChunkMagic) {
        offset = kProgramChunkOffset;
        if (size >= 56) {
            const char* name = reinterpret_cast<const char*>(data + 28);
            info.programName.assign(name, std::find(name, name + 28, '\0'));
        }
    } else {
        reason = "not a preset file in chunk form";
        return false;
    }
    if (size < offset) {
        reason = "truncated preset file";
        return false;
    }
    const std::uint64_t chunkSize = readBigEndian32(data + offset - 4);
    // The 64-bit sum cannot wrap, even for a length of 0xFFFFFFFF. Bytes behind the chunk are
    // ignored.
    if (offset + chunkSize > size) {
        reason = "truncated preset file";
        return false;
    }
    chunk.assign(data + offset, data + offset + chunkSize);
    return true;
}

}  // namespace PlugCore


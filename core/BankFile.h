// The preset files of the interface in their opaque-chunk form: a bank
// ("FBCh", which the factory bank resource also is) and a program ("FPCh").
// Big-endian headers around the plug-in's own chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace PlugCore {

constexpr std::uint32_t kFileMagic = 0x43636E4B;     // "CcnK"
constexpr std::uint32_t kBankChunkMagic = 0x46424368;  // "FBCh"
constexpr std::uint32_t kProgramChunkMagic = 0x46504368;  // "FPCh"
constexpr std::uint32_t kBankChunkOffset = 160;
constexpr std::uint32_t kProgramChunkOffset = 60;

struct PresetFileInfo {
    std::uint32_t fxMagic = 0;
    std::uint32_t version = 1;
    std::uint32_t fxId = 0;
    std::uint32_t fxVersion = 1;
    std::uint32_t count = 0;           // programs of a bank, parameters of a program
    std::uint32_t currentProgram = 0;  // banks of version 2
    std::string programName;           // programs only, at most 28 characters
};

// A bank file around chunk. byteSize is the header's size field; 0 writes the
// conventional length of the file minus 8.
std::vector<std::uint8_t> makeBankFile(const PresetFileInfo& info, const std::vector<std::uint8_t>& chunk,
                                       std::uint32_t byteSize = 0);
std::vector<std::uint8_t> makeProgramFile(const PresetFileInfo& info, const std::vector<std::uint8_t>& chunk);

// The chunk inside a preset file of either form; false with a reason when the
// file is not one or its sizes point beyond its end.
bool readPresetFile(const std::uint8_t* data, std::size_t size, PresetFileInfo& info,
                    std::vector<std::uint8_t>& chunk, std::string& reason);

std::uint32_t readBigEndian32(const std::uint8_t* p);

// The unique ID of an effect, which its bank files carry: the djb2 hash of its product name.
std::int32_t productUniqueId(const char* productName);

}  // namespace PlugCore

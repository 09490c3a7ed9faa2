// The factory bank linked into the plug-in and the per-user defaults file.
#include <cstdio>
#include <string>

#include "core/BankFile.h"
#include "core/Plug.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/UserFolder.h"

namespace PlugCore {

namespace {

constexpr const char* kMakerFolder = "Norvekraft";
constexpr std::size_t kDefaultsLimit = 0x100000;

std::string makerFolder(const std::string& userFolder) { return userFolder + Platform::kPathSeparator + kMakerFolder; }

std::string defaultsPath(const std::string& userFolder, const char* productName) {
    return makerFolder(userFolder) + Platform::kPathSeparator + productName + ".defaults";
}

// The line of a failed save's message that says what the user can do about it.
std::string whySaveFailed(const Platform::WriteResult& result) {
    switch (result.error) {
    case Platform::WriteError::readOnly: return "The folder or the file is read-only.";
    case Platform::WriteError::diskFull: return "The disk is full.";
    case Platform::WriteError::notAFolder: return "A part of the path is not a folder.";
    case Platform::WriteError::tooLarge: return "The file is larger than this program may write.";
    default: return "The system reported: " + result.systemText + ".";
    }
}

}  // namespace

void Plug::loadFactoryBank() {
    for (std::int32_t p = 0; p < cEffect.numPrograms; ++p) storeProgram(p);

    Platform::Resource bank;
    if (Platform::findResource("FXB", "FactoryBank", bank)) loadFactoryBankFile(bank.data, bank.size);
}

void Plug::loadFactoryBankFile(const std::uint8_t* data, std::size_t size) {
    const char* problem = nullptr;
    if (size < 4 || readBigEndian32(data) != kFileMagic) {
        problem = "Bad chunk magic in factory bank!";
    } else if (size < 12 || readBigEndian32(data + 8) != kBankChunkMagic) {
        problem = "Invalid chunk type in factory bank!";
    } else if (size < kBankChunkOffset || std::uint64_t(readBigEndian32(data + 4)) + 8 > size ||
               std::uint64_t(readBigEndian32(data + kBankChunkOffset - 4)) + kBankChunkOffset > size) {
        // Sums in 64 bits: a size field near 2^32 must not wrap past the check.
        problem = "Truncated or corrupt factory bank!";
    }
    if (problem) {
        Platform::showMessageBox(problem, productName, Platform::kMbTaskModal | Platform::kMbIconError);
        return;
    }
    const std::uint32_t chunkSize = readBigEndian32(data + kBankChunkOffset - 4);
    readChunk(data + kBankChunkOffset, static_cast<std::int32_t>(chunkSize));
}

void Plug::loadDefaults() {
    std::string folder;
    if (!Platform::userDataFolder(folder)) return;
    std::vector<std::uint8_t> bytes;
    if (Platform::readFile(defaultsPath(folder, productName), kDefaultsLimit, bytes) != Platform::ReadResult::ok)
        return;
    // A damaged file has shown the reader's message; what was applied still becomes the defaults.
    readChunk(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    takeValuesAsDefaults();
}

void Plug::saveDefaults() {
    std::vector<std::uint8_t> chunk;
    buildChunk(false, chunk);
    std::string folder;
    if (!Platform::userDataFolder(folder)) return;
    const std::string path = defaultsPath(folder, productName);
    // The per-user folder itself, and folders above it, may not exist yet.
    Platform::WriteResult result = Platform::createFolders(makerFolder(folder));
    if (result.ok()) result = Platform::replaceFile(path, chunk.data(), chunk.size());
    if (!result.ok()) {
        char text[1536];
        std::snprintf(text, sizeof text, "The defaults could not be saved to \"%s\".\n%s\nThe previous defaults are kept.",
                      path.c_str(), whySaveFailed(result).c_str());
        Platform::showMessageBox(text, productName, Platform::kMbTaskModal | Platform::kMbIconError);
        return;
    }
    takeValuesAsDefaults();
}

}  // namespace PlugCore

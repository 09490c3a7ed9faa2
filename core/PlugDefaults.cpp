// The factory bank linked into the plug-in and the per-user defaults file.
#include <cstdio>
#include <string>

#include "core/BankFile.h"
#include "core/Plug.h"
#include "core/UserFiles.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Resources.h"

namespace PlugCore {

namespace {

// One MiB, 1048576 bytes, is the limit handed to readFile for the defaults file.
constexpr std::size_t kDefaultsLimit = 0x100000;

}  // namespace

void Plug::loadFactoryBank() {
    // Storing comes before the lookup, so the programs have been stored even when no bank is found
    // or the bank is refused.
    for (std::int32_t p = 0; p < cEffect.numPrograms; ++p) storeProgram(p);

    Platform::Resource bank;
    if (Platform::findResource("FXB", "FactoryBank", bank)) loadFactoryBankFile(bank.data, bank.size);
}

// Checks the header before anything is applied. Each test looks at the length first, so no field
// is read beyond the data. The file's size field leaves out its first 8 bytes: a field of 992
// needs 1000 bytes. Extra bytes at the end are accepted.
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
    if (!makerFolder(folder)) return;
    std::vector<std::uint8_t> bytes;
    // A file that is missing, unreadable or over the limit ends the load silently, with values and
    // defaults unchanged.
    if (Platform::readFile(productFile(folder, productName, ".defaults"), kDefaultsLimit, bytes) !=
        Platform::ReadResult::ok)
        return;
    // A damaged file has shown the reader's message; what was applied still becomes the defaults.
    readChunk(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    takeValuesAsDefaults();
}

void Plug::saveDefaults() {
    std::vector<std::uint8_t> chunk;
    buildChunk(false, chunk);
    std::string folder;
    if (!makerFolder(folder)) return;
    const std::string path = productFile(folder, productName, ".defaults");
    const Platform::WriteResult result = writeProductFile(folder, path, chunk.data(), chunk.size());
    if (!result.ok()) {
        char text[1536];
        // The strings behind both c_str calls live until the statement ends; text too long for the
        // buffer is cut but still terminated.
        std::snprintf(text, sizeof text, "The defaults could not be saved to \"%s\".\n%s\nThe previous defaults are kept.",
                      path.c_str(), whyWriteFailed(result).c_str());
        Platform::showMessageBox(text, productName, Platform::kMbTaskModal | Platform::kMbIconError);
        return;
    }
    // Reached after a successful write only, so the defaults in memory do not run ahead of the
    // file.
    takeValuesAsDefaults();
}

}  // namespace PlugCore

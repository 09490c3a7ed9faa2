/*
 * Serialises the factory program table into one chunk and wraps it as a bank file. Each program's
 * eight values are written before the record that names the program. After the last program come
 * the current program number, its values and a binding of -1 for each parameter.
 */
#include "tools/FactoryBankBuilder.h"

#include <cstring>

#include "core/BankFile.h"
#include "core/Chunk.h"
#include "core/Plug.h"
#include "reverb/FactoryPrograms.h"

namespace {

constexpr const char* kProductName = "Brisolen Caverns";
constexpr int kParamCount = 8;
// The size field the bank has always carried; the loader accepts any value up
// to the resource length minus 8.
constexpr std::uint32_t kByteSizeField = 1086;

}  // namespace

std::vector<std::uint8_t> buildFactoryBankResource() {
    using namespace PlugCore;
    std::vector<std::uint8_t> chunk;
    ChunkWriter writer(chunk);
    writer.product(kProductName);
    for (int p = 0; p < kFactoryProgramCount; ++p) {
        for (int i = 0; i < kParamCount; ++i)
            writer.value(static_cast<std::uint8_t>(i), kFactoryPrograms[p].values[i]);
        // Zero-filled and copied one byte short, so an overlong name is cut but still terminated.
        char name[kProgramNameSize] = {};
        std::strncpy(name, kFactoryPrograms[p].name, kProgramNameSize - 1);
        writer.program(static_cast<std::uint8_t>(p), name);
    }
    // The current values repeat row 0 to agree with this number.
    writer.currentProgram(0);
    for (int i = 0; i < kParamCount; ++i) writer.value(static_cast<std::uint8_t>(i), kFactoryPrograms[0].values[i]);
    for (int i = 0; i < kParamCount; ++i) writer.binding(static_cast<std::uint8_t>(i), -1);

    PresetFileInfo info;
    info.version = 1;
    info.fxId = static_cast<std::uint32_t>(productUniqueId(kProductName));
    info.fxVersion = 1;
    info.count = kFactoryProgramCount;
    return makeBankFile(info, chunk, kByteSizeField);
}

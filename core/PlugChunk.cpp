// The state as a chunk: building it for the host and executing a chunk's
// records in order when one is loaded.
#include <cstdio>
#include <cstring>

#include "core/Chunk.h"
#include "core/Plug.h"
#include "platform/MessageBox.h"

namespace PlugCore {

namespace {

// Low byte first: the bytes 00 7D give 0x7D00, or 32000, which decodes to 0.5.
std::uint16_t readU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// The order of the records matters because the reader executes them one by one. A program's values
// come before its program record, which stores whatever is live at that moment under the given
// name. The live values follow all the programs, so they are what remains after loading. Indices
// take one byte, which limits the format to 256 parameters and 256 programs.
void Plug::buildChunk(bool isPreset, std::vector<std::uint8_t>& out) const {
    out.clear();
    ChunkWriter writer(out);
    writer.product(productName);
    const std::int32_t programCount = cEffect.numPrograms;
    if (!isPreset) {
        for (std::int32_t p = 0; p < programCount; ++p) {
            for (std::uint32_t i = 0; i < params.count; ++i)
                writer.value(static_cast<std::uint8_t>(i), encodeChunkValue(programs[p].values[i]));
            writer.program(static_cast<std::uint8_t>(p), programs[p].name);
        }
        writer.currentProgram(static_cast<std::uint8_t>(curProgram));
    }
    for (std::uint32_t i = 0; i < params.count; ++i)
        writer.value(static_cast<std::uint8_t>(i), encodeChunkValue(params.params[i].get()));
    for (std::uint32_t i = 0; i < params.count; ++i) {
        const std::int32_t key = params.params[i].key();
        // An unbound parameter gets no record, and loading leaves bindings without a record alone.
        if (key != kNoMidiKey) writer.binding(static_cast<std::uint8_t>(i), static_cast<std::int16_t>(key));
    }
}

VstInt32 Plug::getChunk(void** data, bool isPreset) {
    // The host receives a pointer into chunkBuffer rather than a copy, so the next getChunk may
    // invalidate it.
    buildChunk(isPreset, chunkBuffer);
    *data = chunkBuffer.data();
    return static_cast<VstInt32>(chunkBuffer.size());
}

// The preset flag is not needed, since the records themselves say whether programs are included.
// The answer is 0 whatever readChunk returns; readChunk reports errors to the user itself.
VstInt32 Plug::setChunk(void* data, VstInt32 byteSize, bool) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::uint8_t* own = chunkBuffer.data();
    if (bytes && own && bytes >= own && bytes < own + chunkBuffer.size()) {
        // The host handed back our own buffer. A getChunk from inside the
        // automation the load sends would rebuild it while it is read: that
        // one builds a new buffer, and this one is kept until the end.
        std::vector<std::uint8_t> reading;
        // Swapping vectors moves no elements, so bytes still points at the same data, now owned by
        // reading.
        reading.swap(chunkBuffer);
        readChunk(bytes, byteSize);
        // A built chunk has at least its header, so an empty buffer means no getChunk ran
        // meanwhile and the old one goes back. Otherwise the newer buffer stays, as the host may
        // hold a pointer to it.
        if (chunkBuffer.empty()) chunkBuffer.swap(reading);
        return 0;
    }
    readChunk(bytes, byteSize);
    return 0;
}

void Plug::chunkError(const char* reason) const {
    char caption[64];
    char text[256];
    std::snprintf(caption, sizeof caption, "%s error", productName);
    std::snprintf(text, sizeof text, "Error loading chunk: %s", reason);
    Platform::showMessageBox(text, caption, Platform::kMbTaskModal | Platform::kMbIconError);
}

// Records executed before an error stay in effect; the answer is false then.
bool Plug::readChunk(const std::uint8_t* data, std::int32_t byteSize) {
    // Also turns away zero and negative sizes before data is touched.
    if (byteSize < kChunkHeaderSize) {
        chunkError("No header");
        return false;
    }
    const std::uint32_t magic = data[0] | (data[1] << 8) | (data[2] << 16) | (std::uint32_t(data[3]) << 24);
    if (magic != kChunkMagic) {
        chunkError("Invalid header");
        return false;
    }
    const std::int16_t version = static_cast<std::int16_t>(readU16(data + 4));
    // Older versions are accepted and read by the same rules.
    if (version > kChunkVersion || readU16(data + 6) != 0) {
        chunkError("Program or bank was saved with a later version.\nPlease update the plugin and try again.");
        return false;
    }

    const std::int32_t programCount = cEffect.numPrograms;
    std::int32_t pos = kChunkHeaderSize;
    while (pos < byteSize) {
        const std::uint8_t tag = data[pos];
        const std::int32_t rest = byteSize - pos - 1;
        // The tag is checked first because it indexes the payload table. With 12 bytes in all and
        // pos at 8, rest is 3, just enough for a value record.
        if (tag >= kTagCount || rest < kRecordPayload[tag]) {
            chunkError("Chunk appears corrupted.");
            return false;
        }
        const std::uint8_t* r = data + pos + 1;
        switch (tag) {
        case kTagValue:
            // Values go into the live table even when they belong to a program, which serves as
            // the staging area for the program record that follows.
            if (r[0] < params.count) setParameterAutomated(r[0], decodeChunkValue(readU16(r + 1)));
            break;
        case kTagBinding:
            if (r[0] < params.count) bindMidiKey(r[0], static_cast<std::int16_t>(readU16(r + 1)));
            break;
        case kTagProgram:
            if (r[0] < programCount) {
                std::memcpy(programs[r[0]].name, r + 1, kProgramNameSize);
                // The stored 24 bytes may lack a terminator, and the name is later copied with
                // strcpy.
                programs[r[0]].name[kProgramNameSize - 1] = 0;
                storeProgram(r[0]);
            }
            break;
        case kTagCurrentProgram:
            // Set directly because setProgram would save the live values into the old row and then
            // replace them.
            if (r[0] < programCount) curProgram = r[0];
            break;
        case kTagProduct:
            // At most 31 bytes are compared, as a name that fills the field has no terminator.
            // buildChunk writes this record first, so the user can decline before any value has
            // changed.
            if (std::strncmp(reinterpret_cast<const char*>(r), productName, kProductFieldSize) != 0) {
                char stored[kProductFieldSize] = {};
                std::memcpy(stored, r, kProductFieldSize - 1);
                char text[128];
                std::snprintf(text, sizeof text, "Trying to load a preset for \"%s\"\nDo you want to continue?",
                              stored);
                const int answer = Platform::showMessageBox(
                    text, productName, Platform::kMbTaskModal | Platform::kMbIconQuestion | Platform::kMbYesNo);
                if (answer != Platform::kIdYes) return false;
            }
            break;
        default: break;
        }
        // One tag byte plus the payload: 4 bytes for a value, 26 for a program.
        pos += 1 + kRecordPayload[tag];
    }
    return true;
}

}  // namespace PlugCore

/*
 * Applies the command line's state steps to a loaded plug-in, writes its state to a preset file,
 * and prints what it reports. A caller builds the parameter table once with paramNames and hands
 * it to applyStep and printList, which rely on entry i being the plug-in's parameter i. Loading
 * runs in one direction: bytes from disk, container parsing, plug-in ID, chunk contents, and then
 * the call that hands the state over. A refusal on the way throws before that call, so the
 * plug-in's state is as it was. Saving goes the opposite way and picks bank or program by the
 * file's ending.
 */
#include "tools/render/State.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/BankFile.h"
#include "core/Chunk.h"
#include "tools/render/AudioFile.h"

namespace Render {

namespace {

constexpr std::size_t kPresetLimit = 16u << 20;

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string hex(std::uint32_t v) {
    char s[16];
    std::snprintf(s, sizeof s, "0x%08X", v);
    return s;
}

// Only s is lowered, so tail must be given in lower case: "Hall.FXB" ends with ".fxb". The length
// test comes first because the subtraction is unsigned and would wrap for a shorter s.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && lower(s.substr(s.size() - tail.size())) == tail;
}

std::vector<std::uint8_t> readPresetBytes(const std::string& path, const std::string& option) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) throw Failure(option + ": cannot open: " + std::strerror(errno));
    // A folder, device or pipe is refused before it is opened; reading a pipe could wait without
    // end, and its size says nothing for the limit below.
    if (!S_ISREG(st.st_mode)) throw Failure(option + ": not a file");
    if (std::uint64_t(st.st_size) > kPresetLimit) throw Failure(option + ": too large for a preset file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure(option + ": cannot open: " + std::strerror(errno));
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Failure(option + ": read error");
    return bytes;
}

// The plug-in reports nothing back from effSetChunk, so a chunk in our own
// format is checked here first: a damaged one must stop the render, not
// leave a half-loaded state behind.
void checkOwnChunk(const std::vector<std::uint8_t>& c, const std::string& product, bool yes,
                   const std::string& option) {
    using namespace PlugCore;
    if (c.size() < 4) throw Failure(option + ": the preset holds no state");
    // The bytes are put together lowest first, whatever the machine's own order. c[3] is widened
    // before its shift, as a top bit moved by 24 would not fit in int.
    const std::uint32_t magic = c[0] | (c[1] << 8) | (c[2] << 16) | (std::uint32_t(c[3]) << 24);
    if (magic != kChunkMagic) return;  // another plug-in's own format: its business
    if (c.size() < std::size_t(kChunkHeaderSize)) throw Failure(option + ": damaged preset (no header)");
    // Bytes 4 and 5 are a signed 16-bit version, lowest byte first: 02 00 reads as 2. A non-zero
    // byte 6 or 7 is refused like a version above kChunkVersion.
    const int version = static_cast<std::int16_t>(c[4] | (c[5] << 8));
    if (version > kChunkVersion || (c[6] | c[7]) != 0)
        throw Failure(option + ": saved by a later version of the plug-in; please update it");
    std::size_t pos = kChunkHeaderSize;
    // A record is one tag byte and a payload whose length depends on the tag alone, so an unknown
    // tag ends the walk: there is no length by which to skip it.
    while (pos < c.size()) {
        const std::uint8_t tag = c[pos];
        // The tag is tested before it indexes the table. With 20 bytes in all and a record at 15,
        // 20 - 15 - 1 = 4 payload bytes remain: a payload of 4 passes and moves pos to 20, the
        // end, while 5 counts as damage.
        if (tag >= kTagCount || c.size() - pos - 1 < std::size_t(kRecordPayload[tag]))
            throw Failure(option + ": damaged preset (record at byte " + std::to_string(pos) + ")");
        if (tag == kTagProduct) {
            const char* name = reinterpret_cast<const char*>(&c[pos + 1]);
            // The length is capped, so a name that fills its field without a closing zero does not
            // run into the next record.
            const std::string stored(name, strnlen(name, kProductFieldSize - 1));
            // Both ways out throw, so yes changes only the message here. For the plug-in ID in
            // loadPreset it lets the load go on.
            if (stored != product) {
                if (!yes)
                    throw Failure(option + ": a preset for \"" + stored + "\". Load it anyway? No (--yes answers Yes)");
                // The plug-in asks this itself, and without its editor the answer is No.
                throw Failure(option + ": a preset for \"" + stored +
                              "\"; the plug-in itself refuses it (it asks, and without its editor answers No)");
            }
        }
        pos += 1 + std::size_t(kRecordPayload[tag]);
    }
}

void loadPreset(Host& host, const std::string& path, bool yes) {
    const std::string option = "--load " + path;
    const std::vector<std::uint8_t> bytes = readPresetBytes(path, option);
    PlugCore::PresetFileInfo info;
    std::vector<std::uint8_t> chunk;
    std::string reason;
    // The form word takes bytes 8 to 11, hence the minimum of 12. Files holding parameter lists
    // are picked out before readPresetFile so that they get a message of their own.
    if (bytes.size() >= 12 && PlugCore::readBigEndian32(bytes.data()) == PlugCore::kFileMagic) {
        const std::uint32_t form = PlugCore::readBigEndian32(bytes.data() + 8);
        if (form == 0x4678436B || form == 0x4678426B)  // "FxCk", "FxBk"
            throw Failure(option + ": parameter lists are not supported; this tool loads the opaque-chunk form");
    }
    if (!PlugCore::readPresetFile(bytes.data(), bytes.size(), info, chunk, reason))
        throw Failure(option + ": " + reason);
    const AEffect* fx = host.effect();
    if (!(fx->flags & effFlagsProgramChunks)) throw Failure(option + ": the plug-in does not take state chunks");
    if (static_cast<VstInt32>(info.fxId) != fx->uniqueID) {
        const std::string question = option + ": a preset of another plug-in (ID " + hex(info.fxId) + ", this is " +
                                     hex(std::uint32_t(fx->uniqueID)) + "). Load it anyway? ";
        if (!yes) throw Failure(question + "No (--yes answers Yes)");
        std::fprintf(stderr, "brisolen-render: %sYes (--yes)\n", question.c_str());
    }
    const bool bank = info.fxMagic == PlugCore::kBankChunkMagic;
    if (bank && info.count != std::uint32_t(fx->numPrograms))
        std::fprintf(stderr, "brisolen-render: %s: warning: the bank holds %u programs, the plug-in has %d\n",
                     option.c_str(), info.count, fx->numPrograms);
    // The last check before the plug-in is changed. It must stay ahead of setChunk, and chunk must
    // not be used after the move.
    checkOwnChunk(chunk, host.effectName(), yes, option);
    host.setChunk(std::move(chunk), !bank);
    // A program file names the program it holds; the chunk itself does not.
    if (!bank && !info.programName.empty()) host.setProgramName(info.programName);
}

// Nine digits at most: 999999999 fits in a 32-bit int, so std::stoi in selectProgram cannot
// overflow. Longer digit strings are looked up as names.
bool allDigits(const std::string& s) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Programs count from 1 on the command line and from 0 in the plug-in, so "3" selects index 2.
// Text of one to nine digits is taken as a number, and a program with such a name can be reached
// only by its number.
void selectProgram(Host& host, const std::string& text) {
    const int count = host.effect()->numPrograms;
    const std::string option = "--program " + text;
    if (count < 1) throw Failure(option + ": the plug-in has no programs");
    if (allDigits(text)) {
        const int n = std::stoi(text);
        if (n < 1 || n > count) throw Failure(option + ": no such program (1.." + std::to_string(count) + ")");
        host.setProgram(n - 1);
        return;
    }
    // Case is ignored, and the first of several equal names wins.
    for (int i = 0; i < count; ++i)
        if (lower(host.programName(i)) == lower(text)) {
            host.setProgram(i);
            return;
        }
    throw Failure(option + ": no program of that name (--list shows them)");
}

void setParam(Host& host, const std::vector<ParamNames>& params, const std::string& text) {
    const std::string option = "--set " + text;
    // The split is at the first '=', so "A=B=C" sets A to "B=C". A missing '=' is a usage error
    // with status 2, which main returns as the exit code.
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos) throw Failure(option + ": needs NAME=VALUE", 2);
    const std::string name = text.substr(0, eq);
    const int index = findParam(params, name);
    if (index < 0) throw Failure(option + ": no parameter \"" + name + "\" (--list shows them)");
    host.setParameter(index, normalisedValue(params[std::size_t(index)], text.substr(eq + 1), option));
}

}  // namespace

std::vector<ParamNames> paramNames(const Host& host) {
    std::vector<ParamNames> params;
    for (int i = 0; i < host.effect()->numParams; ++i) {
        ParamNames p{host.paramName(i), host.paramLabel(i), "", nullptr};
        // Records are this product's; another plug-in's parameters get none.
        if (host.effect()->uniqueID == PlugCore::productUniqueId("Brisolen Caverns")) {
            p.record = recordFor(p.name, p.label);
            if (p.record) p.caption = p.record->caption;
        }
        params.push_back(p);
    }
    return params;
}

void applyStep(Host& host, const std::vector<ParamNames>& params, const StateStep& step, bool yes) {
    switch (step.kind) {
    case StateStep::load: loadPreset(host, step.text, yes); break;
    case StateStep::program: selectProgram(host, step.text); break;
    case StateStep::set: setParam(host, params, step.text); break;
    case StateStep::name:
        if (step.text.size() > std::size_t(kVstMaxProgNameLen))
            throw Failure("--name " + step.text + ": longer than " + std::to_string(kVstMaxProgNameLen) + " characters", 2);
        host.setProgramName(step.text);
        break;
    }
}

void savePreset(Host& host, const std::string& path) {
    const std::string option = "--save " + path;
    const AEffect* fx = host.effect();
    if (!(fx->flags & effFlagsProgramChunks)) throw Failure(option + ": the plug-in does not give state chunks");
    const bool bank = endsWith(path, ".fxb");
    // The flag asks for a single program when true, the same sense as setChunk's in loadPreset.
    const std::vector<std::uint8_t> chunk = host.chunk(!bank);
    if (chunk.empty()) throw Failure(option + ": the plug-in gave no state");
    PlugCore::PresetFileInfo info;
    info.fxId = std::uint32_t(fx->uniqueID);
    info.fxVersion = std::uint32_t(fx->version);
    std::vector<std::uint8_t> file;
    if (bank) {
        info.version = 2;  // with the current program
        info.count = std::uint32_t(fx->numPrograms);
        info.currentProgram = std::uint32_t(host.currentProgram());
        file = PlugCore::makeBankFile(info, chunk);
    } else {
        info.version = 1;
        info.count = std::uint32_t(fx->numParams);
        info.programName = fx->numPrograms > 0 ? host.programName(host.currentProgram()) : "";
        file = PlugCore::makeProgramFile(info, chunk);
    }
    writeFileAtomically(path, file.data(), file.size(), option);
}

void printInfo(const Host& host) {
    const AEffect* fx = host.effect();
    const std::uint32_t id = std::uint32_t(fx->uniqueID);
    char idText[5];
    for (int i = 0; i < 4; ++i) {
        // Takes the ID's bytes from the highest down, with shifts of 24, 16, 8 and 0; those
        // outside printable ASCII become dots. 0x41420043 shows as 'AB.C'.
        const char c = char(id >> (24 - 8 * i));
        idText[i] = c >= 32 && c < 127 ? c : '.';
    }
    idText[4] = 0;
    std::printf("plugin: %s\n", host.path().c_str());
    std::printf("name: %s\n", host.effectName().c_str());
    std::printf("vendor: %s\n", host.vendor().c_str());
    std::printf("product: %s\n", host.product().c_str());
    std::printf("unique ID: 0x%08X '%s'\n", id, idText);
    std::printf("version: %d\n", fx->version);
    std::printf("VST version: %d\n", static_cast<int>(host.dispatch(effGetVstVersion)));
    const VstIntPtr category = host.dispatch(effGetPlugCategory);
    std::printf("category: %s\n", category == kPlugCategEffect ? "effect" : category == kPlugCategSynth ? "synth" : "unknown");
    std::printf("latency: %d frames\n", fx->initialDelay);
    for (int dir = 0; dir < 2; ++dir) {
        const int count = dir == 0 ? fx->numInputs : fx->numOutputs;
        std::printf("%s: %d", dir == 0 ? "inputs" : "outputs", count);
        for (int pin = 0; pin < count; ++pin) {
            VstPinProperties p{};
            const bool known = host.dispatch(dir == 0 ? effGetInputProperties : effGetOutputProperties, pin, 0, &p) != 0;
            // Ends the label inside its array even if the plug-in filled it to the last byte.
            p.label[kVstMaxLabelLen - 1] = 0;
            std::printf("%s%s", pin == 0 ? " (" : ", ", known ? p.label : "?");
            if (known && (p.flags & kVstPinIsStereo)) std::printf(" stereo");
            if (pin == count - 1) std::printf(")");
        }
        std::printf("\n");
    }
    std::printf("programs: %d\nparameters: %d\n", fx->numPrograms, fx->numParams);
    std::printf("processing:%s%s%s%s\n", (fx->flags & effFlagsCanReplacing) ? " float" : "",
                (fx->flags & effFlagsCanDoubleReplacing) ? " double" : "",
                (fx->flags & effFlagsProgramChunks) ? ", state in chunks" : "",
                (fx->flags & effFlagsHasEditor) ? ", editor" : "");
}

void printList(const Host& host, const std::vector<ParamNames>& params) {
    const int current = host.currentProgram();
    std::printf("programs (* current):\n");
    // Programs are numbered from 1, as --program takes them; the parameters below are numbered
    // from 0.
    for (int i = 0; i < host.effect()->numPrograms; ++i)
        std::printf("%c%3d  %s\n", i == current ? '*' : ' ', i + 1, host.programName(i).c_str());
    std::printf("parameters:\n");
    std::printf("  #  %-9s %-12s %8s %-4s %s\n", "name", "caption", "display", "unit", "value");
    for (std::size_t i = 0; i < params.size(); ++i) {
        const ParamNames& p = params[i];
        std::printf("%3zu  %-9s %-12s %8s %-4s %.6f\n", i, p.name.c_str(), p.caption.empty() ? "-" : p.caption.c_str(),
                    host.paramDisplay(int(i)).c_str(), p.label.c_str(), double(host.parameter(int(i))));
    }
}

}  // namespace Render

// Writes the seed corpora of the state fuzzers, made by the plug-in itself:
// the factory bank, bank and program chunks the writer makes from a few
// states, preset files around them, and MIDI runs.
//   make-state-seeds chunk-folder defaults-folder preset-folder midi-folder
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/BankFile.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Resources.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

int written = 0;

void write(const std::string& folder, const std::string& name, const Bytes& bytes) {
    const std::string path = folder + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "make-state-seeds: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    ++written;
}

Bytes prefixed(std::uint8_t control, const Bytes& bytes) {
    Bytes out{control};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

Bytes chunkOf(Reverb& reverb, bool program) {
    void* data = nullptr;
    const VstInt32 size = reverb.getChunk(&data, program);
    return Bytes(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
}

// A few states the writer can be in: factory, another program with a new
// name, and controller bindings.
std::vector<Bytes> bankChunks(std::vector<Bytes>& programChunks) {
    std::vector<Bytes> banks;
    std::unique_ptr<Reverb> reverb = FuzzSupport::makeReverb();
    banks.push_back(chunkOf(*reverb, false));
    programChunks.push_back(chunkOf(*reverb, true));
    reverb->setProgram(9);
    char name[] = "Fuzzing hall";
    reverb->setProgramName(name);
    reverb->setParameter(Reverb::kReverbTime, 0.9f);
    reverb->setParameter(Reverb::kMode, 1.0f);
    reverb->bindMidiKey(Reverb::kReverbTime, static_cast<std::int16_t>(0xB007));
    reverb->bindMidiKey(Reverb::kHighCut, static_cast<std::int16_t>(0xB026));
    banks.push_back(chunkOf(*reverb, false));
    programChunks.push_back(chunkOf(*reverb, true));
    return banks;
}

Bytes factoryChunk() {
    Platform::Resource bank;
    if (!Platform::findResource("FXB", "FactoryBank", bank) || bank.size < PlugCore::kBankChunkOffset) return {};
    return Bytes(bank.data + PlugCore::kBankChunkOffset, bank.data + bank.size);
}

// The same chunk naming another product, which makes the reader ask.
Bytes foreign(Bytes chunk) {
    const char other[] = "Another Reverb";
    std::memset(chunk.data() + 9, 0, 31);
    std::memcpy(chunk.data() + 9, other, sizeof other - 1);
    return chunk;
}

Bytes withVersion(Bytes chunk, std::int16_t version) {
    chunk[4] = static_cast<std::uint8_t>(version);
    chunk[5] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(version) >> 8);
    return chunk;
}

// MIDI runs for the event fuzzer, in its input layout.
std::vector<Bytes> midiRuns() {
    const auto call = [](std::uint16_t frames, std::vector<std::vector<std::uint8_t>> events) {
        Bytes b{0, std::uint8_t(frames), std::uint8_t(frames >> 8), std::uint8_t(events.size())};
        for (const auto& e : events) b.insert(b.end(), e.begin(), e.end());
        b.push_back(0);  // no spice
        return b;
    };
    // An event: form, time (two bytes), status, data 1, data 2.
    const auto ev = [](std::uint16_t t, std::uint8_t s, std::uint8_t d1, std::uint8_t d2) {
        return std::vector<std::uint8_t>{0, std::uint8_t(t), std::uint8_t(t >> 8), s, d1, d2};
    };
    const auto late = [](std::int16_t t, std::uint8_t s, std::uint8_t d1, std::uint8_t d2) {
        const auto u = static_cast<std::uint16_t>(t);
        return std::vector<std::uint8_t>{0x40, std::uint8_t(u), std::uint8_t(u >> 8), s, d1, d2};
    };
    std::vector<Bytes> runs;
    for (std::uint8_t setup : {0x00, 0x05, 0x0A, 0x0F}) {
        Bytes run{setup, 0, 1};  // block size 257
        const auto add = [&](const Bytes& b) { run.insert(run.end(), b.begin(), b.end()); };
        add(call(200, {ev(0, 0x90, 60, 100), ev(10, 0x80, 60, 0), ev(10, 0xE0, 0, 64)}));
        add({0x0E, 3});  // learn parameter 3
        add(call(257, {ev(5, 0xB4, 7, 127), ev(100, 0xB0, 7, 64), ev(100, 0xB0, 101, 0), ev(101, 0xB0, 100, 0),
                       ev(102, 0xB0, 6, 12)}));
        add({0x05, 5, 0x80, 0x40});  // a parameter change between calls
        add(call(514, {late(-4, 0xB0, 120, 0), late(600, 0xB0, 123, 0), ev(3, 0xF0, 1, 2), late(2, 0xB0, 7, 1)}));
        add({0x07});  // suspend and resume
        add(call(1, {ev(0, 0xB0, 0, 0), ev(0, 0xB0, 99, 5)}));
        runs.push_back(run);
    }
    return runs;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s chunk-folder defaults-folder preset-folder midi-folder\n", argv[0]);
        return 2;
    }
    const std::string chunks = argv[1], defaults = argv[2], presets = argv[3], midi = argv[4];
    FuzzSupport::answerQuestions(false);

    std::vector<Bytes> programs;
    std::vector<Bytes> banks = bankChunks(programs);
    if (const Bytes factory = factoryChunk(); !factory.empty()) banks.push_back(factory);

    int n = 0;
    for (const Bytes& bank : banks) {
        const std::string id = std::to_string(n++);
        for (std::uint8_t control : {0x00, 0x03, 0x55}) write(chunks, "bank" + id + "-" + std::to_string(control), prefixed(control, bank));
        write(chunks, "foreign-no" + id, prefixed(0x00, foreign(bank)));
        write(chunks, "foreign-yes" + id, prefixed(0x01, foreign(bank)));
        write(defaults, "bank" + id, bank);
        write(defaults, "foreign" + id, foreign(bank));

        PlugCore::PresetFileInfo info;
        info.fxMagic = PlugCore::kBankChunkMagic;
        info.fxId = static_cast<std::uint32_t>(PlugCore::productUniqueId("Brisolen Caverns"));
        info.count = Reverb::kProgramCount;
        info.version = 2;
        info.currentProgram = 3;
        write(presets, "bank" + id, prefixed(0x00, PlugCore::makeBankFile(info, bank)));
        info.fxId = 0x12345678;
        write(presets, "bank-other" + id, prefixed(0x01, PlugCore::makeBankFile(info, foreign(bank))));
    }
    n = 0;
    for (const Bytes& program : programs) {
        const std::string id = std::to_string(n++);
        write(chunks, "program" + id, prefixed(0x02, program));
        write(chunks, "old-version" + id, prefixed(0x00, withVersion(program, 3)));
        write(chunks, "negative-version" + id, prefixed(0x00, withVersion(program, -2)));
        PlugCore::PresetFileInfo info;
        info.fxMagic = PlugCore::kProgramChunkMagic;
        info.fxId = static_cast<std::uint32_t>(PlugCore::productUniqueId("Brisolen Caverns"));
        info.count = Reverb::kParamCount;
        info.programName = "Seed program";
        write(presets, "program" + id, prefixed(0x02, PlugCore::makeProgramFile(info, program)));
    }
    n = 0;
    for (const Bytes& run : midiRuns()) write(midi, "run" + std::to_string(n++), run);
    std::printf("%d seeds\n", written);
    return 0;
}

// Writes the seed corpora of the state fuzzers, made by the plug-in itself:
// the factory bank, bank and program chunks the writer makes from a few
// states, preset files around them, MIDI runs, and host sequences of the
// dispatcher (one for each host fault found so far).
//   make-state-seeds chunk-folder defaults-folder preset-folder midi-folder dispatcher-folder
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/BankFile.h"
#include "fuzz/DispatcherScript.h"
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

// Host sequences in the dispatcher fuzzer's language.
std::vector<Bytes> dispatcherRuns() {
    using namespace DispatcherScript;
    // A process call of one block with the given events (6 bytes each), on the single path.
    const auto block = [](const std::vector<Bytes>& events, std::uint8_t path = 0, std::uint8_t control = 0) {
        Bytes b{kProcess, path, kBlock, static_cast<std::uint8_t>(events.size())};
        for (const Bytes& e : events) b.insert(b.end(), e.begin(), e.end());
        b.push_back(0);  // no spice
        b.push_back(control);
        return b;
    };
    const auto ev = [](std::uint16_t t, std::uint8_t s, std::uint8_t d1, std::uint8_t d2) {
        Bytes e;
        event(e, t, s, d1, d2);
        return e;
    };
    const auto join = [](std::initializer_list<Bytes> parts) {
        Bytes b;
        for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
        return b;
    };
    const auto start = [](std::uint8_t rate) {
        return Bytes{kSetRate, rate, kSetBlockSize, kBlockSize512, kMains, 1};
    };
    const Bytes preDelayLongest{kParameter, 1, Reverb::kPreDelayTime, 0, 0};
    std::vector<Bytes> runs;
    // A host's ordinary life: rate, block size, resume, programs, chunks, process calls.
    runs.push_back(join({{kTimeInfo | kPlaying, 0}, start(kRate44100), block({ev(0, 0x90, 60, 100)}),
                         {kSetProgram, 8 + 9, kProgramNames, 1, 3, kParamText, 1, 4, kGetChunk, 0},
                         block({}, 1), {kMains, 0, kGetChunk, 1, kSetChunkOwn, 1, 0}, block({}, 2)}));
    // Downward rate changes with the longest pre-delay, and back up.
    for (std::uint8_t to : {kRate8000, kRate48000, kRate96000}) {
        runs.push_back(join({{0, 0}, start(kRate384000), preDelayLongest, block({}), {kMains, 0, kSetRate, to, kMains, 1},
                             block({}), {kMains, 0, kSetRate, kRate192000, kMains, 1}, block({})}));
    }
    // Rates the engine cannot serve, without and with a resume.
    runs.push_back(join({{0, 0}, start(kRate48000), block({}), {kSetRate, kRateNaN}, block({}, 1),
                         {kSetRate, kRate1e8, kMains, 0, kMains, 1}, block({}, 2), {kSetRate, kRateAbove},
                         block({})}));
    // The plug-in's own chunk loaded while the host asks for chunks inside the automation.
    runs.push_back(join({{kReenterOnAutomate, 0}, start(kRate44100), {kGetChunk, 1, kArm, 3, kSetChunkOwn, 1, 0},
                         {kGetChunk, 0}, {kGetChunk, 1}, {kGetChunk, 0}, {kArm, 1, kSetChunkOwn, 0, 0},
                         {kGetChunk, 1}}));
    // A resume inside the automation of the creation, and nothing else.
    runs.push_back(join({{kReenterOnAutomate, 2}, {kSetRate, kRate96000}, {kMains, 1}, block({})}));
    // A panic on every channel, and All Sound Off at every frame.
    std::vector<Bytes> panic, everyFrame;
    for (std::uint8_t ch = 0; ch < 16; ++ch) panic.push_back(ev(10, std::uint8_t(0xB0 | ch), 120, 0));
    for (std::uint8_t t = 0; t < 23; ++t) everyFrame.push_back(ev(t, 0xB0, 120, 0));
    runs.push_back(join({{0, 0}, start(kRate192000), block(panic), block(everyFrame, 1)}));
    // Hosts with exceptions unmasked and other roundings, on every path, with spiced input.
    Bytes spiced = join({{0, 0}, start(kRate48000)});
    for (std::uint8_t control = 0; control < 7; ++control)
        for (std::uint8_t path : {0, 1, 2, 4}) spiced.insert(spiced.end(), {kProcess, path, kBlock, 0, 0x0F, control});
    runs.push_back(spiced);
    return runs;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s chunk-folder defaults-folder preset-folder midi-folder dispatcher-folder\n",
                     argv[0]);
        return 2;
    }
    const std::string chunks = argv[1], defaults = argv[2], presets = argv[3], midi = argv[4], dispatcher = argv[5];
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
    n = 0;
    for (const Bytes& run : dispatcherRuns()) write(dispatcher, "sequence" + std::to_string(n++), run);
    std::printf("%d seeds\n", written);
    return 0;
}

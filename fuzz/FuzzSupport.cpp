/*
 * Gives the fuzz targets a Reverb with a scripted host, message box and settings folder, and
 * checks its state by a round trip. makeReverb redirects the settings folder before it constructs.
 * checkState tests the live instance first, then loads its bank chunk into a second one from
 * makeReverb and compares the two. The scripted answer and the folder belong to the process, so
 * they outlast any instance.
 */
#include "fuzz/FuzzSupport.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/MessageBox.h"

namespace FuzzSupport {

namespace {

bool yesAnswer = false;

// Only the low four bits of style select the branch, so a question with further flags above them
// still counts as one.
int answer(void*, const char*, const char*, std::uint32_t style) {
    if ((style & 0xF) == Platform::kMbYesNo) return yesAnswer ? Platform::kIdYes : Platform::kIdNo;
    return Platform::kIdOk;
}

// Unlike assert, this still stops the run in a build with NDEBUG.
void require(bool condition) {
    if (!condition) __builtin_trap();
}

// Whole stored steps the chunk's truncation may lose on one save and load.
constexpr float kChunkStep = 1.0f / 64000.0f;

}  // namespace

void answerQuestions(bool yes) {
    yesAnswer = yes;
    Platform::setMessageBoxHook(&answer, nullptr);
}

const std::string& isolateUserFolder() {
    // The initializer runs once per process, so later calls return the same folder; if mkdtemp
    // fails, /tmp itself is used.
    static const std::string folder = [] {
        char pattern[] = "/tmp/brisolen-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        const std::string path = made ? made : "/tmp";
        setenv("XDG_CONFIG_HOME", path.c_str(), 1);
        mkdir((path + "/Norvekraft").c_str(), 0700);
        return path;
    }();
    return folder;
}

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    // Static because the caller gets its address and reads it after this function has returned.
    static VstTimeInfo time = [] {
        VstTimeInfo t{};
        t.tempo = 133.0;
        t.ppqPos = 3.5;
        t.sampleRate = 48000.0;
        t.flags = kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying;
        return t;
    }();
    switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterGetTime: return reinterpret_cast<VstIntPtr>(&time);
    default: return 0;
    }
}

std::unique_ptr<Reverb> makeReverb() {
    isolateUserFolder();
    return std::make_unique<Reverb>(&hostCallback);
}

void checkState(Reverb& reverb) {
    const std::int32_t count = reverb.getAeffect()->numParams;
    const std::int32_t programs = reverb.getAeffect()->numPrograms;
    for (std::int32_t i = 0; i < count; ++i) {
        const float v = reverb.param(i).get();
        // NaN fails both comparisons, so it traps too.
        require(v >= 0.0f && v <= 1.0f);
        const std::int32_t key = reverb.getMidiKey(i);
        require(key >= -32768 && key <= 32767);
        // Looking only at later parameters tests each pair once; kNoMidiKey may be shared by
        // several.
        for (std::int32_t j = i + 1; j < count && key != PlugCore::kNoMidiKey; ++j) require(reverb.getMidiKey(j) != key);
    }
    for (std::int32_t p = 0; p < programs; ++p) {
        require(std::memchr(reverb.program(p).name, 0, PlugCore::kProgramNameSize) != nullptr);
        for (std::int32_t i = 0; i < count; ++i) require(std::isfinite(reverb.program(p).values[i]));
    }
    require(reverb.getProgram() >= 0 && reverb.getProgram() < programs);

    void* data = nullptr;
    const VstInt32 size = reverb.getChunk(&data, false);
    std::vector<std::uint8_t> bank(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    std::unique_ptr<Reverb> copy = makeReverb();
    copy->setChunk(bank.data(), static_cast<VstInt32>(bank.size()), false);
    require(copy->getProgram() == reverb.getProgram());
    for (std::int32_t p = 0; p < programs; ++p) {
        require(std::strcmp(copy->program(p).name, reverb.program(p).name) == 0);
        for (std::int32_t i = 0; i < count; ++i) {
            const float a = reverb.program(p).values[i], b = copy->program(p).values[i];
            // Program values outside 0..1 cannot come from a chunk; the
            // encoder's clamp is what they meet.
            if (a >= 0.0f && a <= 1.0f) require(std::fabs(a - b) <= 1.5f * kChunkStep);
        }
    }
    for (std::int32_t i = 0; i < count; ++i) {
        require(std::fabs(copy->param(i).get() - reverb.param(i).get()) <= 1.5f * kChunkStep);
        require(copy->getMidiKey(i) == reverb.getMidiKey(i));
    }
}

}  // namespace FuzzSupport

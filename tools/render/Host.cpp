#include "tools/render/Host.h"

#include <dlfcn.h>

#include <cstring>

namespace Render {

namespace {

using EntryProc = AEffect* (*)(audioMasterCallback);

// One instance per process; the callback may be called before the effect
// pointer exists, so its answers come from here.
struct Clock {
    double rate = 44100.0;
    double position = 0.0;
    VstInt32 block = 512;
    VstTimeInfo info{};
} clock;

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    switch (opcode) {
    case audioMasterVersion: return kVstVersion;
    case audioMasterGetTime: {
        VstTimeInfo& t = clock.info;
        t = VstTimeInfo{};
        t.samplePos = clock.position;
        t.sampleRate = clock.rate;
        t.tempo = 120.0;
        t.ppqPos = clock.position / clock.rate * 2.0;
        t.timeSigNumerator = 4;
        t.timeSigDenominator = 4;
        t.flags = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid;
        return reinterpret_cast<VstIntPtr>(&t);
    }
    case audioMasterGetSampleRate: return static_cast<VstIntPtr>(clock.rate);
    case audioMasterGetBlockSize: return clock.block;
    default: return 0;
    }
}

std::string text(const char* buffer, std::size_t size) { return std::string(buffer, strnlen(buffer, size)); }

}  // namespace

Host::Host(const std::string& path) : file(path) {
    // RTLD_LOCAL: the plug-in's symbols stay its own, as in a DAW.
    module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        throw Failure("--plugin " + path + ": cannot load: " + (why ? why : "unknown error"));
    }
    void* entry = dlsym(module, "VSTPluginMain");
    if (!entry) entry = dlsym(module, "main");
    if (!entry) {
        dlclose(module);
        throw Failure("--plugin " + path + ": no VSTPluginMain or main entry point; not a VST 2 plug-in");
    }
    EntryProc main = nullptr;
    static_assert(sizeof main == sizeof entry, "function and object pointers");
    std::memcpy(&main, &entry, sizeof main);
    fx = main(hostCallback);
    if (!fx || fx->magic != kEffectMagic) {
        dlclose(module);
        throw Failure("--plugin " + path + ": the entry point returned no effect");
    }
    dispatch(effOpen);
    opened = true;
}

Host::~Host() {
    if (running) stop();
    if (opened) dispatch(effClose);  // the effect deletes itself here
    if (module) dlclose(module);
}

VstIntPtr Host::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) const {
    return fx->dispatcher(fx, opcode, index, value, ptr, opt);
}

// Strings get generous, zeroed buffers: plug-ins overrun the official limits.
std::string Host::effectName() const {
    char buffer[256] = {};
    dispatch(effGetEffectName, 0, 0, buffer);
    return text(buffer, sizeof buffer - 1);
}

std::string Host::vendor() const {
    char buffer[256] = {};
    dispatch(effGetVendorString, 0, 0, buffer);
    return text(buffer, sizeof buffer - 1);
}

std::string Host::product() const {
    char buffer[256] = {};
    dispatch(effGetProductString, 0, 0, buffer);
    return text(buffer, sizeof buffer - 1);
}

std::string Host::paramName(int index) const {
    char buffer[256] = {};
    dispatch(effGetParamName, index, 0, buffer);
    return text(buffer, sizeof buffer - 1);
}

std::string Host::paramLabel(int index) const {
    char buffer[256] = {};
    dispatch(effGetParamLabel, index, 0, buffer);
    return text(buffer, sizeof buffer - 1);
}

std::string Host::paramDisplay(int index) const {
    char buffer[256] = {};
    dispatch(effGetParamDisplay, index, 0, buffer);
    return text(buffer, sizeof buffer - 1);
}

std::string Host::programName(int index) const {
    char buffer[256] = {};
    dispatch(effGetProgramNameIndexed, index, 0, buffer);
    return text(buffer, sizeof buffer - 1);
}

int Host::currentProgram() const { return static_cast<int>(dispatch(effGetProgram)); }

void Host::setProgram(int index) {
    dispatch(effBeginSetProgram);
    dispatch(effSetProgram, 0, index);
    dispatch(effEndSetProgram);
}

void Host::setProgramName(const std::string& name) {
    char buffer[kVstMaxProgNameLen + 1] = {};
    std::strncpy(buffer, name.c_str(), kVstMaxProgNameLen);
    dispatch(effSetProgramName, 0, 0, buffer);
}

float Host::parameter(int index) const { return fx->getParameter(fx, index); }

void Host::setParameter(int index, float value) { fx->setParameter(fx, index, value); }

std::vector<std::uint8_t> Host::chunk(bool program) const {
    void* data = nullptr;
    const VstIntPtr size = dispatch(effGetChunk, program ? 1 : 0, 0, &data);
    if (size <= 0 || !data) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

void Host::setChunk(std::vector<std::uint8_t> bytes, bool program) {
    if (program) dispatch(effBeginSetProgram);
    dispatch(effSetChunk, program ? 1 : 0, static_cast<VstIntPtr>(bytes.size()), bytes.data());
    if (program) dispatch(effEndSetProgram);
}

void Host::start(double sampleRate, int blockSize) {
    clock.rate = sampleRate;
    clock.block = blockSize;
    clock.position = 0.0;
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    dispatch(effSetBlockSize, 0, blockSize);
    dispatch(effMainsChanged, 0, 1);
    dispatch(effStartProcess);
    running = true;
}

void Host::stop() {
    dispatch(effStopProcess);
    dispatch(effMainsChanged, 0, 0);
    running = false;
}

void Host::process(float** in, float** out, int frames) {
    fx->processReplacing(fx, in, out, frames);
    clock.position += frames;
}

void Host::process(double** in, double** out, int frames) {
    fx->processDoubleReplacing(fx, in, out, frames);
    clock.position += frames;
}

}  // namespace Render

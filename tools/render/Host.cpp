/*
 * Drives one plug-in through loading, state changes and block processing. The constructor loads,
 * instantiates and opens it; start then prepares it for process calls, and stop ends them. The
 * transport position is shared by start and process, which pass it on to the host library.
 */
#include "tools/render/Host.h"

#include <string>

namespace Render {

namespace {

// A playing transport at 120 bpm in 4/4 from the start of the render.
VstTimeInfo transportAt(double position, double rate) {
    VstTimeInfo t{};
    t.samplePos = position;
    t.sampleRate = rate;
    t.tempo = 120.0;
    // 120 bpm is two quarter notes per second, so frame 24000 at 48000 Hz lies at 1.0.
    t.ppqPos = position / rate * 2.0;
    t.timeSigNumerator = 4;
    t.timeSigDenominator = 4;
    t.flags = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid;
    return t;
}

}  // namespace

Host::Host(const std::string& path) : file(path) {
    if (!host.loadLibrary(path)) throw Failure("--plugin " + path + ": " + host.error());
    // Falls back to the older entry name "main"; the next test finds out whether that one exists.
    const char* entry = host.entryAddress("VSTPluginMain") ? "VSTPluginMain" : "main";
    if (!host.entryAddress(entry))
        throw Failure("--plugin " + path + ": no VSTPluginMain or main entry point; not a VST 2 plug-in");
    if (!host.instantiate(entry)) throw Failure("--plugin " + path + ": the entry point returned no effect");
    host.setTimeInfo(transportAt(position, rate));
    host.open();
}

Host::~Host() {
    // Suspends a running effect before it is closed, also when an exception ends the render.
    if (running) stop();
    // The host library closes the effect (it deletes itself) and unloads the binary.
}

VstIntPtr Host::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) const {
    return host.dispatch(opcode, index, value, ptr, opt);
}

void Host::setProgram(int index) {
    host.dispatch(effBeginSetProgram);
    host.setProgram(index);
    host.dispatch(effEndSetProgram);
}

void Host::setProgramName(const std::string& name) { host.setProgramName(name.substr(0, kVstMaxProgNameLen)); }

void Host::setChunk(const std::vector<std::uint8_t>& bytes, bool program) {
    // Only a single program is bracketed by the begin and end calls; a bank goes in without them.
    if (program) host.dispatch(effBeginSetProgram);
    host.setChunk(bytes, program);
    if (program) host.dispatch(effEndSetProgram);
}

void Host::start(double sampleRate, int blockSize) {
    rate = sampleRate;
    // Every start plays from song position zero again.
    position = 0.0;
    host.setTimeInfo(transportAt(position, rate));
    host.setSampleRate(static_cast<float>(sampleRate));
    host.setBlockSize(blockSize);
    host.resume();
    host.startProcess();
    running = true;
}

void Host::stop() {
    host.stopProcess();
    host.suspend();
    running = false;
}

void Host::process(float** in, float** out, int frames) {
    host.processReplacing(in, out, frames);
    // Advanced after the call, so the effect sees the position of the block's first frame: with
    // blocks of 512, first 0, then 512.
    advanceTransport(frames);
}

void Host::process(double** in, double** out, int frames) {
    host.processDoubleReplacing(in, out, frames);
    advanceTransport(frames);
}

void Host::advanceTransport(int frames) {
    position += frames;
    host.setTimeInfo(transportAt(position, rate));
}

}  // namespace Render

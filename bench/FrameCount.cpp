// Processes frames at 48000 Hz with the default program, with callgrind's
// instrumentation switched on around the processing loop only, so that
// callgrind's instruction count divided by the frame count is the engine's
// cost per stereo frame. With events, each 512-frame call comes after that
// many unbound controller events spread over it, each starting a sub-block,
// so that the difference to a count without events is their cost.
// Usage: brisolen_framecount [frames] [path: 0 SSE2, 1 SSE4.1, 2 AVX, 3 AVX2,
// -1 or absent: the fastest the processor runs] [events per call]
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::atol(argv[1]) : 48000;
    constexpr int kBlock = 512;
    BenchSupport::isolateUserFolder();
    BenchSupport::Instance instance(48000.0f, kBlock);
    const int path = argc > 2 ? std::atoi(argv[2]) : -1;
    const int events = argc > 3 ? std::atoi(argv[3]) : 0;
    if (path >= 0 && !instance.reverb->useEnginePath(EnginePath(path))) {
        std::fprintf(stderr, "this processor cannot run that path\n");
        return 1;
    }
    BenchSupport::NoiseBlock block(kBlock);
    // Modulation wheel messages, which no parameter is bound to.
    std::vector<VstMidiEvent> midi(events > 0 ? events : 0);
    std::unique_ptr<char[]> listBytes(new char[sizeof(VstEvents) + midi.size() * sizeof(VstEvent*)]());
    VstEvents* list = reinterpret_cast<VstEvents*>(listBytes.get());
    list->numEvents = VstInt32(midi.size());
    VstEvent** slots = reinterpret_cast<VstEvent**>(listBytes.get() + offsetof(VstEvents, events));
    for (std::size_t i = 0; i < midi.size(); ++i) {
        VstMidiEvent& m = midi[i];
        std::memset(&m, 0, sizeof m);
        m.type = kVstMidiType;
        m.byteSize = sizeof m;
        m.deltaFrames = VstInt32(i * kBlock / midi.size());
        m.midiData[0] = char(0xB0);
        m.midiData[1] = 1;
        m.midiData[2] = char(i * 8 % 128);
        slots[i] = reinterpret_cast<VstEvent*>(&m);
    }
    // One block first, so the first block's parameter conversion stays outside the count.
    block.process(*instance.reverb, kBlock);

    CALLGRIND_ZERO_STATS;
    CALLGRIND_START_INSTRUMENTATION;
    for (long done = 0; done < frames; done += kBlock) {
        const int n = frames - done < kBlock ? int(frames - done) : kBlock;
        if (!midi.empty()) instance.reverb->processEvents(list);
        block.process(*instance.reverb, n);
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    std::printf("%ld frames on the %s path, last output %g\n", frames, enginePathName(instance.reverb->enginePath()),
                block.outL[0]);
    return 0;
}

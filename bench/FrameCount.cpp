// Processes frames at 48000 Hz with the default program, with callgrind's
// instrumentation switched on around the processing loop only, so that
// callgrind's instruction count divided by the frame count is the engine's
// cost per stereo frame. Usage: brisolen_framecount [frames] [path: 0 SSE2,
// 1 SSE4.1, 2 AVX, 3 AVX2; the fastest the processor runs if absent]
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>

#include "bench/BenchSupport.h"

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::atol(argv[1]) : 48000;
    constexpr int kBlock = 512;
    BenchSupport::isolateUserFolder();
    BenchSupport::Instance instance(48000.0f, kBlock);
    if (argc > 2 && !instance.reverb->useEnginePath(EnginePath(std::atoi(argv[2])))) {
        std::fprintf(stderr, "this processor cannot run that path\n");
        return 1;
    }
    BenchSupport::NoiseBlock block(kBlock);
    // One block first, so the first block's parameter conversion stays outside the count.
    block.process(*instance.reverb, kBlock);

    CALLGRIND_ZERO_STATS;
    CALLGRIND_START_INSTRUMENTATION;
    for (long done = 0; done < frames; done += kBlock) {
        const int n = frames - done < kBlock ? int(frames - done) : kBlock;
        block.process(*instance.reverb, n);
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    std::printf("%ld frames on the %s path, last output %g\n", frames, enginePathName(instance.reverb->enginePath()),
                block.outL[0]);
    return 0;
}

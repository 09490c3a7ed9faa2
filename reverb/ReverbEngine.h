// Everything the per-frame network reads and writes besides the delay memory.
#pragma once

#include <cstdint>

#include "reverb/DcBlocker.h"
#include "reverb/DelayRegion.h"
#include "reverb/DiffuserPair.h"
#include "reverb/Lfo.h"
#include "reverb/NormalizedSection.h"
#include "reverb/Smoother.h"

// The frame loop works through a block in chunks of at most this many frames,
// one block of the network at a time, with that block's states and
// coefficients in registers. Each chunk loads and stores every block's
// states once, which longer chunks spread over more frames; much longer ones
// lose more to the first-level cache than they save (measured: 104 frames
// beat 64, 96 and 128).
constexpr int kChunkFrames = 104;
constexpr int kDrawsPerFrame = 5;

// Noise phases drawn ahead of the frames that use them, in the order drawn
// (NoiseSource::value turns them into values): values[first, count) are not
// used yet. Room for several chunks' draws, so that what is left over moves
// to the front only now and then, not after every short chunk.
struct NoiseAhead {
    static constexpr std::int32_t kCapacity = 4 * kDrawsPerFrame * kChunkFrames;
    double values[kCapacity];
    std::int32_t first = 0;
    std::int32_t count = 0;
};

struct ReverbEngine {
    DiffuserPair lines[kDiffuserLineCount / 2];  // lines 2k (lane 0) and 2k + 1 (lane 1)
    NormalizedSection loopDamping[2];            // loop delays A and B
    NormalizedSection highPass;                  // input, 40 Hz
    NormalizedSection lowPass;                   // input, 16 kHz
    DcBlocker dcBlocker;
    SmootherPair gains;    // lanes: input gain, output gain
    SmootherPair offsets;  // lanes: pre-delay offset (frames), modulation depth
    Stereo gainTargets;    // lanes: input gain target, output gain target
    Stereo offsetTargets;  // lanes: pre-delay offset target, modulation depth target
    Stereo preDelayLimit;  // both lanes: the largest pre-delay read offset, N - 1.5 frames
    Stereo smootherB, smootherA;
    Stereo pairLengths[kDiffuserLineCount / 2];  // lanes: lengths of lines 2k and 2k + 1 (halved for k >= 4)
    Lfo lfo;
    Stereo dryGain;  // in both lanes
    RegionCursor cursors[kRegionCount];
    // Frames per chunk: kChunkFrames, or fewer when a region is shorter (at
    // very low rates), since a chunk reads the loop delays before it writes
    // them and finds each of its positions in a region from the first.
    std::int32_t chunkFrames = kChunkFrames;
    NoiseAhead noise;
};

// Everything the per-frame network reads and writes besides the delay memory,
// grouped so that each diffuser line's coefficients and states share a few
// cache lines.
#pragma once

#include "reverb/DcBlocker.h"
#include "reverb/DelayRegion.h"
#include "reverb/DiffuserJunction.h"
#include "reverb/Lfo.h"
#include "reverb/NormalizedSection.h"
#include "reverb/Smoother.h"

struct ReverbEngine {
    DiffuserLine lines[kDiffuserLineCount];
    NormalizedSection loopDamping[2];  // loop delays A and B
    NormalizedSection highPass;        // input, 40 Hz
    NormalizedSection lowPass;         // input, 16 kHz
    DcBlocker dcBlocker;
    SmootherPair gains;       // lanes: input gain, output gain
    SmootherPair offsets;     // lanes: pre-delay offset (frames), modulation depth
    Stereo gainTargets;       // lanes: input gain target, output gain target
    Stereo offsetTargets;     // lanes: pre-delay offset target, modulation depth target
    Stereo preDelayLimit;     // both lanes: the largest pre-delay read offset, N - 1.5 frames
    Stereo smootherB, smootherA;
    Stereo pairLengths[kDiffuserLineCount / 2];  // lanes: lengths of lines 2k and 2k + 1 (halved for k >= 4)
    Lfo lfo;
    Stereo dryGain;  // in both lanes
    RegionLanes lanes;
};

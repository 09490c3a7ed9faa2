// DC blocker on the wet signal: y = r y' + (x - x'), a zero at 0 Hz and a
// pole just inside it (time constant 25 ms).
#pragma once

#include "reverb/Stereo.h"

double designDcBlocker(double sampleRate);

struct DcBlocker {
    Stereo r;
    Stereo prevOut, prevIn;

    void clear() noexcept { prevOut = prevIn = zeroStereo(); }
    [[gnu::always_inline]] Stereo step(Stereo x) noexcept {
        const Stereo y = r * prevOut + (x - prevIn);
        prevIn = x;
        prevOut = y;
        return y;
    }
};

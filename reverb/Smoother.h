// Parameter smoother: a bilinear one-pole low-pass at 3 Hz with unit gain at
// 0 Hz. Two smoothed quantities share one register; the coefficients are the
// same for all of them.
#pragma once

#include "reverb/Stereo.h"

struct SmootherCoefs {
    double b = 0.0, a = 0.0;
};

// From the true sample rate (not the clamped one): the glide is 3 Hz in real time.
SmootherCoefs designSmoother(double sampleRate);

struct SmootherPair {
    Stereo prevIn, prevOut;

    void restOn(Stereo target) noexcept { prevIn = prevOut = target; }
    [[gnu::always_inline]] Stereo step(Stereo target, Stereo b, Stereo a) noexcept {
        const Stereo y = (target + prevIn) * b + a * prevOut;
        prevIn = target;
        prevOut = y;
        return y;
    }
};

// The modulation source: a triangle LFO whose rate jitters by up to 0.2 %
// with the noise source, shaped into four quadrature values of amplitude
// depth / 2 with zero slope at the peaks.
#pragma once

#include "reverb/Stereo.h"

struct Lfo {
    double phase = 0.0;      // 0..1
    double increment = 0.0;  // cycles per frame

    // noise: one draw in -1..1; depth: the smoothed modulation depth D.
    // Returns (m0, m1); m2 = -m0 and m3 = -m1.
    Stereo step(double noise, double depth) noexcept { return step(noise, both(depth)); }
    // The same with D in both lanes.
    [[gnu::always_inline]] Stereo step(double noise, Stereo depth) noexcept {
        phase = phase + (noise * 0.001 + 1.001) * increment;
        if (phase > 1.0) phase = phase - 1.0;
        const Stereo X = both(4.0 * phase);
        // Lane 0: w = |2 - |X - 1|| - 1. Lane 1: u = |0 - |X - 2|| - 1, where
        // |0 - y| is y itself, so both triangles share the same operations.
        const Stereo inner = absolute(X - stereo(1.0, 2.0));
        const Stereo v = absolute(stereo(2.0, 0.0) - inner) - both(1.0);
        const Stereo shaped = (both(0.75) - both(0.25) * (v * v)) * v;
        return depth * shaped;
    }
};

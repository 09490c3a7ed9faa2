// A diffuser line: a modulated delay region coupled to the signal path by an
// allpass-like junction whose direct gain is 0.6 at 0 Hz and -s at half the
// sample rate, with a reflection that rotates (or swaps) the channels of the
// returning signal and a damping section on the way back into the region.
#pragma once

#include "reverb/NormalizedSection.h"

struct JunctionCoefs {
    double cA = 0.0, cB = 0.0, a = 0.0;
};

// lengthFrames: the line's region length; highMagnitude: s, 0.5 or 0.7.
JunctionCoefs designJunction(int lengthFrames, double highMagnitude);

struct DiffuserLine {
    Stereo cA, cB, a;    // junction coefficients in both lanes
    Stereo sinMinusSin;  // (sn, -sn)
    Stereo cosCos;       // (cs, cs)
    Stereo vp, rp;       // junction states v-previous and r-previous
    NormalizedSection damping;

    void setJunction(const JunctionCoefs& c) noexcept {
        cA = both(c.cA);
        cB = both(c.cB);
        a = both(c.a);
    }
    // sn already carries the sign of the line (negated for odd lines).
    void setReflection(double cs, double sn) noexcept {
        sinMinusSin = stereo(sn, -sn);
        cosCos = both(cs);
    }
    void clear() noexcept {
        vp = rp = zeroStereo();
        damping.clear();
    }

    // x: the pair entering the junction; delayed: the region read at the
    // modulated offset. Returns the junction output; toRegion receives the
    // frame to write at the region's write position.
    Stereo step(Stereo x, Stereo delayed, Stereo& toRegion) noexcept {
        // rL = dL sn + dR cs, rR = dR (-sn) + dL cs: the reflection's sums
        // with their terms commuted, and dR (-sn) is exactly -(dR sn).
        const Stereo r = delayed * sinMinusSin + swapped(delayed) * cosCos;
        const Stereo v = x - a * vp - cA * r - cB * rp;
        const Stereo out = cB * v + cA * vp + a * r + rp;
        toRegion = damping.step(vp);
        vp = v;
        rp = r;
        return out;
    }
};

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

// Two diffuser lines side by side, lane 0 one line and lane 1 the other, with
// a register for the left channels and one for the right: the reflection mixes
// the channels of each line, so this layout needs no lane moves, and one
// register of each coefficient serves both lines and both channels.
struct DiffuserPair {
    Stereo cA, cB, a;  // junction coefficients
    Stereo sn, cs;     // reflection sine (negated for odd lines) and cosine
    Stereo vpLeft, vpRight, rpLeft, rpRight;  // junction states v-previous and r-previous
    NormalizedSection damping;                // its s1 and s2 are the left channels' states
    Stereo s1Right, s2Right;                  // the right channels' damping states

    void setJunction(int lane, const JunctionCoefs& c) noexcept;
    void setReflection(int lane, double cosine, double sine) noexcept;
    void setDamping(int lane, const NormalizedCoefs& c) noexcept;
    void clear() noexcept {
        vpLeft = vpRight = rpLeft = rpRight = s1Right = s2Right = zeroStereo();
        damping.clear();
    }

    // xLeft, xRight: the values entering the two junctions, replaced by their
    // outputs; delayedLeft, delayedRight: each line's region read at its
    // modulated offset. toLeft and toRight receive the frames to write at the
    // regions' write positions.
    [[gnu::always_inline]] void step(Stereo& xLeft, Stereo& xRight, Stereo delayedLeft, Stereo delayedRight,
                                     Stereo& toLeft, Stereo& toRight) noexcept {
        const Stereo rLeft = delayedLeft * sn + delayedRight * cs;
        const Stereo rRight = delayedLeft * cs - delayedRight * sn;
        xLeft = junction(xLeft, rLeft, vpLeft, rpLeft, toLeft, damping.s1, damping.s2);
        xRight = junction(xRight, rRight, vpRight, rpRight, toRight, s1Right, s2Right);
    }

private:
    // One channel of both lines: v = x - a vp - cA r - cB rp and the output
    // cB v + cA vp + a r + rp; the damping filters the previous vp into the
    // region, so the loop through the line holds one extra frame.
    [[gnu::always_inline]] Stereo junction(Stereo x, Stereo r, Stereo& vp, Stereo& rp, Stereo& toRegion, Stereo& s1,
                                           Stereo& s2) noexcept {
        const Stereo v = x - a * vp - cA * r - cB * rp;
        const Stereo out = cB * v + cA * vp + a * r + rp;
        toRegion = damping.stepOn(vp, s1, s2);
        vp = v;
        rp = r;
        return out;
    }
};

// The one second-order filter topology of the engine. Its states stay small
// and well scaled even for corners far below the sample rate, which is why it
// replaces the direct form everywhere.
#pragma once

#include "reverb/Stereo.h"

struct NormalizedCoefs {
    double k = 0.0, p = 0.0, b0 = 0.0, b1 = 0.0, b2 = 0.0;
};

// H(z) = (B0 + B1 z^-1 + B2 z^-2) / (1 + a1 z^-1 + a2 z^-2); needs 1 + a1 + a2 > 0.
NormalizedCoefs normalizedFromDirectForm(double B0, double B1, double B2, double a1, double a2);

// Audio-EQ-cookbook sections at the normalised angle w = 2 pi f / rate, with
// alpha = sin(w) / (2 Q) worked out by the caller.
NormalizedCoefs cookbookLowPass(double w, double alpha);
NormalizedCoefs cookbookHighPass(double w, double alpha);

// The section's per-frame step on any register type whose operators act lane
// by lane (the coefficients' type C may hold fewer lanes, shared by several):
// v = p s1 + k (x - s2); y = b0 v + b1 s1 + b2 s2; s2 = s2 + k v; s1 = v.
template <class C, class V>
[[gnu::always_inline]] inline V normalizedStep(const C& k, const C& p, const C& b0, const C& b1, const C& b2, V& s1,
                                               V& s2, V x) noexcept {
    const V v = p * s1 + k * (x - s2);
    const V y = b0 * v + b1 * s1 + b2 * s2;
    s2 = s2 + k * v;
    s1 = v;
    return y;
}

// Stereo section: coefficients in both lanes, states per channel.
struct NormalizedSection {
    Stereo k, p, b0, b1, b2;
    Stereo s1, s2;

    void setCoefs(const NormalizedCoefs& c) noexcept {
        k = both(c.k);
        p = both(c.p);
        b0 = both(c.b0);
        b1 = both(c.b1);
        b2 = both(c.b2);
    }
    void clear() noexcept { s1 = s2 = zeroStereo(); }

    [[gnu::always_inline]] Stereo step(Stereo x) noexcept { return normalizedStep(k, p, b0, b1, b2, s1, s2, x); }
};

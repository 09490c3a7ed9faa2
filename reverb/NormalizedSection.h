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

    // v = p s1 + k (x - s2); y = b0 v + b1 s1 + b2 s2; s2 = s2 + k v; s1 = v.
    // Written out (the operands of sums and products commuted, which is
    // exact) because this way every coefficient and state is a memory
    // operand of the instruction that uses it: 17 instructions, where the
    // compiler's allocation finds about 20.
    Stereo step(Stereo x) noexcept {
        Stereo v, y;
        asm("subpd %[s2], %[x]\n\t"
            "mulpd %[k], %[x]\n\t"
            "movapd %[p], %[v]\n\t"
            "mulpd %[s1], %[v]\n\t"
            "addpd %[x], %[v]\n\t"
            "movapd %[b0], %[y]\n\t"
            "mulpd %[v], %[y]\n\t"
            "movapd %[b1], %[x]\n\t"
            "mulpd %[s1], %[x]\n\t"
            "addpd %[x], %[y]\n\t"
            "movapd %[b2], %[x]\n\t"
            "mulpd %[s2], %[x]\n\t"
            "addpd %[x], %[y]\n\t"
            "movapd %[v], %[s1]\n\t"
            "mulpd %[k], %[v]\n\t"
            "addpd %[s2], %[v]\n\t"
            "movapd %[v], %[s2]"
            : [x] "+x"(x), [v] "=&x"(v), [y] "=&x"(y), [s1] "+m"(s1), [s2] "+m"(s2)
            : [k] "m"(k), [p] "m"(p), [b0] "m"(b0), [b1] "m"(b1), [b2] "m"(b2));
        return y;
    }
};

// A diffuser line: a modulated delay region coupled to the signal path by an
// allpass-like junction whose direct gain is 0.6 at 0 Hz and -s at half the
// sample rate, with a reflection that rotates (or swaps) the channels of the
// returning signal and a damping section on the way back into the region.
#pragma once

#include "reverb/NormalizedSection.h"
#include "reverb/PairLanes.h"

struct JunctionCoefs {
    double cA = 0.0, cB = 0.0, a = 0.0;
};

// lengthFrames: the line's region length; highMagnitude: s, 0.5 or 0.7.
JunctionCoefs designJunction(int lengthFrames, double highMagnitude);

// Lines 2k and 2k + 1 (line 0 and line 1 of the pair below) in PairLanes.
struct DiffuserPair {
    PairLanes cA, cB, a;    // junction coefficients
    PairLanes sinMinusSin;  // (sn, -sn) for each line (sn negated for odd lines)
    PairLanes cosCos;       // cs in every lane
    PairLanes vp, rp;       // junction states v-previous and r-previous
    PairLanes k, p, b0, b1, b2;  // damping section
    PairLanes s1, s2;

    void setJunction(int line, const JunctionCoefs& c) noexcept;
    void setReflection(int line, double cs, double sn) noexcept;
    void setDamping(int line, const NormalizedCoefs& c) noexcept;
    void clear() noexcept;
};

// A pair's per-frame step in registers of type V (PairLanes.h), with the
// values that both channels of a line share in registers of type C.
template <class V, class C = V>
struct DiffuserPairStep {
    C cA, cB, a, cosCos;
    V sinMinusSin, vp, rp;
    C k, p, b0, b1, b2;
    V s1, s2;

    DiffuserPairStep() = default;
    [[gnu::always_inline]] explicit DiffuserPairStep(const DiffuserPair& d) noexcept {
        load(cA, d.cA); load(cB, d.cB); load(a, d.a); load(sinMinusSin, d.sinMinusSin); load(cosCos, d.cosCos);
        load(vp, d.vp); load(rp, d.rp); load(k, d.k); load(p, d.p); load(b0, d.b0); load(b1, d.b1); load(b2, d.b2);
        load(s1, d.s1); load(s2, d.s2);
    }
    [[gnu::always_inline]] void storeStates(DiffuserPair& d) const noexcept {
        store(d.vp, vp); store(d.rp, rp); store(d.s1, s1); store(d.s2, s2);
    }

    // The reflection of each line's region read at its modulated offset:
    // rL = dL sn + dR cs, rR = dR (-sn) + dL cs, the sums with their terms
    // commuted, and dR (-sn) is exactly -(dR sn).
    [[gnu::always_inline]] V reflection(V delayed) const noexcept {
        return delayed * sinMinusSin + otherChannel(delayed) * cosCos;
    }

    // x: the values entering the junctions; r: the reflections of the
    // regions' reads. Returns the junction outputs; toRegion receives the
    // values to write at the regions' write positions.
    [[gnu::always_inline]] V step(V x, V r, V& toRegion) noexcept {
        const V v = x - a * vp - cA * r - cB * rp;
        const V out = cB * v + cA * vp + a * r + rp;
        // The damping filters the previous vp into the region, so the loop
        // through the line holds one extra frame.
        toRegion = normalizedStep(k, p, b0, b1, b2, s1, s2, vp);
        vp = v;
        rp = r;
        return out;
    }
};

/*
 * Works out one line's junction coefficients and writes a line's values into its lane of the
 * shared registers, leaving the other lane and all states untouched.
 */
#include "reverb/DiffuserJunction.h"

#include "reverb/Shelf.h"

JunctionCoefs designJunction(int lengthFrames, double highMagnitude) {
    constexpr double kPi = 3.141592653589793;
    const double T = tangent(kPi / (2.0 * lengthFrames));
    JunctionCoefs c;
    c.a = (T - 1.0) / (T + 1.0);
    // The sum cA + cB = 0.6 (1 + a) sets the gain at 0 Hz, the difference cA - cB = (1 - a) s that
    // at half the rate. For 2 frames T = 1 and a = 0, so s = 0.5 gives 0.55 and 0.05.
    c.cA = ((1.0 - c.a) * highMagnitude + 0.6 * (1.0 + c.a)) / 2.0;
    c.cB = ((c.a - 1.0) * highMagnitude + 0.6 * (1.0 + c.a)) / 2.0;
    return c;
}

namespace {

void setLane(Stereo& v, int lane, double value) {
    // Either form keeps the other lane's value.
    v = lane == 0 ? _mm_move_sd(v, _mm_set_sd(value)) : _mm_unpacklo_pd(v, _mm_set_sd(value));
}

}  // namespace

void DiffuserPair::setJunction(int lane, const JunctionCoefs& c) noexcept {
    setLane(cA, lane, c.cA);
    setLane(cB, lane, c.cB);
    setLane(a, lane, c.a);
}

void DiffuserPair::setReflection(int lane, double cosine, double sine) noexcept {
    setLane(cs, lane, cosine);
    setLane(sn, lane, sine);
}

void DiffuserPair::setDamping(int lane, const NormalizedCoefs& c) noexcept {
    setLane(damping.k, lane, c.k);
    setLane(damping.p, lane, c.p);
    setLane(damping.b0, lane, c.b0);
    setLane(damping.b1, lane, c.b1);
    setLane(damping.b2, lane, c.b2);
}

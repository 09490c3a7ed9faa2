/*
 * Designs a line's junction and spreads its coefficients over adjacent left and right lanes, so
 * one register operation serves both channels; the setters leave the states alone, and clear
 * resets only those.
 */
#include "reverb/DiffuserPair.h"

#include "reverb/Shelf.h"

JunctionCoefs designJunction(int lengthFrames, double highMagnitude) {
    constexpr double kPi = 3.141592653589793;
    // A longer line gives a smaller T and an a nearer -1; a length of 1 would ask for the tangent
    // of pi/2.
    const double T = tangent(kPi / (2.0 * lengthFrames));
    JunctionCoefs c;
    c.a = (T - 1.0) / (T + 1.0);
    c.cA = ((1.0 - c.a) * highMagnitude + 0.6 * (1.0 + c.a)) / 2.0;
    c.cB = ((c.a - 1.0) * highMagnitude + 0.6 * (1.0 + c.a)) / 2.0;
    return c;
}

namespace {

// The lanes of one line: its left and its right channel.
void setLine(PairLanes& lanes, int line, double left, double right) {
    lanes.lane[2 * line] = left;
    lanes.lane[2 * line + 1] = right;
}

}  // namespace

void DiffuserPair::setJunction(int line, const JunctionCoefs& c) noexcept {
    setLine(cA, line, c.cA, c.cA);
    setLine(cB, line, c.cB, c.cB);
    setLine(a, line, c.a, c.a);
}

void DiffuserPair::setReflection(int line, double cs, double sn) noexcept {
    setLine(sinMinusSin, line, sn, -sn);
    setLine(cosCos, line, cs, cs);
}

void DiffuserPair::setDamping(int line, const NormalizedCoefs& c) noexcept {
    setLine(k, line, c.k, c.k);
    setLine(p, line, c.p, c.p);
    setLine(b0, line, c.b0, c.b0);
    setLine(b1, line, c.b1, c.b1);
    setLine(b2, line, c.b2, c.b2);
}

void DiffuserPair::clear() noexcept { vp = rp = s1 = s2 = PairLanes{}; }

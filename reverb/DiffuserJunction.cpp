#include "reverb/DiffuserJunction.h"

#include "reverb/Shelf.h"

JunctionCoefs designJunction(int lengthFrames, double highMagnitude) {
    constexpr double kPi = 3.141592653589793;
    const double T = tangent(kPi / (2.0 * lengthFrames));
    JunctionCoefs c;
    c.a = (T - 1.0) / (T + 1.0);
    c.cA = ((1.0 - c.a) * highMagnitude + 0.6 * (1.0 + c.a)) / 2.0;
    c.cB = ((c.a - 1.0) * highMagnitude + 0.6 * (1.0 + c.a)) / 2.0;
    return c;
}

/*
 * Computes the smoother's one-pole coefficients.
 */
#include "reverb/Smoother.h"

#include "reverb/Shelf.h"

SmootherCoefs designSmoother(double sampleRate) {
    constexpr double kPi = 3.141592653589793;
    const double T = tangent(3.0 * kPi / sampleRate);
    const double E = (T - 1.0) / (T + 1.0);
    // b = (1 - a) / 2 gives unit gain.
    return {(1.0 + E) / 2.0, -E};
}

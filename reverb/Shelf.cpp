/*
 * Turns a corner frequency and two gains into first-order shelf coefficients.
 */
#include "reverb/Shelf.h"

#include <cmath>

double tangent(double x) { return std::sin(x) / std::cos(x); }

ShelfDesign designShelf(double corner, double lowGain, double highGain) {
    constexpr double kPi = 3.141592653589793;
    const double t = tangent(kPi * corner);
    const double l = std::sqrt(lowGain / highGain);
    ShelfDesign s;
    s.h = (t - l) / (t + l);
    // The sum n0 + n1 is (1 + h) * lowGain, giving lowGain at 0 Hz.
    s.n0 = ((1.0 - s.h) * highGain + (1.0 + s.h) * lowGain) / 2.0;
    s.n1 = ((s.h - 1.0) * highGain + (1.0 + s.h) * lowGain) / 2.0;
    return s;
}

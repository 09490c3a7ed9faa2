/*
 * Turns the cookbook's direct-form low-pass and high-pass coefficients into those that
 * normalizedStep runs on.
 */
#include "reverb/NormalizedSection.h"

#include <cmath>

NormalizedCoefs normalizedFromDirectForm(double B0, double B1, double B2, double a1, double a2) {
    NormalizedCoefs c;
    c.p = a2;
    // Eliminating s1 and s2 from the step gives a1 = k * k - 1 - p, hence this root.
    c.k = std::sqrt(1.0 + a1 + a2);
    c.b0 = B0 / c.k;
    c.b1 = -B2 / c.k;
    // This is the gain at DC: 1 for the low-pass, 0 for the high-pass.
    c.b2 = (B0 + B1 + B2) / (c.k * c.k);
    return c;
}

NormalizedCoefs cookbookLowPass(double w, double alpha) {
    const double cw = std::cos(w);
    const double a0 = 1.0 + alpha;
    const double a1 = -2.0 * cw / a0;
    const double a2 = (1.0 - alpha) / a0;
    const double B0 = (1.0 - cw) / (2.0 * a0);
    const double B1 = (1.0 - cw) / a0;
    return normalizedFromDirectForm(B0, B1, B0, a1, a2);
}

NormalizedCoefs cookbookHighPass(double w, double alpha) {
    const double cw = std::cos(w);
    const double a0 = 1.0 + alpha;
    const double a1 = -2.0 * cw / a0;
    const double a2 = (1.0 - alpha) / a0;
    const double B0 = (1.0 + cw) / (2.0 * a0);
    const double B1 = -(1.0 + cw) / a0;
    return normalizedFromDirectForm(B0, B1, B0, a1, a2);
}

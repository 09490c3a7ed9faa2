#include "reverb/DampingSection.h"

#include <cmath>

#include "reverb/Shelf.h"

NormalizedCoefs designDamping(double lowGain, double highGain, double highCorner, double lowCorner) {
    const ShelfDesign hi = designShelf(highCorner, lowGain, highGain);
    // The low shelf lifts nothing above its corner and adds gL^2 below it,
    // so low frequencies decay three times as fast.
    const ShelfDesign lo = designShelf(lowCorner, lowGain * lowGain, 1.0);
    const double B0 = hi.n0 * lo.n0;
    const double B1 = hi.n0 * lo.n1 + hi.n1 * lo.n0;
    const double B2 = hi.n1 * lo.n1;
    return normalizedFromDirectForm(B0, B1, B2, hi.h + lo.h, hi.h * lo.h);
}

RegionLoss regionLoss(int lengthFrames, double lowExponent, double highExponent) {
    const double L = lengthFrames;
    return {std::pow(10.0, L * lowExponent), std::pow(10.0, L * highExponent)};
}

RegionLoss regionLossViaDecibels(int lengthFrames, double lowExponent, double highExponent) {
    const double L = lengthFrames;
    const double lowDb = 20.0 * L * lowExponent;
    const double highDb = 20.0 * L * highExponent;
    return {std::pow(10.0, lowDb / 20.0), std::pow(10.0, highDb / 20.0)};
}

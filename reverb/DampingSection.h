// The frequency-dependent loss of one delay region: a high shelf times a low
// shelf in one normalized section. Its gain is lowGain^3 at 0 Hz, about
// lowGain between the corners and highGain at half the sample rate.
#pragma once

#include "reverb/NormalizedSection.h"

// Gains per pass through the region; corners as frequency / sample rate.
NormalizedCoefs designDamping(double lowGain, double highGain, double highCorner, double lowCorner);

// The gains of a region of lengthFrames frames for the per-frame loss
// exponents (base 10) of the low and high bands.
struct RegionLoss {
    double lowGain, highGain;
};
RegionLoss regionLoss(int lengthFrames, double lowExponent, double highExponent);
// The same through decibels, as the loop delays compute it.
RegionLoss regionLossViaDecibels(int lengthFrames, double lowExponent, double highExponent);

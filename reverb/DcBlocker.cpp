#include "reverb/DcBlocker.h"

#include <cmath>

double designDcBlocker(double sampleRate) {
    // The time constant was chosen in single precision; keep its exact value.
    constexpr double kSeconds = static_cast<double>(0.025f);
    return std::exp(-1.0 / (sampleRate * kSeconds));
}

// The reverberation time of a rendered tail: the energy decay curve by
// backward integration (Schroeder) and a line fitted to part of it.
#pragma once

#include <vector>

namespace Render {

// An octave band for the measurement: fourth-order Butterworth high-pass at
// centre/sqrt(2) and low-pass at centre*sqrt(2).
class OctaveBand {
public:
    OctaveBand(double centre, double rate);
    double run(double x) noexcept {
        for (Section& s : sections) x = s.run(x);
        return x;
    }

private:
    struct Section {
        double b0, b1, b2, a1, a2;
        double z1 = 0, z2 = 0;
        double run(double x) noexcept {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };
    Section sections[4];
};

struct DecayFit {
    bool valid = false;
    double rt60 = 0;       // seconds
    int range = 0;         // dB the line was fitted over: 30 (T30), 20 or 10
    double slope = 0;      // dB per second
    double intercept = 0;  // dB at the curve's start
};

// 10 log10 of the energy from each frame to the end over the total; 0 dB first.
std::vector<float> decayCurve(const std::vector<double>& energy);

// Least squares over -5 dB .. -(5 + range) dB, with range the largest of 30,
// 20, 10 after whose end the fitted line falls at least 15 dB more before
// the tail ends, so that the truncated integration does not bend the fit.
DecayFit fitDecay(const std::vector<float>& curve, double rate);

}  // namespace Render

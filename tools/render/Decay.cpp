/*
 * Measures how fast a rendered tail dies away. OctaveBand can first limit the signal to one band,
 * sample by sample; decayCurve turns energies per frame into a falling curve in dB, and fitDecay
 * fits a line to that curve and extends it to a drop of 60 dB.
 */
#include "tools/render/Decay.h"

#include <cmath>

namespace Render {

OctaveBand::OctaveBand(double centre, double rate) {
    constexpr double kPi = 3.141592653589793;
    // The Q of the two sections of a fourth-order Butterworth filter.
    const double qs[2] = {0.5411961001461970, 1.3065629648763766};
    // Keeps corners below half the rate. For a 16000 Hz band at 44100 Hz the low-pass would lie at
    // 22627 Hz and is held at 19845 Hz.
    const double nyquistGuard = 0.45 * rate;
    for (int k = 0; k < 4; ++k) {
        // Sections 0 and 1 are the high-pass, 2 and 3 the low-pass; k & 1 gives each pair both Q
        // values.
        const bool high = k < 2;
        double f = high ? centre / std::sqrt(2.0) : centre * std::sqrt(2.0);
        if (f > nyquistGuard) f = nyquistGuard;
        const double w = 2.0 * kPi * f / rate;
        const double alpha = std::sin(w) / (2.0 * qs[k & 1]);
        const double c = std::cos(w);
        const double a0 = 1.0 + alpha;
        Section& s = sections[k];
        if (high) {
            s.b0 = (1.0 + c) / 2.0 / a0;
            s.b1 = -(1.0 + c) / a0;
        } else {
            s.b0 = (1.0 - c) / 2.0 / a0;
            s.b1 = (1.0 - c) / a0;
        }
        s.b2 = s.b0;
        s.a1 = -2.0 * c / a0;
        s.a2 = (1.0 - alpha) / a0;
    }
}

std::vector<float> decayCurve(const std::vector<double>& energy) {
    std::vector<float> curve(energy.size());
    double sum = 0.0;
    // Adds from the end, so each entry holds the energy still to come: {3, 1} becomes {4, 1}, then
    // 0 and -6.02 dB. Silence gives -300 instead of the logarithm of zero.
    for (std::size_t i = energy.size(); i-- > 0;) {
        sum += energy[i];
        curve[i] = static_cast<float>(sum);
    }
    const double total = sum;
    for (float& c : curve) c = total > 0.0 && c > 0.0f ? static_cast<float>(10.0 * std::log10(c / total)) : -300.0f;
    return curve;
}

DecayFit fitDecay(const std::vector<float>& curve, double rate) {
    DecayFit fit;
    if (curve.size() < 8) return fit;
    for (int range : {30, 20, 10}) {
        const double top = -5.0, bottom = -5.0 - range;
        std::size_t first = 0;
        while (first < curve.size() && curve[first] > top) ++first;
        std::size_t last = first;
        while (last < curve.size() && curve[last] > bottom) ++last;
        // The curve must reach the bottom level and give at least five points; otherwise the next
        // smaller range is tried.
        if (last >= curve.size() || last - first < 4) continue;
        // Times relative to first keep the sums well conditioned.
        double n = 0, st = 0, sy = 0, stt = 0, sty = 0;
        for (std::size_t i = first; i <= last; ++i) {
            const double t = double(i - first) / rate;
            const double y = curve[i];
            n += 1;
            st += t;
            sy += y;
            stt += t * t;
            sty += t * y;
        }
        const double det = n * stt - st * st;
        if (!(det > 0)) continue;
        const double slope = (n * sty - st * sy) / det;
        if (!(slope < 0)) continue;
        // A tail cut off less than 15 dB below the fitted part bends the curve
        // down there (by 0.14 dB at 15 dB, 0.46 dB at 10 dB).
        if (-slope * double(curve.size() - 1 - last) / rate < 15.0) continue;
        fit.valid = true;
        fit.slope = slope;
        // Moves the line from first back to the curve's start.
        fit.intercept = (sy - slope * st) / n - slope * double(first) / rate;
        // A slope of -30 dB per second gives 2 seconds.
        fit.rt60 = -60.0 / slope;
        fit.range = range;
        return fit;
    }
    return fit;
}

}  // namespace Render

/*
 * Tabulates the parameters' curves and texts, and converts with them in both directions:
 * paramNormalised inverts paramValue's curve, while paramDisplay runs paramValue forward and
 * prints the result in the row's format.
 */
#include "reverb/ParamRecord.h"

#include <cstdio>

// The display formats, and which values are computed in double, are part of
// the texts hosts show.
const ParamRecord kParamRecords[kParamRecordCount] = {
    {"mode", "mode", "", 0.0f, ParamShape::choice, 0, 0, 0, nullptr, false, {"send", "insert"}},
    {"output", "output", "dB", 0.5f, ParamShape::level, 0, 0, 0, "%.1f", false, {}},
    {"LF cut", "LF damp", "Hz", 0.24f, ParamShape::exponential, 40, 5, 2, "%2.0f", false, {}},
    {"HF cut", "HF cutoff", "kHz", 0.5f, ParamShape::exponential, 1, 4, 2, "%2.2f", false, {}},
    {"predel.", "pre-delay", "ms", 0.25f, ParamShape::linear, 100, 0, 0, "%.0f", false, {}},
    {"RT", "reverb time", "s", 0.5f, ParamShape::exponential, 0.25, 10, 2, "%2.2f", false, {}},
    {"HF damp", "HF decay", "s", 0.5f, ParamShape::exponential, 1, 2, 2, "%.2f", true, {}},
    {"mod.", "modulation", "%", 0.25f, ParamShape::linear, 100, 0, 0, "%.0f", false, {}},
};

double paramNormalised(const ParamRecord& r, double v) {
    double x = v;
    switch (r.shape) {
    // Undoes 20 log10(x^2): -12.04 dB gives 0.25, whose root is 0.5.
    case ParamShape::level: x = std::sqrt(std::pow(10.0, v / 20.0)); break;
    case ParamShape::linear: x = v / r.scale; break;
    // For "LF cut", 200 Hz gives log(5) / (2 log(5)) = 0.5. A v of 0 gives minus infinity, which
    // the clamp turns into 0.
    case ParamShape::exponential: x = std::log(v / r.scale) / (r.power * std::log(r.base)); break;
    case ParamShape::choice: break;
    }
    // A NaN, as from the log of a negative v, fails the first comparison and becomes 0.
    return x > 0.0 ? (x < 1.0 ? x : 1.0) : 0.0;
}

void paramDisplay(const ParamRecord& r, float x, char* text, std::size_t size) {
    switch (r.shape) {
    case ParamShape::choice: std::snprintf(text, size, "%s", r.choices[x >= 0.5f ? 1 : 0]); break;
    case ParamShape::level:
        // Also where x * x underflows to 0.
        if (x * x > 0.0f)
            std::snprintf(text, size, r.format, double(paramValue(r, x)));
        else
            std::snprintf(text, size, "-inf");
        break;
    case ParamShape::linear:
    case ParamShape::exponential:
        // The argument's type picks the precision of paramValue; the float result is widened only
        // after it is computed, so its rounding shows in the text.
        std::snprintf(text, size, r.format, r.doubleDisplay ? paramValue(r, double(x)) : double(paramValue(r, x)));
        break;
    }
    // Needs size to be at least 1.
    text[size - 1] = '\0';
}

// One record per parameter of the reverb: its names, its unit, its curve and
// the curve's inverse, and its display. The engine's conversions, the display
// texts, the panel and the tools all read it. In the order of Reverb::ParamIndex.
#pragma once

#include <cmath>
#include <cstddef>

enum class ParamShape {
    choice,       // below 0.5 the first of two texts, else the second
    level,        // 20 log10(x^2) dB: -inf at 0, 0 dB at 1
    linear,       // scale * x
    exponential,  // scale * base^(power * x)
};

struct ParamRecord {
    const char* name;     // what hosts show (effGetParamName)
    const char* caption;  // the panel's caption
    const char* unit;     // the display's unit (effGetParamLabel)
    float defaultValue;   // normalised
    ParamShape shape;
    double scale, base, power;  // of the linear and exponential shapes
    const char* format;         // printf format of the displayed value
    bool doubleDisplay;         // the display computes the value in double, not float
    const char* choices[2];     // the choice shape's texts
};

constexpr int kParamRecordCount = 8;
extern const ParamRecord kParamRecords[kParamRecordCount];

// The value in the unit at normalised x, computed in T: the engine designs its
// filters in double, most display texts are computed in float. The range is
// the values at 0 and 1.
template <typename T>
T paramValue(const ParamRecord& r, T x) {
    switch (r.shape) {
    case ParamShape::level: return T(20) * std::log10(x * x);
    case ParamShape::linear: return T(r.scale) * x;
    case ParamShape::exponential: return T(r.scale) * std::pow(T(r.base), T(r.power) * x);
    case ParamShape::choice: break;
    }
    return x;
}

// The inverse curve: the normalised value whose value in the unit is v,
// clamped to 0..1. For a choice, v is 0 or 1.
double paramNormalised(const ParamRecord& r, double v);

// The display text of x, at most size - 1 characters and terminated.
void paramDisplay(const ParamRecord& r, float x, char* text, std::size_t size);

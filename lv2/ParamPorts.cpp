/*
 * Builds the port table once from the parameter records and converts values both ways between a
 * port's unit and 0..1. A program's stored values are decoded to 0..1 and then take the same path
 * as live ones, so presets, defaults and ports agree. Both directions read their limits from
 * kParamPorts, so its dynamic initialisation must have run before they are called.
 */
#include "lv2/ParamPorts.h"

#include <cmath>
#include <cstring>

#include "core/Chunk.h"
#include "reverb/FactoryPrograms.h"
#include "reverb/ParamRecord.h"

namespace Lv2 {

namespace {

// The port cannot reach minus infinity: its lowest value stands for silence.
constexpr float kSilentDb = -90.0f;

// Symbols are stable names: sessions and presets refer to ports by them.
constexpr const char* kSymbols[kParamPortCount] = {"mode",     "output", "lf_cut",  "hf_cut",
                                                   "predelay", "rt",     "hf_damp", "mod"};

PortUnit unitOf(const char* unit) {
    struct Name {
        const char* text;
        PortUnit unit;
    };
    const Name names[] = {{"dB", PortUnit::db}, {"Hz", PortUnit::hz}, {"kHz", PortUnit::khz},
                          {"ms", PortUnit::ms}, {"s", PortUnit::s},   {"%", PortUnit::percent}};
    for (const Name& n : names)
        if (std::strcmp(unit, n.text) == 0) return n.unit;
    return PortUnit::none;
}

// Starts from 0..1, which a choice keeps. A level gets the silence floor instead of its curve's
// lower end; the other shapes take both ends from the curve at 0 and 1.
ParamPort portOf(int i) {
    const ParamRecord& r = kParamRecords[i];
    ParamPort p{kSymbols[i], r.caption, unitOf(r.unit), 0.0f, 1.0f, false, false};
    switch (r.shape) {
    case ParamShape::choice: p.enumeration = true; break;
    case ParamShape::level: p.minimum = kSilentDb, p.maximum = float(paramValue(r, 1.0)); break;
    case ParamShape::linear:
    case ParamShape::exponential:
        p.minimum = float(paramValue(r, 0.0));
        p.maximum = float(paramValue(r, 1.0));
        p.logarithmic = r.shape == ParamShape::exponential;
        break;
    }
    return p;
}

float clampTo(const ParamPort& p, float v) { return v < p.minimum ? p.minimum : (v > p.maximum ? p.maximum : v); }

}  // namespace

static_assert(kParamPortCount == kParamRecordCount, "one port per parameter record");

// A larger count needs another portOf call here: a missing entry would be zeroed without an error.
const ParamPort kParamPorts[kParamPortCount] = {portOf(0), portOf(1), portOf(2), portOf(3),
                                               portOf(4), portOf(5), portOf(6), portOf(7)};

float portValue(std::int32_t param, float normalised) {
    if (param < 0 || param >= kParamPortCount) return 0.0f;
    const ParamRecord& r = kParamRecords[param];
    const ParamPort& p = kParamPorts[param];
    if (r.shape == ParamShape::choice) return normalised >= 0.5f ? 1.0f : 0.0f;
    // Written as a negation so that NaN gives silence too.
    if (r.shape == ParamShape::level && !(normalised > 0.0f)) return p.minimum;
    return clampTo(p, float(paramValue(r, double(normalised))));
}

float normalisedValue(std::int32_t param, float portValue) {
    // NaN would pass through clampTo, as both its comparisons are false.
    if (param < 0 || param >= kParamPortCount || std::isnan(portValue)) return 0.0f;
    const ParamRecord& r = kParamRecords[param];
    const ParamPort& p = kParamPorts[param];
    const float v = clampTo(p, portValue);
    if (r.shape == ParamShape::choice) return v >= 0.5f ? 1.0f : 0.0f;
    // The counterpart of portValue: -90 dB gives exactly 0, not a point low on the curve.
    if (r.shape == ParamShape::level && v <= kSilentDb) return 0.0f;
    return float(paramNormalised(r, v));
}

// Both indices must be in range, since they are used here before portValue checks param.
float programPortValue(std::int32_t program, std::int32_t param) {
    return portValue(param, PlugCore::decodeChunkValue(kFactoryPrograms[program].values[param]));
}

float defaultPortValue(std::int32_t param) { return programPortValue(0, param); }

}  // namespace Lv2

#include "lv2/ParamPorts.h"

#include <cmath>

#include "core/Chunk.h"
#include "reverb/FactoryPrograms.h"

namespace Lv2 {

namespace {

// The port cannot reach minus infinity: its lowest value stands for silence.
constexpr float kSilentDb = -90.0f;

float clamp01(double x) { return x < 0.0 ? 0.0f : (x > 1.0 ? 1.0f : static_cast<float>(x)); }

}  // namespace

// Index order is the plug-in's parameter order.
const ParamPort kParamPorts[kParamPortCount] = {
    {"mode", "mode", PortUnit::none, 0.0f, 1.0f, false, true},
    {"output", "output", PortUnit::db, kSilentDb, 0.0f, false, false},
    {"lf_cut", "LF damp", PortUnit::hz, 40.0f, 1000.0f, true, false},
    {"hf_cut", "HF cutoff", PortUnit::khz, 1.0f, 16.0f, true, false},
    {"predelay", "pre-delay", PortUnit::ms, 0.0f, 100.0f, false, false},
    {"rt", "reverb time", PortUnit::s, 0.25f, 25.0f, true, false},
    {"hf_damp", "HF decay", PortUnit::s, 1.0f, 4.0f, true, false},
    {"mod", "modulation", PortUnit::percent, 0.0f, 100.0f, false, false},
};

float portValue(std::int32_t param, float normalised) {
    const double x = normalised;
    double v = 0.0;
    switch (param) {
    case 0: v = x >= 0.5 ? 1.0 : 0.0; break;
    case 1: v = x > 0.0 ? 40.0 * std::log10(x) : kSilentDb; break;  // 20 log10(x^2)
    case 2: v = 40.0 * std::pow(5.0, 2.0 * x); break;
    case 3: v = std::pow(4.0, 2.0 * x); break;
    case 4: v = x * 100.0; break;
    case 5: v = 0.25 * std::pow(10.0, 2.0 * x); break;
    case 6: v = std::pow(2.0, 2.0 * x); break;
    case 7: v = x * 100.0; break;
    default: return 0.0f;
    }
    const ParamPort& p = kParamPorts[param];
    const float f = static_cast<float>(v);
    return f < p.minimum ? p.minimum : (f > p.maximum ? p.maximum : f);
}

float normalisedValue(std::int32_t param, float portValue) {
    if (param < 0 || param >= kParamPortCount || std::isnan(portValue)) return 0.0f;
    const ParamPort& p = kParamPorts[param];
    const double v = portValue < p.minimum ? p.minimum : (portValue > p.maximum ? p.maximum : portValue);
    switch (param) {
    case 0: return v >= 0.5 ? 1.0f : 0.0f;
    case 1: return v <= kSilentDb ? 0.0f : clamp01(std::sqrt(std::pow(10.0, v / 20.0)));
    case 2: return clamp01(std::log(v / 40.0) / (2.0 * std::log(5.0)));
    case 3: return clamp01(std::log(v) / (2.0 * std::log(4.0)));
    case 4: return clamp01(v / 100.0);
    case 5: return clamp01(std::log10(v / 0.25) / 2.0);
    case 6: return clamp01(std::log2(v) / 2.0);
    default: return clamp01(v / 100.0);
    }
}

float programPortValue(std::int32_t program, std::int32_t param) {
    return portValue(param, PlugCore::decodeChunkValue(kFactoryPrograms[program].values[param]));
}

float defaultPortValue(std::int32_t param) { return programPortValue(0, param); }

}  // namespace Lv2

// The parameters as the core holds them, the conversion of parameter values
// into the engine's targets and coefficients, and the display texts, all from
// the parameter records.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "reverb/DampingSection.h"
#include "reverb/ParamRecord.h"
#include "reverb/Reverb.h"

namespace {

constexpr double kPi = 3.141592653589793;

static_assert(kParamRecordCount == Reverb::kParamCount, "one record per parameter");

double valueOf(std::int32_t index, float x) { return paramValue(kParamRecords[index], double(x)); }

// Direction of each line pair's reflection: +1 and -1 rotate the returning
// channels against each other, 0 swaps them.
constexpr double kSigma[kDiffuserLineCount / 2] = {1, -1, 1, -1, 0, 1, -1, 0};

// Conversions never run below this rate: slower hosts get the 44.1 kHz sound
// played slower rather than filters designed at or beyond their Nyquist limit.
constexpr double kMinCookRate = 44100.0;

}  // namespace

float preDelayOffsetTarget(float value, std::int32_t preDelayFrames) {
    return (1.0f - value) * (float(preDelayFrames) - 2.0f);
}

void Reverb::describeParameters() {
    for (std::int32_t i = 0; i < kParamCount; ++i) {
        PlugCore::Param& p = param(i);
        const ParamRecord& r = kParamRecords[i];
        p.name = r.name;
        p.label = r.unit;
        p.defaultValue = r.defaultValue;
        p.set(r.defaultValue);
        p.flags = i == kMode ? PlugCore::kParamGlobal : 0;
    }
}

void Reverb::cookParameters() noexcept {
    float x[kParamCount];
    for (std::int32_t i = 0; i < kParamCount; ++i) x[i] = param(i).cookedValue;
    const double fs = std::max(double(getSampleRate()), kMinCookRate);
    ReverbEngine& e = engine;

    // Per-frame loss exponents: 10^kRT per frame is 60 dB over RT seconds.
    const double rt = valueOf(kReverbTime, x[kReverbTime]);
    const double kRT = -3.0 / (rt * fs);
    const double highDecay = valueOf(kHighDamp, x[kHighDamp]);
    const double kHF = kRT - 3.0 / (highDecay * fs);
    const double highCorner = 1000.0 * valueOf(kHighCut, x[kHighCut]) / fs;  // kHz
    const double lowCorner = valueOf(kLowCut, x[kLowCut]) / fs;

    for (int k = 0; k < 2; ++k) {
        const RegionLoss loss = regionLossViaDecibels(layout.regions[kLoopA + k].length, kRT, kHF);
        e.loopDamping[k].setCoefs(designDamping(loss.lowGain, loss.highGain, highCorner, lowCorner));
    }
    for (int i = 0; i < kDiffuserLineCount; ++i) {
        DiffuserPair& pair = e.lines[i / 2];
        const int lane = i & 1;
        const int L = layout.regions[i].length;
        const RegionLoss loss = regionLoss(L, kRT, kHF);
        pair.setDamping(lane, designDamping(loss.lowGain, loss.highGain, highCorner, lowCorner));
        const double angle = double(L) * kSigma[i / 2] * 4.0 * kPi / fs;
        const double sn = std::sin(angle);
        pair.setReflection(lane, std::cos(angle), lane ? -sn : sn);
        pair.setJunction(lane, designJunction(L, i < 8 ? 0.5 : 0.7));
    }

    const double highPassW = 2.0 * kPi * 40.0 / fs;
    e.highPass.setCoefs(cookbookHighPass(highPassW, std::sin(highPassW) * 0.8976660682226211));
    const double lowPassW = 2.0 * kPi * 16000.0 / fs;
    e.lowPass.setCoefs(cookbookLowPass(lowPassW, std::sin(lowPassW) / (2.0 * 0.6)));

    // The single-precision steps below are part of the sound's definition.
    const double inputGain = std::sqrt(20.0) * std::pow(10.0, double(x[kReverbTime] * (-2.0f / 3.0f)));
    const float outputGain = x[kOutput] * x[kOutput] * 4.0f;
    const float lfoRate = std::pow(10.0f, 2.0f * x[kModulation]) * 0.01f;
    e.lfo.increment = double(lfoRate) / fs;
    const float depth = std::pow(x[kModulation] + 0.01f, 0.1f) * 0.05f;
    const float preDelayOffset = preDelayOffsetTarget(x[kPreDelayTime], layout.regions[kPreDelay].length);
    e.gainTargets = stereo(inputGain, outputGain);
    e.offsetTargets = stereo(preDelayOffset, depth);
    e.dryGain = both(x[kMode] >= 0.5f ? 1.0 : 0.0);
}

void Reverb::formatDisplay(std::int32_t index, char* text, float x) {
    constexpr std::size_t kSize = 8;  // the host's parameter text holds 7 characters
    if (index >= 0 && index < kParamCount) {
        paramDisplay(kParamRecords[index], x, text, kSize);
        return;
    }
    std::snprintf(text, kSize, "%.0f", double(x * 100.0f));  // any other index: percent
    text[kSize - 1] = '\0';
}

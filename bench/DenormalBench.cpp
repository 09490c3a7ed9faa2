// Time per block while a tail decays to silence: one second of noise, then
// a minute of silence at 48 kHz with the longest program. Without denormal
// protection the blocks get slower as the state sinks below the smallest
// normal double; flat figures mean the engine stays out of that range.
// Prints, per 5-second stretch, the tail's level and the median and worst
// time per block (fastest of three runs), then the ratio of the slowest
// stretch to the first one of silence.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/BenchSupport.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;
constexpr int kNoiseSeconds = 1;
constexpr int kSilenceSeconds = 60;
constexpr int kStretchSeconds = 5;
constexpr int kRuns = 3;

struct Stretch {
    double medianMicros = 1e30, worstMicros = 1e30, peak = 0.0;
    long subnormals = 0;
};

std::vector<Stretch> run(int program) {
    BenchSupport::Instance instance(kRate, kBlock);
    instance.reverb->setProgram(program);
    instance.reverb->setParameter(Reverb::kReverbTime, 1.0f);
    std::vector<double> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
    double* inputs[2] = {inL.data(), inR.data()};
    double* outputs[2] = {outL.data(), outR.data()};
    const int blocksPerSecond = static_cast<int>(kRate) / kBlock;
    for (int b = 0; b < kNoiseSeconds * blocksPerSecond; ++b) {
        BenchSupport::fillNoise(inL, 2 * b + 1);
        BenchSupport::fillNoise(inR, 2 * b + 2);
        instance.reverb->processDoubleReplacing(inputs, outputs, kBlock);
    }
    std::fill(inL.begin(), inL.end(), 0.0);
    std::fill(inR.begin(), inR.end(), 0.0);
    std::vector<Stretch> stretches;
    const int blocksPerStretch = kStretchSeconds * blocksPerSecond;
    std::vector<double> times(static_cast<std::size_t>(blocksPerStretch));
    for (int s = 0; s < kSilenceSeconds / kStretchSeconds; ++s) {
        Stretch st;
        st.peak = 0.0;
        for (int b = 0; b < blocksPerStretch; ++b) {
            const auto start = std::chrono::steady_clock::now();
            instance.reverb->processDoubleReplacing(inputs, outputs, kBlock);
            const auto end = std::chrono::steady_clock::now();
            times[static_cast<std::size_t>(b)] = std::chrono::duration<double, std::micro>(end - start).count();
            for (int i = 0; i < kBlock; ++i) {
                st.peak = std::max({st.peak, std::fabs(outL[i]), std::fabs(outR[i])});
                if (std::fpclassify(outL[i]) == FP_SUBNORMAL || std::fpclassify(outR[i]) == FP_SUBNORMAL) ++st.subnormals;
            }
        }
        std::sort(times.begin(), times.end());
        st.medianMicros = times[times.size() / 2];
        st.worstMicros = times.back();
        stretches.push_back(st);
    }
    return stretches;
}

}  // namespace

int main() {
    BenchSupport::isolateUserFolder();
    const int program = 15;  // "Space": the longest decay of the factory bank
    std::vector<Stretch> best = run(program);
    for (int r = 1; r < kRuns; ++r) {
        const std::vector<Stretch> again = run(program);
        for (std::size_t s = 0; s < best.size(); ++s) {
            best[s].medianMicros = std::min(best[s].medianMicros, again[s].medianMicros);
            best[s].worstMicros = std::min(best[s].worstMicros, again[s].worstMicros);
        }
    }
    std::printf("%d frames per block at %.0f Hz, program %d, reverb time 1.0; %d s of noise, then silence\n", kBlock,
                kRate, program, kNoiseSeconds);
    std::printf("%-14s %12s %14s %13s %11s\n", "silence", "tail dBFS", "median us", "worst us", "subnormal");
    double slowest = 0.0;
    for (std::size_t s = 0; s < best.size(); ++s) {
        const Stretch& st = best[s];
        const double db = st.peak > 0.0 ? 20.0 * std::log10(st.peak) : -999.0;
        std::printf("%3zu s - %3zu s  %12.1f %14.2f %13.2f %11ld\n", s * kStretchSeconds, (s + 1) * kStretchSeconds, db,
                    st.medianMicros, st.worstMicros, st.subnormals);
        slowest = std::max(slowest, st.medianMicros);
    }
    std::printf("slowest stretch / first stretch (median per block): %.3f\n", slowest / best[0].medianMicros);
    return 0;
}

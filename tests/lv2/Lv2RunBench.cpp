// The cost of one LV2 run against the VST 2.4 process call it wraps, both
// binaries loaded as hosts load them, in the same program: 512 frames of
// noise at 48 kHz, the parameters still, no MIDI.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <vector>

#include "lv2/Uris.h"
#include "tests/lv2/Lv2TestHost.h"
#include "vst/AEffect.h"

namespace {

// Frames per call, and also the length of each buffer and the block size given to both plug-ins.
constexpr int kBlock = 512;

// Answers the version query with 2400 and everything else with 0. VST 2 entry points commonly
// return null when that query gives 0.
VstIntPtr vstHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// A fixed seed gives both benchmarks the same input. The top 24 bits of s fit a float exactly and
// map to -0.5 up to just below 0.5; the right channel is the left one inverted.
struct Noise {
    std::vector<float> l, r, outL, outR;
    Noise() : l(kBlock), r(kBlock), outL(kBlock), outR(kBlock) {
        std::uint32_t s = 1;
        for (int i = 0; i < kBlock; ++i) {
            s = s * 1664525u + 1013904223u;
            l[std::size_t(i)] = float(s >> 8) / 16777216.0f - 0.5f;
            r[std::size_t(i)] = -l[std::size_t(i)];
        }
    }
};

// Calls the descriptor's run directly, so that the time measured holds none of the test host's own
// work.
void lv2Run(benchmark::State& state) {
    std::string error;
    const LV2_Descriptor* d = Lv2Test::bundleDescriptor(error);
    if (!d) {
        state.SkipWithError(error.c_str());
        // SkipWithError does not leave the function, so the return is needed.
        return;
    }
    Lv2Test::Instance lv2(d, 48000.0, kBlock);
    Noise n;
    // The ports keep these pointers for every run below, so the vectors must not be resized while
    // the loop runs.
    d->connect_port(lv2.raw(), Lv2::kPortInLeft, n.l.data());
    d->connect_port(lv2.raw(), Lv2::kPortInRight, n.r.data());
    d->connect_port(lv2.raw(), Lv2::kPortOutLeft, n.outL.data());
    d->connect_port(lv2.raw(), Lv2::kPortOutRight, n.outR.data());
    d->connect_port(lv2.raw(), Lv2::kPortMidiIn, nullptr);
    lv2.activate();
    // One untimed run first, so that work done only once stays out of the measurement.
    d->run(lv2.raw(), kBlock);
    for (auto _ : state) {
        d->run(lv2.raw(), kBlock);
        benchmark::DoNotOptimize(n.outL.data());
    }
    // An item is one frame, so the reported rate is frames per second and can be compared between
    // the benchmarks.
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(lv2Run)->Unit(benchmark::kMicrosecond);

void vstProcess(benchmark::State& state) {
    void* module = dlopen(BRISOLEN_VST_BINARY, RTLD_NOW | RTLD_LOCAL);
    using Entry = AEffect* (*)(audioMasterCallback);
    const auto entry = module ? reinterpret_cast<Entry>(dlsym(module, "VSTPluginMain")) : nullptr;
    AEffect* fx = entry ? entry(&vstHost) : nullptr;
    if (!fx) {
        state.SkipWithError("the VST binary did not load");
        return;
    }
    fx->dispatcher(fx, effOpen, 0, 0, nullptr, 0.0f);
    fx->dispatcher(fx, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    fx->dispatcher(fx, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
    // Processing has to be switched on before the first processReplacing, after rate and block
    // size are set.
    fx->dispatcher(fx, effMainsChanged, 0, 1, nullptr, 0.0f);
    Noise n;
    float* in[2] = {n.l.data(), n.r.data()};
    float* out[2] = {n.outL.data(), n.outR.data()};
    fx->processReplacing(fx, in, out, kBlock);
    for (auto _ : state) {
        fx->processReplacing(fx, in, out, kBlock);
        benchmark::DoNotOptimize(n.outL.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    // A VST 2 plug-in frees itself on effClose, so fx must not be used after this.
    fx->dispatcher(fx, effClose, 0, 0, nullptr, 0.0f);
}
BENCHMARK(vstProcess)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

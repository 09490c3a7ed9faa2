// The engine's cost per stereo frame at common rates, and the cost of making
// an instance (parameter table, factory bank, defaults file).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/BenchSupport.h"

namespace {

constexpr int kBlock = 512;

void engine(benchmark::State& state) {
    const float rate = float(state.range(0));
    BenchSupport::Instance instance(rate, kBlock);
    BenchSupport::NoiseBlock block(kBlock);
    block.process(*instance.reverb, kBlock);
    for (auto _ : state) {
        block.process(*instance.reverb, kBlock);
        benchmark::DoNotOptimize(block.outL.data());
        benchmark::ClobberMemory();
    }
    const double frames = double(state.iterations()) * kBlock;
    // Time per stereo frame, and seconds of audio per second of one core
    // (the real-time factor).
    state.counters["per_frame"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter(frames / rate, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(std::int64_t(frames));
}
BENCHMARK(engine)->Arg(44100)->Arg(48000)->Arg(96000)->Unit(benchmark::kMicrosecond);

void creation(benchmark::State& state) {
    for (auto _ : state) {
        Reverb reverb(BenchSupport::hostCallback);
        benchmark::DoNotOptimize(&reverb);
    }
}
BENCHMARK(creation)->Unit(benchmark::kMicrosecond);

// Setting up for a rate and resuming: sizing, allocating and clearing the memory.
void resume(benchmark::State& state) {
    Reverb reverb(BenchSupport::hostCallback);
    reverb.setBlockSize(kBlock);
    float rate = 44100.0f;
    for (auto _ : state) {
        rate = rate == 44100.0f ? 48000.0f : 44100.0f;
        reverb.setSampleRate(rate);
        reverb.resume();
    }
}
BENCHMARK(resume)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    BenchSupport::isolateUserFolder();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

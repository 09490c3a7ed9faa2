// The engine's cost per stereo frame at common rates, and the cost of making
// an instance (parameter table, factory bank, defaults file).
#include <benchmark/benchmark.h>

#include <cstdio>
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
BENCHMARK(engine)->Arg(8000)->Arg(44100)->Arg(48000)->Arg(96000)->Arg(192000)->Unit(benchmark::kMicrosecond);

// Each compiled form of the frame loop at 48000 Hz (0 SSE2, 1 SSE4.1, 2 AVX, 3 AVX2).
void enginePath(benchmark::State& state) {
    BenchSupport::Instance instance(48000.0f, kBlock);
    const EnginePath path = EnginePath(state.range(0));
    state.SetLabel(enginePathName(path));
    if (!instance.reverb->useEnginePath(path)) {
        state.SkipWithError("this processor cannot run the path");
        return;
    }
    BenchSupport::NoiseBlock block(kBlock);
    block.process(*instance.reverb, kBlock);
    for (auto _ : state) {
        block.process(*instance.reverb, kBlock);
        benchmark::DoNotOptimize(block.outL.data());
        benchmark::ClobberMemory();
    }
    const double frames = double(state.iterations()) * kBlock;
    state.counters["per_frame"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(enginePath)->DenseRange(0, kEnginePathCount - 1)->Unit(benchmark::kMicrosecond);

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
    std::printf("CPU: %s; fastest engine path: %s\n", BenchSupport::cpuModel().c_str(),
                enginePathName(fastestEnginePath()));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

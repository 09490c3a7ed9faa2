#include "reverb/Reverb.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "reverb/EngineFloatScope.h"
#include "ui/PlugEditVST.h"

namespace {

constexpr std::align_val_t kMemoryAlignment{64};

}  // namespace

Reverb::Reverb(audioMasterCallback audioMaster)
    : Plug(audioMaster, kProgramCount, kParamCount, "Brisolen Caverns"), engine{} {
    describeParameters();
    new Zarvex::PlugEditVST(this, this, &editorDesc);  // attaches itself as the editor
    loadFactoryBank();
    loadDefaults();
    // The delay memory is left as it is: a host may have resumed the effect
    // from inside the automation that the loads send.
}

bool Reverb::useEnginePath(EnginePath path) noexcept {
    if (!processorRuns(path)) return false;
    frameLoop = frameLoopFor(path);
    activePath = path;
    return true;
}

Reverb::~Reverb() {
    // The base would delete the editor only after the parameter table is gone.
    AEffEditor* ownEditor = getEditor();
    setEditor(nullptr);
    delete ownEditor;
    freeMemory();
}

void Reverb::freeMemory() noexcept {
    if (memory) ::operator delete(static_cast<void*>(memory), kMemoryAlignment);
    memory = nullptr;
}

void Reverb::setSampleRate(float newRate) {
    Plug::setSampleRate(newRate);
    rateServable.store(servableRate(newRate), std::memory_order_relaxed);
}

void Reverb::setupForSampleRate() {
    freeMemory();
    const double fs = getSampleRate();
    if (!layoutForRate(fs, layout)) return;

    ReverbEngine& e = engine;
    for (int r = 0; r < kRegionCount; ++r) e.cursors[r].place(layout.regions[r]);
    // The resume rests the pre-delay smoother on its target, which the last
    // conversion made for the old line: the same setting for the new one.
    const std::int32_t preDelayFrames = layout.regions[kPreDelay].length;
    const float preDelay = param(kPreDelayTime).cookedValue;
    if (preDelay >= 0.0f)
        e.offsetTargets = stereo(preDelayOffsetTarget(preDelay, preDelayFrames), rightOf(e.offsetTargets));
    // Targets stay within 0..N - 2 frames; the half frame more leaves room for
    // the smoother's rounding and keeps the read's second frame within one wrap.
    e.preDelayLimit = both(double(preDelayFrames) - 1.5);
    e.chunkFrames = kChunkFrames;
    for (const DelayRegion& region : layout.regions)
        if (region.length < e.chunkFrames) e.chunkFrames = region.length;
    // The second stage's lengths carry its scale 0.5: (L / 2) m is (L m) / 2
    // exactly, as scaling by a power of two never rounds (and a result too
    // small for a normal number is flushed to zero either way).
    for (int k = 0; k < kDiffuserLineCount / 2; ++k)
        e.pairLengths[k] = stereo(layout.regions[2 * k].length, layout.regions[2 * k + 1].length) *
                           both(k >= kDiffuserLineCount / 4 ? 0.5 : 1.0);
    const SmootherCoefs smoother = designSmoother(fs);
    e.smootherB = both(smoother.b);
    e.smootherA = both(smoother.a);
    e.dcBlocker.r = both(designDcBlocker(fs));

    const std::size_t bytes = std::size_t(layout.totalFrames) * kFrameBytes;
    void* block = ::operator new(bytes, kMemoryAlignment, std::nothrow);
    if (!block) return;
    std::memset(block, 0, bytes);
    memory = static_cast<Stereo*>(block);
}

void Reverb::resetState() {
    if (!memory) return;
    std::memset(static_cast<void*>(memory), 0, std::size_t(layout.totalFrames) * kFrameBytes);
    ReverbEngine& e = engine;
    for (RegionCursor& cursor : e.cursors) cursor.rewind();
    for (DiffuserPair& pair : e.lines) pair.clear();
    for (NormalizedSection& loop : e.loopDamping) loop.clear();
    e.highPass.clear();
    e.lowPass.clear();
    e.dcBlocker.clear();
    e.gains.restOn(e.gainTargets);
    e.offsets.restOn(e.offsetTargets);
    e.lfo.phase = 0.0;
}

bool Reverb::processBlock(bool changed, const PlugCore::TransportInfo&, double** inputs, double** outputs,
                          std::int32_t frames) noexcept {
    if (!memory || !rateServable.load(std::memory_order_relaxed)) {
        for (std::int32_t j = 0; j < frames; ++j) outputs[0][j] = outputs[1][j] = 0.0;
        return true;
    }
    if (changed) cookParameters();
    const EngineFloatScope scope;
    frameLoop(engine, noiseState(), reinterpret_cast<char*>(memory), {inputs[0], inputs[1], outputs[0], outputs[1]},
              frames);
    return true;
}

// Brisolen Caverns: a stereo reverberator of sixteen modulated diffuser lines
// and two damped loop delays behind an input filter, with a pre-delay after
// the network and a send or insert output.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/Plug.h"
#include "reverb/EnginePaths.h"
#include "reverb/ReverbEngine.h"
#include "ui/EditorDesc.h"
#include "ui/IEditBuilder.h"

// The pre-delay read offset, in frames, for the parameter's value and the
// line's length N: N - 2 .. 0, a delay of 2 .. N frames.
float preDelayOffsetTarget(float value, std::int32_t preDelayFrames);

class Reverb : public PlugCore::Plug, public Zarvex::IEditBuilder {
public:
    static constexpr std::int32_t kProgramCount = 16;
    static constexpr std::int32_t kParamCount = 8;
    enum ParamIndex : std::int32_t { kMode, kOutput, kLowCut, kHighCut, kPreDelayTime, kReverbTime, kHighDamp, kModulation };

    // The panel: 560 x 110 pixels, eight parameters, captions in 0xBDDF60 on "Texture".
    static const Zarvex::EditorDesc kEditorDesc;

    // Creates and attaches the editor (no window yet), then loads the factory bank and the defaults.
    explicit Reverb(audioMasterCallback audioMaster);
    // Deletes the editor first: a window still open must not outlive the parameters.
    ~Reverb() override;

    // Sizes the regions for the host's rate and allocates the delay memory;
    // an unservable rate or a failed allocation leaves the memory absent, and
    // the engine then outputs silence.
    void setupForSampleRate() override;
    void resetState() override;
    bool processBlock(bool changed, const PlugCore::TransportInfo& transport, double** inputs, double** outputs,
                      std::int32_t frames) noexcept override;
    void formatDisplay(std::int32_t index, char* text, float value) override;
    // Also notes whether the engine can serve the rate: an unservable one
    // gives silence from the next block on, with or without a resume.
    void setSampleRate(float newRate) override;

    // Also takes the request for the editor's size (Zarvex::kSizeRequestIndex).
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // The panel's knobs and switch (ReverbEditor.cpp).
    void build(Zarvex::PlugFrame* frame) override;

    // The frame loop to run: false, leaving the choice as it was, when the
    // processor cannot run the path. A new Reverb runs the fastest path the
    // processor runs. Not while processing.
    bool useEnginePath(EnginePath path) noexcept;
    EnginePath enginePath() const { return activePath; }

    // Read-only views of the engine, for tests and measurements.
    bool hasDelayMemory() const { return memory != nullptr; }
    const Stereo* delayMemory() const { return memory; }
    const DelayLayout& delayLayout() const { return layout; }
    const ReverbEngine& engineState() const { return engine; }

private:
    void describeParameters();
    void cookParameters() noexcept;
    void freeMemory() noexcept;

    Zarvex::EditorDesc editorDesc = kEditorDesc;
    Stereo* memory = nullptr;
    std::atomic<bool> rateServable{true};
    DelayLayout layout;
    ReverbEngine engine;
    EnginePath activePath = fastestEnginePath();
    FrameLoopFunction frameLoop = frameLoopFor(activePath);
};

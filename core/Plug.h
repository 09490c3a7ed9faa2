// PlugCore::Plug: the base of every effect. Answers the host for everything
// that is not signal processing, holds the parameter table and the programs,
// and turns host process calls into engine blocks of doubles split at MIDI
// event times. An engine fills the table and implements four operations.
#pragma once

#include <atomic>
#include <cstdint>
#include <emmintrin.h>
#include <memory>
#include <vector>

#include "core/NoiseSource.h"
#include "vst/AudioEffectX.h"

namespace PlugCore {

// Param.flags: the parameter belongs to no program; program changes leave it alone.
constexpr std::uint32_t kParamGlobal = 1;

constexpr std::int32_t kNoMidiKey = -1;

struct Param {
    float cookedValue = -1.0f;  // audio thread only
    float shownValue = 0.0f;    // editor thread only
    float defaultValue = 0.0f;
    std::atomic<float> value{0.0f};  // written from any thread, always within 0..1
    const char* name = nullptr;
    const char* label = nullptr;
    std::atomic<std::int32_t> midiKey{kNoMidiKey};  // sign-extended controller key, -1 unbound
    std::uint32_t flags = 0;

    float get() const { return value.load(std::memory_order_relaxed); }
    void set(float v) { value.store(v, std::memory_order_relaxed); }
    std::int32_t key() const { return midiKey.load(std::memory_order_relaxed); }
    void setKey(std::int32_t k) { midiKey.store(k, std::memory_order_relaxed); }
};

struct ParamTable {
    std::unique_ptr<Param[]> params;
    std::uint32_t count = 0;
    bool firstCheck = true;
};

constexpr int kProgramNameSize = 24;

struct Program {
    char name[kProgramNameSize] = {};  // always NUL-terminated
    std::unique_ptr<float[]> values;
};

struct TransportInfo {
    double tempo;           // beats per minute
    double ppqPosition;     // quarter notes at the start of the sub-block
    double beatsPerSample;  // tempo / (sampleRate * 60)
    double sampleRate;
};

class IParamCook {
public:
    // Called on the audio thread for every parameter whose value moved since the engine saw it.
    virtual bool cookParam(std::int32_t index) = 0;

protected:
    ~IParamCook() = default;
};

// The editor's side: told about changed values and finished MIDI learning.
class IParamNotify {
public:
    // false means busy: the value is offered again on the next poll.
    virtual bool valueChanged(std::int32_t index, float value) = 0;
    // Called from the audio thread; must not block.
    virtual void learnDone(std::int32_t index) = 0;

protected:
    ~IParamNotify() = default;
};

class alignas(16) Plug : public AudioEffectX, public IParamCook {
public:
    Plug(audioMasterCallback audioMaster, std::int32_t numPrograms, std::int32_t numParams,
         const char* productName);
    ~Plug() override;

    // Host requests.
    void resume() override;
    void setSampleRate(float newRate) override;
    void setBlockSize(VstInt32 newSize) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;
    void processDoubleReplacing(double** inputs, double** outputs, VstInt32 frames) override;
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
    void process(float** inputs, float** outputs, VstInt32 frames) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool getInputProperties(VstInt32 pin, VstPinProperties* properties) override;
    bool getOutputProperties(VstInt32 pin, VstPinProperties* properties) override;
    VstInt32 processEvents(VstEvents* events) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
    VstInt32 canDo(char* text) override;
    void setBlockSizeAndSampleRate(VstInt32 newBlockSize, float newSampleRate) override;

    // The engine's side.
    virtual const char* getInputPairName(std::int32_t pair);
    virtual const char* getOutputPairName(std::int32_t pair);
    virtual void setupForSampleRate() = 0;
    virtual void resetState() = 0;
    // Once per sub-block on the audio thread; true keeps the song clock running while stopped.
    virtual bool processBlock(bool changed, const TransportInfo& transport, double** inputs, double** outputs,
                              std::int32_t frames) noexcept = 0;
    // Writes the display text of parameter index at value; any thread.
    virtual void formatDisplay(std::int32_t index, char* text, float value) = 0;
    virtual std::int32_t getLatency();
    virtual void noteOn(std::int32_t note, std::int32_t velocity);
    virtual void noteOff(std::int32_t note, std::int32_t velocity);
    virtual void controlChange(std::uint16_t key, float value);
    // "display label" into text, which must hold both texts.
    virtual void getDisplayWithLabel(std::int32_t index, float value, char* text);

    bool cookParam(std::int32_t index) override;

    // Parameter table.
    void pollChanges(IParamNotify* notify);
    void takeValuesAsDefaults();
    void storeProgram(std::int32_t row);
    void bindMidiKey(std::int32_t index, std::int32_t key);

    // MIDI learn, for the editor.
    void beginLearn(std::int32_t index);
    void unlearn(std::int32_t index);
    void cancelLearn();
    std::int32_t getMidiKey(std::int32_t index) const;
    bool isLearning(std::int32_t index) const;

    // Factory bank and the per-user defaults file; constructing or editor thread.
    void loadFactoryBank();
    // The bank file the factory bank resource holds; its messages name the factory bank.
    void loadFactoryBankFile(const std::uint8_t* data, std::size_t size);
    void loadDefaults();
    void saveDefaults();

    // The state as a chunk: a bank (every program) or a program (current values).
    void buildChunk(bool isPreset, std::vector<std::uint8_t>& out) const;

    const char* getProductName() const { return productName; }
    const ParamTable& paramTable() const { return params; }
    Param& param(std::int32_t index) { return params.params[index]; }
    const Program& program(std::int32_t index) const { return programs[index]; }
    float pitchBendSemitones() const { return pitchBend; }
    std::uint16_t pitchBendRange() const { return bendRange; }

    // Next value of the chaotic noise sequence, in -1..1. Audio thread.
    double noise() noexcept { return noiseSource.draw<Sse2Truncate>(); }

protected:
    void allocateBuffers(std::int32_t frames);
    // The engine draws from the sequence directly, ahead of its use. Audio thread.
    NoiseSource& noiseState() noexcept { return noiseSource; }

private:
    struct CallState;
    template <bool accumulate>
    void processFloat(float** inputs, float** outputs, VstInt32 frames) noexcept;
    template <class Load, class Store>
    void runCall(VstInt32 frames, double** hostOutputs, Load&& load, Store&& store) noexcept;
    void runSubBlock(const CallState& call, std::int32_t pos, std::int32_t len) noexcept;
    std::int32_t dispatchEvents(std::int32_t first) noexcept;
    void handleController(std::uint16_t key, std::uint8_t value) noexcept;
    void handlePitchBend(std::uint8_t lsb, std::uint8_t msb) noexcept;
    bool readChunk(const std::uint8_t* data, std::int32_t byteSize);
    void chunkError(const char* reason) const;
    bool pinProperties(VstInt32 pin, std::uint32_t pairs, const char* (Plug::*pairName)(std::int32_t),
                       VstPinProperties* properties);

    const char* productName;
    std::unique_ptr<double[]> blockBuffer;
    std::int32_t workFrames = 0;  // frames per work channel in blockBuffer
    std::unique_ptr<double*[]> inputBuffers;
    std::unique_ptr<double*[]> outputBuffers;
    std::unique_ptr<double*[]> blockInputs;
    std::unique_ptr<double*[]> blockOutputs;
    std::uint32_t inputPairs = 1;
    std::uint32_t outputPairs = 1;
    bool needsSetup = true;
    VstEvents* pendingEvents = nullptr;
    double songPosition = 0.0;
    std::uint16_t rpnNumber = 0;
    std::uint16_t bendRange = 0x100;
    double pitchBend = 0.0;
    std::atomic<std::int32_t> learnIndex{-1};
    bool checkParams = false;
    bool soundOffPending = false;  // controller 120 arrived; served before the next sub-block
    bool clearedThisCall = false;
    std::vector<std::uint8_t> chunkBuffer;
    std::unique_ptr<Program[]> programs;
    NoiseSource noiseSource;
    ParamTable params;
};

}  // namespace PlugCore

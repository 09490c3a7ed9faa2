// A small host that drives a VST 2.4 plug-in binary the way a DAW does, and
// records everything the plug-in asks of it. For the tests, the CLI, the
// renderer and the benchmarks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tools/host/PluginLoader.h"
#include "vst/AEffect.h"

namespace vsthost {

using EntryProc = AEffect* (*)(audioMasterCallback);

// One call of the plug-in into the host.
struct CallbackRecord {
    VstInt32 opcode = 0;
    VstInt32 index = 0;
    VstIntPtr value = 0;
    float opt = 0.0f;
    bool nullEffect = false;  // the AEffect pointer was null
    bool inProcess = false;   // made from inside a process call
    std::string text;         // the capability asked by audioMasterCanDo
};

struct Automation {
    VstInt32 index;
    float value;
};

// A string answer. The buffer is pre-filled with kMarker, so a plug-in that
// leaves it alone gives untouched == true, and bytesTouched shows overruns.
struct StringReply {
    static constexpr unsigned char kMarker = 0xA5;
    static constexpr std::size_t kBufferSize = 512;
    VstIntPtr result = 0;
    std::string text;  // up to the first NUL within the written bytes
    bool untouched = true;
    std::size_t bytesTouched = 0;  // one past the last byte that differs from the marker
};

struct PinReply {
    VstIntPtr result = 0;
    VstPinProperties props{};  // pre-filled with StringReply::kMarker bytes
};

struct MidiEvent {
    VstInt32 deltaFrames;
    std::uint8_t status, data1, data2;
};

enum class Precision { Single, Double, Accumulating };

using Channels = std::vector<std::vector<double>>;

// What a process call did wrong with the host's buffers.
struct ProcessCheck {
    bool overrun = false;        // wrote past the frames it was given
    bool inputModified = false;  // wrote into separate input buffers
    bool unwritten = false;      // a replacing call left output samples unwritten
};

struct Stereo {
    std::vector<double> left, right;
};

class TestHost;

struct RenderOptions {
    int blockSize = 512;
    Precision precision = Precision::Single;
    bool inPlace = false;
    // Moves the configured transport on by each block (samplePos, ppqPos).
    bool advanceTransport = true;
    // Called before each block; may set parameters or queue events.
    std::function<void(TestHost&, int block, int startFrame, int frames)> beforeBlock;
};

class TestHost {
public:
    TestHost();
    ~TestHost();  // closes the effect if still open, then unloads the binary
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // --- loading ---
    // loadLibrary + instantiate("VSTPluginMain"). False with error() on failure.
    bool load(const std::string& path);
    bool loadLibrary(const std::string& path);
    // Calls the named entry with the host callback; fails when the name is not
    // exported, or when the entry returns null or a record without the magic.
    bool instantiate(const char* entryName = "VSTPluginMain");
    void* entryAddress(const char* name) const { return library_.symbol(name); }
    const std::string& error() const { return error_; }
    AEffect* effect() const { return effect_; }

    // --- what the host answers ---
    void setHostVersion(VstIntPtr v) { hostVersion_ = v; }  // 0 refuses
    void setTimeInfo(const VstTimeInfo& info);
    void clearTimeInfo();  // audioMasterGetTime answers null
    VstTimeInfo timeInfo() const;
    void setHostCanDo(const std::string& what, VstIntPtr answer);
    // What the host answers to an opcode it otherwise answers 0 (for one,
    // audioMasterSizeWindow: 1 when it resized its window).
    void setAnswer(VstInt32 opcode, VstIntPtr answer);
    // Called with every callback of the plug-in before it is answered, on the
    // calling thread and outside the host's lock, so it may call the plug-in
    // again (the effect is the callback's, also during the entry call), as
    // hosts that react at once to automation do. Empty: none.
    using CallbackHook = std::function<void(AEffect* effect, VstInt32 opcode, VstInt32 index, float opt)>;
    void setCallbackHook(CallbackHook hook) { callbackHook_ = std::move(hook); }
    double hostSampleRate() const { return sampleRate_; }
    int hostBlockSize() const { return blockSize_; }

    // --- the record of callbacks ---
    std::vector<CallbackRecord> calls() const;
    std::vector<CallbackRecord> callsOf(VstInt32 opcode) const;
    std::size_t countOf(VstInt32 opcode) const;
    std::vector<Automation> automation() const;
    std::vector<VstInt32> beginEdits() const;
    std::vector<VstInt32> endEdits() const;
    void clearCalls();
    // Runs on the plug-in's thread for each callback, after it is recorded and
    // before it is answered; not again for callbacks made while it runs.
    void setReaction(std::function<void(TestHost&, const CallbackRecord&)> reaction) {
        reaction_ = std::move(reaction);
    }

    // --- dispatcher; everything from here on needs a live effect ---
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    VstIntPtr open();
    void close();  // effClose; the AEffect is gone afterwards
    VstIntPtr setSampleRate(float rate);  // also what audioMasterGetSampleRate answers
    VstIntPtr setBlockSize(int frames);   // also what audioMasterGetBlockSize answers
    VstIntPtr resume() { return dispatch(effMainsChanged, 0, 1); }
    VstIntPtr suspend() { return dispatch(effMainsChanged, 0, 0); }
    VstIntPtr startProcess() { return dispatch(effStartProcess); }
    VstIntPtr stopProcess() { return dispatch(effStopProcess); }
    VstIntPtr setProcessPrecision(bool isDouble) { return dispatch(effSetProcessPrecision, 0, isDouble ? 1 : 0); }
    VstIntPtr setProgram(int program) { return dispatch(effSetProgram, 0, program); }
    int getProgram() { return static_cast<int>(dispatch(effGetProgram)); }
    VstIntPtr setProgramName(const std::string& name);
    StringReply getProgramName();
    StringReply getProgramNameIndexed(int program, int category = -1);
    StringReply getParameterName(int index) { return stringCall(effGetParamName, index); }
    StringReply getParameterLabel(int index) { return stringCall(effGetParamLabel, index); }
    StringReply getParameterDisplay(int index) { return stringCall(effGetParamDisplay, index); }
    StringReply getEffectName() { return stringCall(effGetEffectName, 0); }
    StringReply getVendorString() { return stringCall(effGetVendorString, 0); }
    StringReply getProductString() { return stringCall(effGetProductString, 0); }
    VstIntPtr getVendorVersion() { return dispatch(effGetVendorVersion); }
    VstIntPtr canDo(const std::string& what);
    PinReply getInputProperties(int pin) { return pinCall(effGetInputProperties, pin); }
    PinReply getOutputProperties(int pin) { return pinCall(effGetOutputProperties, pin); }
    std::vector<std::uint8_t> getChunk(bool isPreset);
    VstIntPtr setChunk(const std::vector<std::uint8_t>& bytes, bool isPreset);
    VstIntPtr processEvents(const std::vector<MidiEvent>& events);  // the list lives until the next one
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return dispatch(effVendorSpecific, index, value, ptr, opt);
    }
    VstIntPtr getPlugCategory() { return dispatch(effGetPlugCategory); }
    VstIntPtr getTailSize() { return dispatch(effGetTailSize); }
    VstIntPtr getVstVersion() { return dispatch(effGetVstVersion); }
    VstIntPtr canBeAutomated(int index) { return dispatch(effCanBeAutomated, index); }
    VstIntPtr getNumMidiInputChannels() { return dispatch(effGetNumMidiInputChannels); }
    VstIntPtr getNumMidiOutputChannels() { return dispatch(effGetNumMidiOutputChannels); }

    // --- the editor, as a host drives it on its user-interface thread ---
    // effEditGetRect; false when the plug-in gives no rectangle.
    bool editorRect(ERect& rect);
    // parentWindow: an HWND or an X11 Window id.
    VstIntPtr openEditor(void* parentWindow) { return dispatch(effEditOpen, 0, 0, parentWindow); }
    void closeEditor() { dispatch(effEditClose); }
    void idleEditor() { dispatch(effEditIdle); }

    // --- parameters and fields ---
    void setParameter(int index, float value);
    float getParameter(int index);
    VstInt32 magic() const { return effect_->magic; }
    VstInt32 flags() const { return effect_->flags; }
    bool hasFlag(VstInt32 flag) const { return (effect_->flags & flag) == flag; }
    VstInt32 numPrograms() const { return effect_->numPrograms; }
    VstInt32 numParams() const { return effect_->numParams; }
    VstInt32 numInputs() const { return effect_->numInputs; }
    VstInt32 numOutputs() const { return effect_->numOutputs; }
    VstInt32 uniqueID() const { return effect_->uniqueID; }
    VstInt32 version() const { return effect_->version; }
    VstInt32 initialDelay() const { return effect_->initialDelay; }

    // --- processing ---
    // Raw calls; queued events are sent just before.
    void processReplacing(float** inputs, float** outputs, VstInt32 frames);
    void processDoubleReplacing(double** inputs, double** outputs, VstInt32 frames);
    void processAccumulating(float** inputs, float** outputs, VstInt32 frames);
    // Events sent by effProcessEvents just before the next process call.
    void queueEvents(const std::vector<MidiEvent>& events);

    // One process call of input[0].size() frames (missing input channels are
    // silent). Accumulating calls add onto `accumulateOnto` (or silence).
    // Output has numOutputs channels; `check` tells buffer misuse.
    Channels process(Precision precision, const Channels& input, bool inPlace = false,
                     const Channels* accumulateOnto = nullptr, ProcessCheck* check = nullptr);

    // The whole input in blocks of options.blockSize; buffer misuse over all
    // blocks is in lastRenderCheck().
    Stereo render(const std::vector<double>& left, const std::vector<double>& right, const RenderOptions& options);
    Stereo render(const std::vector<float>& left, const std::vector<float>& right, const RenderOptions& options);
    const ProcessCheck& lastRenderCheck() const { return renderCheck_; }

    // Used by the static callback.
    VstIntPtr answer(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

private:
    StringReply stringCall(VstInt32 opcode, VstInt32 index, VstIntPtr value = 0);
    PinReply pinCall(VstInt32 opcode, int pin);
    void sendQueuedEvents();
    VstEvents* buildEvents(const std::vector<MidiEvent>& events);

    PluginLibrary library_;
    AEffect* effect_ = nullptr;
    std::string error_;

    std::atomic<VstIntPtr> hostVersion_{2400};
    double sampleRate_ = 44100.0;
    int blockSize_ = 512;
    std::map<std::string, VstIntPtr> hostCanDos_;
    std::map<VstInt32, VstIntPtr> answers_;
    CallbackHook callbackHook_;

    mutable std::mutex mutex_;  // guards the record and the time info
    std::vector<CallbackRecord> calls_;
    VstTimeInfo time_{};
    bool hasTime_ = false;
    std::atomic<bool> inProcess_{false};
    std::function<void(TestHost&, const CallbackRecord&)> reaction_;
    bool reacting_ = false;

    std::vector<std::uintptr_t> eventStorage_;
    std::vector<VstMidiEvent> midiStorage_;
    std::vector<MidiEvent> queued_;
    ProcessCheck renderCheck_;
};

// The plug-in path from an environment variable (set by the test
// registration), or empty.
std::string pathFromEnvironment(const char* variable);

}  // namespace vsthost

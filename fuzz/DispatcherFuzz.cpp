// libFuzzer target: one effect created through the entry point and driven
// through its dispatcher and process entries in any order, as hosts and
// broken hosts do: every opcode of the interface and unknown ones with
// extreme arguments, suspend and resume at any rate and block size, chunks
// from the input and from the plug-in's own buffer, process calls on every
// path under any floating-point setting of the host, and a host that calls
// the plug-in again from inside its callbacks (creation included). The input
// language is in DispatcherScript.h.
//
// String and record buffers are exactly as long as the interface says and
// audio buffers exactly as long as the call, so an overrun meets the address
// sanitizer. Output must be finite, the host's floating-point setting must
// come back as it was, and the state must pass FuzzSupport::checkState.
#include <xmmintrin.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "fuzz/DispatcherScript.h"
#include "fuzz/EventList.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SpicedNoise.h"
#include "plugin/Create.h"

namespace {

using namespace DispatcherScript;

// A trap stops the process at the failed check, so the fuzzer records the input as a crash; unlike
// assert, it does not depend on NDEBUG.
void require(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr float kInf = std::numeric_limits<float>::infinity();
// The length comes from DispatcherScript.h: a longer list does not compile, while a shorter one is
// silently filled up with zeros. Besides plain rates it holds zero, negative, infinite and NaN
// ones.
constexpr float kRates[kRateCount] = {8000,
                                      22050,
                                      44100,
                                      48000,
                                      88200,
                                      96000,
                                      192000,
                                      384000,
                                      768000,
                                      768001,
                                      202,
                                      201,
                                      1,
                                      0,
                                      -44100,
                                      1e8f,
                                      1e12f,
                                      kInf,
                                      -kInf,
                                      std::numeric_limits<float>::quiet_NaN(),
                                      std::numeric_limits<float>::max(),
                                      1e-30f,
                                      11025,
                                      176400};
// As with kRates, the length is fixed by the script header, so both must change together.
constexpr VstInt32 kBlockSizes[kBlockSizeCount] = {0,    1,     2,       3,  64,      512,    4096,
                                                   8192, 65536, 1 << 20, -1, INT_MIN, INT_MAX};
// Changing the number or order of entries here, or in the other picked tables, gives existing
// inputs a different meaning, since pick reduces a byte by the table's length.
constexpr VstIntPtr kValues[] = {0,  1,   -1,  2,       7,       8,          15,         16,
                                 17, 255, 256, INT_MAX, INT_MIN, INTPTR_MAX, INTPTR_MIN, 0x57686565};
constexpr VstInt32 kIndices[] = {0, 1, 7, 8, 15, 16, -1, 255, 256, INT_MAX, INT_MIN, 0x73744341};
// 1e-40 lies below the smallest normal float, so a denormal is among the choices.
constexpr float kOpts[] = {0.0f, 1.0f,  -1.0f, 0.5f,  3.0f, std::numeric_limits<float>::quiet_NaN(),
                           kInf, -kInf, 1e30f, 1e-40f};
// The host's SSE control during a process call: the usual one, exceptions
// unmasked, other roundings and denormal settings.
constexpr unsigned kHostControls[] = {0x1F80, 0x1F00, 0x0000, 0x9FC0, 0x7F80, 0x3F80, 0x1D80};
const char* const kCanDos[] = {"receiveVstMidiEvent", "receiveVstEvents", "",
                               "plugAsChannelInsert", "bypass",           "receiveVstMidiEventX"};

// The opcodes kOpcode exercises (kProcess, chunks, programs and parameter
// texts have their own operations). effClose ends the run; effEditOpen needs
// a window of the host's.
constexpr VstInt32 kOtherOpcodes[] = {effOpen,
                                      effGetVu,
                                      effEditGetRect,
                                      effEditClose,
                                      effEditIdle,
                                      effIdentify,
                                      effCanBeAutomated,
                                      effString2Parameter,
                                      effGetNumProgramCategories,
                                      effConnectInput,
                                      effConnectOutput,
                                      effGetInputProperties,
                                      effGetOutputProperties,
                                      effGetPlugCategory,
                                      effSetSpeakerArrangement,
                                      effSetBypass,
                                      effGetEffectName,
                                      effGetVendorString,
                                      effGetProductString,
                                      effGetVendorVersion,
                                      effVendorSpecific,
                                      effCanDo,
                                      effGetTailSize,
                                      effIdle,
                                      effGetParameterProperties,
                                      effKeysRequired,
                                      effGetVstVersion,
                                      effEditKeyDown,
                                      effEditKeyUp,
                                      effSetEditKnobMode,
                                      effGetMidiProgramName,
                                      effGetCurrentMidiProgram,
                                      effGetMidiProgramCategory,
                                      effHasMidiProgramsChanged,
                                      effGetMidiKeyName,
                                      effBeginSetProgram,
                                      effEndSetProgram,
                                      effGetSpeakerArrangement,
                                      effShellGetNextPlugin,
                                      effStartProcess,
                                      effStopProcess,
                                      effSetTotalSampleToProcess,
                                      effSetPanLaw,
                                      effBeginLoadBank,
                                      effBeginLoadProgram,
                                      effSetProcessPrecision,
                                      effGetNumMidiInputChannels,
                                      effGetNumMidiOutputChannels,
                                      -5,
                                      81,
                                      1000,
                                      INT_MAX};

// Uses up one input byte and wraps it to the table's length. For the ten entries of kOpts, byte 25
// gives index 5, the NaN. Entries past the 256th could not be reached.
template <class T, std::size_t n>
const T& pick(FuzzInput& input, const T (&table)[n]) {
    return table[input.u8() % n];
}

// Plays one input against one effect. The input supplies both the operations and what happens
// inside callbacks, so the two draw from the same byte stream in the order the plug-in causes.
class Run {
public:
    Run(const std::uint8_t* data, std::size_t size) : input(data, size) {}

    void go() {
        // The first two bytes are read before the effect exists: the setup bits, then how many
        // callbacks may re-enter, 0 to 3.
        setup = input.u8();
        armed = input.u8() % 4;
        time = VstTimeInfo{};
        time.tempo = 133.0;
        time.ppqPos = 3.5;
        time.sampleRate = 48000.0;
        time.flags = kVstTempoValid | kVstPpqPosValid | ((setup & kPlaying) ? kVstTransportPlaying : 0);
        // Must be set before creation, because the plug-in already calls back from inside
        // pluginMain and the callback finds the run through this pointer.
        current = this;
        effect = PlugCore::pluginMain(&callback);
        require(effect != nullptr);
        // The cap bounds the time of one run however long the input is. One operation can use up
        // many bytes.
        for (int op = 0; op < 160 && !input.empty(); ++op) operation(false);
        // object is a void pointer, which dynamic_cast does not accept, so it goes back to
        // AudioEffect first and is then checked down to Reverb.
        auto* reverb = dynamic_cast<Reverb*>(static_cast<AudioEffect*>(effect->object));
        require(reverb != nullptr);
        // The check needs a living effect, so it comes before effClose.
        FuzzSupport::checkState(*reverb);
        dispatch(effClose);
        // Cleared only after closing, so callbacks made during effClose are still answered by this
        // run; later ones get 0.
        current = nullptr;
    }

private:
    // A plain function pointer carries no context, hence a static method that looks up the current
    // run. Callbacks that pass no effect are answered but do not re-enter, as there would be
    // nothing to call.
    static VstIntPtr callback(AEffect* from, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
        Run* run = current;
        if (!run) return 0;
        switch (opcode) {
        case audioMasterVersion: return 2400;
        case audioMasterAutomate:
            // Automation re-enters with any operation except a process call, while the time
            // request below is treated as coming from the audio thread and touches parameters
            // only.
            if (from && (run->setup & kReenterOnAutomate)) run->reenter(from, false);
            return 0;
        case audioMasterGetTime:
            if (from && (run->setup & kReenterOnTime)) run->reenter(from, true);
            // Without the setup bit the plug-in gets a null pointer and has to manage without time
            // information. The record itself belongs to the run and outlives the effect.
            return (run->setup & kTimeInfo) ? reinterpret_cast<VstIntPtr>(&run->time) : 0;
        // This answer and the block size below stay fixed, even after operations have set other
        // values through the dispatcher.
        case audioMasterGetSampleRate: return 48000;
        case audioMasterGetBlockSize: return 512;
        default: return 0;
        }
    }

    // The next operation from inside a callback, while armed; never deeper.
    void reenter(AEffect* from, bool audioThread) {
        // The depth test stops a nested operation's own callbacks from nesting further, and armed
        // limits how many callbacks re-enter at all until kArm sets it again.
        if (depth > 0 || armed == 0) return;
        --armed;
        AEffect* outer = effect;
        effect = from;  // during creation the entry has not returned it yet
        ++depth;
        if (audioThread) {
            // What a host may do from its audio thread: parameters.
            const VstInt32 index = static_cast<VstInt32>(static_cast<std::int8_t>(input.u8()));
            effect->setParameter(effect, index, input.value());
            // NaN fails this comparison as well, so it also catches a parameter that is not a
            // number.
            require(effect->getParameter(effect, index) >= 0.0f);
        } else {
            operation(true);
        }
        // Depth and effect are put back in step, so the interrupted operation goes on with the
        // effect pointer it started with. During creation that is still null.
        --depth;
        effect = outer;
    }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    // Runs one operation chosen by the next byte. The flag tells that a callback of the plug-in is
    // on the stack, which rules out kProcess.
    void operation(bool inCallback) {
        const std::uint8_t kind = input.u8() % kOpCount;
        switch (kind) {
        case kSetRate: dispatch(effSetSampleRate, 0, 0, nullptr, pick(input, kRates)); break;
        case kSetBlockSize: dispatch(effSetBlockSize, 0, pick(input, kBlockSizes)); break;
        case kMains: {
            const std::uint8_t a = input.u8();
            // Bit 1 swaps the usual 0 or 1 for a value from the table of extremes.
            dispatch(effMainsChanged, 0, (a & 2) ? pick(input, kValues) : (a & 1));
            break;
        }
        case kSetBoth: {
            const VstInt32 size = pick(input, kBlockSizes);
            dispatch(effSetBlockSizeAndSampleRate, 0, size, nullptr, pick(input, kRates));
            break;
        }
        case kSetProgram: {
            const std::uint8_t a = input.u8();
            // Bytes below 200 give programs -8 to 191, covering both sides of the valid range; the
            // rest draw an extreme value.
            dispatch(effSetProgram, 0, a < 200 ? VstIntPtr(a) - 8 : pick(input, kValues));
            break;
        }
        case kProgramNames: {
            char name[kVstMaxProgNameLen + 1];
            const std::uint8_t which = input.u8();
            const VstInt32 index = static_cast<VstInt32>(static_cast<std::int8_t>(input.u8()));
            if (which & 1) {
                const VstIntPtr known = dispatch(effGetProgramNameIndexed, index, -1, name);
                // The text is checked only when the plug-in reports the index as known, as
                // otherwise it need not have written the buffer.
                if (known) require(std::memchr(name, 0, sizeof name) != nullptr);
            } else {
                dispatch(effGetProgramName, 0, 0, name);
                require(std::memchr(name, 0, sizeof name) != nullptr);
            }
            break;
        }
        case kSetProgramName: {
            // Holds 1 to 64 bytes, the last one left zero as the terminator. Zero bytes from the
            // input become 'x', so the string fills the buffer and reading past its end leaves the
            // allocation.
            std::vector<char> text(input.u8() % 64 + 1, 0);
            for (std::size_t i = 0; i + 1 < text.size(); ++i) {
                const std::uint8_t c = input.u8();
                text[i] = static_cast<char>(c ? c : 'x');
            }
            dispatch(effSetProgramName, 0, 0, text.data());
            break;
        }
        case kParamText: {
            static constexpr VstInt32 kTexts[] = {effGetParamLabel, effGetParamDisplay, effGetParamName};
            char text[kVstMaxParamStrLen + 1];
            // Cleared first, so an opcode that writes nothing for an index out of range still
            // leaves a terminated text.
            std::memset(text, 0, sizeof text);
            const VstInt32 opcode = pick(input, kTexts);
            dispatch(opcode, static_cast<VstInt32>(static_cast<std::int8_t>(input.u8())), 0, text);
            require(std::memchr(text, 0, sizeof text) != nullptr);
            break;
        }
        case kParameter: {
            const bool set = input.u8() & 1;
            const VstInt32 index = static_cast<VstInt32>(static_cast<std::int8_t>(input.u8()));
            const float value = input.value();
            if (set) effect->setParameter(effect, index, value);
            // Read back whether or not a value was set, and for indices from -128 to 127. The
            // answer must lie in 0 to 1 even after a NaN or an index with no parameter.
            const float now = effect->getParameter(effect, index);
            require(now >= 0.0f && now <= 1.0f);
            break;
        }
        case kGetChunk: getChunk(input.u8() & 1); break;
        case kSetChunkBytes: {
            // Between 0 and 1099 bytes in a buffer of exactly that size, so a read beyond the
            // stated length is caught.
            std::vector<std::uint8_t> bytes(input.u16() % 1100);
            for (std::uint8_t& b : bytes) b = input.u8();
            dispatch(effSetChunk, input.u8() & 1, static_cast<VstIntPtr>(bytes.size()), bytes.data());
            break;
        }
        case kSetChunkOwn: {
            // The plug-in's own buffer handed back, whole or cut short.
            const std::uint8_t form = input.u8();
            const std::uint8_t cut = input.u8();
            // Fetches only when there is no earlier chunk. A kept one may have been fetched in the
            // other form, so a bank can be handed back as a program and the reverse.
            if (!own) getChunk(form & 1);
            VstIntPtr size = ownSize;
            // Shortens by up to 255 bytes without going below zero: 300 less 40 leaves 260, while
            // 30 less 40 gives 0.
            if (form & 2) size = size > cut ? size - cut : 0;
            dispatch(effSetChunk, form & 1, size, own);
            break;
        }
        case kProcess:
            // A process call inside a callback could be nested in another process call, so the
            // operation ends here without using more input.
            if (inCallback) break;
            process();
            break;
        case kOpcode: other(); break;
        case kArm: armed = input.u8() % 8; break;
        default: break;
        }
    }

    // The plug-in writes the address of its own buffer into data. The run keeps that address but
    // must not free it, and each further fetch replaces it.
    void getChunk(bool preset) {
        void* data = nullptr;
        const VstIntPtr size = dispatch(effGetChunk, preset ? 1 : 0, 0, &data);
        require(size > 0 && data != nullptr);
        own = data;
        ownSize = size;
    }

    // The four picks come before the switch, so their bytes are used up for each opcode alike. An
    // opcode that writes through its pointer needs a case of its own, as the default passes null.
    void other() {
        const VstInt32 opcode = pick(input, kOtherOpcodes);
        const VstInt32 index = pick(input, kIndices);
        const VstIntPtr value = pick(input, kValues);
        const float opt = pick(input, kOpts);
        switch (opcode) {
        case effEditGetRect: {
            ERect* rect = nullptr;
            // A zero answer means no rectangle was supplied, so the pointer is looked at only
            // after a nonzero one.
            if (dispatch(opcode, index, value, &rect, opt)) require(rect && rect->right > rect->left);
            break;
        }
        case effGetInputProperties:
        case effGetOutputProperties: {
            // Zeroed, so the label check also holds when the plug-in refuses the pin and leaves
            // the record alone.
            VstPinProperties pin{};
            dispatch(opcode, index, value, &pin, opt);
            require(std::memchr(pin.label, 0, sizeof pin.label) != nullptr);
            break;
        }
        case effGetEffectName: {
            char text[kVstMaxEffectNameLen + 1];
            dispatch(opcode, index, value, text, opt);
            break;
        }
        case effGetVendorString:
        case effGetProductString:
        case effShellGetNextPlugin: {
            char text[kVstMaxVendorStrLen + 1];
            dispatch(opcode, index, value, text, opt);
            break;
        }
        case effCanDo: {
            const char* what = pick(input, kCanDos);
            // An exact copy with its terminator on the heap, so that a read past the string is
            // noticed.
            std::vector<char> text(what, what + std::strlen(what) + 1);
            dispatch(opcode, index, value, text.data(), opt);
            break;
        }
        case effString2Parameter: {
            char text[] = "0.25";
            dispatch(opcode, index, value, (input.u8() & 1) ? text : nullptr, opt);
            break;
        }
        case effGetSpeakerArrangement: {
            // Here value and ptr are both addresses the plug-in may write through, so the picked
            // value is not used. The entries start out non-null, which shows nothing about the
            // answer; it is not checked.
            void* arrangements[2] = {this, this};
            dispatch(opcode, index, reinterpret_cast<VstIntPtr>(&arrangements[0]), &arrangements[1], opt);
            break;
        }
        case effGetParameterProperties:
        case effGetMidiProgramName:
        case effGetMidiProgramCategory:
        case effGetMidiKeyName:
        case effBeginLoadBank:
        case effBeginLoadProgram: {
            // Records of the host's the plug-in does not answer; large enough for any of them.
            std::vector<std::uint8_t> record(256, 0xA5);
            dispatch(opcode, index, value, record.data(), opt);
            break;
        }
        default: dispatch(opcode, index, value, nullptr, opt); break;
        }
    }

    // Path bit 0 chooses double precision, bit 1 the accumulating call and bit 2 processing in
    // place. The block size is asked of the effect, so the frame counts sit around the size in
    // force.
    void process() {
        const std::uint8_t path = input.u8();
        const std::uint8_t framesForm = input.u8() % kFramesForms;
        const VstInt32 block = effect->object ? static_cast<AudioEffect*>(effect->object)->getBlockSize() : 512;
        // Sizes are held to 1 to 4096, because the buffers in run are allocated from them and the
        // effect may have been given an absurd size.
        const std::int64_t b = block < 1 ? 1 : (block > 4096 ? 4096 : block);
        // For a block of 512 the choices are 0, 1, 511, 512, 513 and 1029 frames, so calls fall
        // just short of, on and beyond the block size.
        const std::int64_t forms[kFramesForms] = {0, 1, b - 1, b, b + 1, 2 * b + 5};
        const int frames = static_cast<int>(forms[framesForm] < 0 ? 0 : forms[framesForm]);

        EventList events;
        events.midi.resize(input.u8() % 24);
        for (VstMidiEvent& m : events.midi) {
            std::memset(&m, 0, sizeof m);
            const std::uint8_t form = input.u8();
            // Bit 7 marks the record as another type while keeping its size; dispatchEvents has to
            // step over it.
            m.type = (form & 0x80) ? kVstSysExType : kVstMidiType;
            m.byteSize = sizeof m;
            const std::uint16_t t = input.u16();
            // With bit 6 the time is any signed 16-bit number, so before the call or far past it.
            // Otherwise it runs from 0 to frames inclusive, the last being one past the final
            // sample. Times are not sorted.
            m.deltaFrames = (form & 0x40) ? static_cast<std::int16_t>(t) : t % (frames + 1);
            m.midiData[0] = static_cast<char>(input.u8());
            m.midiData[1] = static_cast<char>(input.u8());
            m.midiData[2] = static_cast<char>(input.u8());
        }
        // Plug::processEvents only keeps the pointer and runCall reads the list during the process
        // call, so events must stay alive until run has returned.
        if (!events.midi.empty()) dispatch(effProcessEvents, 0, 0, events.list(events.midi.size()));
        const std::uint8_t spice = input.u8();
        const unsigned control = pick(input, kHostControls);
        if (path & 1)
            run<double>(path, frames, spice, control);
        else
            run<float>(path, frames, spice, control);
    }

    template <class Sample>
    void run(std::uint8_t path, int frames, std::uint8_t spice, unsigned control) {
        // The outputs start at 0.25 rather than zero, so the accumulating call has something to
        // add to.
        std::vector<std::vector<Sample>> in(2),
            out(2, std::vector<Sample>(static_cast<std::size_t>(frames), Sample(0.25)));
        fillSpicedNoise(in, frames, spice, noise);
        Sample* inputs[2] = {in[0].data(), in[1].data()};
        Sample* outputs[2] = {out[0].data(), out[1].data()};
        Sample** target = (path & 4) ? inputs : outputs;  // in place
        // The fuzzer's own setting is saved here and restored right after the call, so the checks
        // do not run with unmasked exceptions or an odd rounding.
        const unsigned saved = _mm_getcsr();
        _mm_setcsr(control);
        // Must be if constexpr: the float entries do not accept double buffers, so the other
        // branches would not compile for double. Bit 1 of path has no effect there.
        if constexpr (sizeof(Sample) == sizeof(double))
            effect->processDoubleReplacing(effect, inputs, target, frames);
        else if (path & 2)
            effect->process(effect, inputs, target, frames);
        else
            effect->processReplacing(effect, inputs, target, frames);
        const unsigned after = _mm_getcsr();
        _mm_setcsr(saved);
        // Compares the whole register, including its sticky exception flags, so the plug-in must
        // put back more than rounding and denormal bits.
        require(after == control);
        // The accumulating path adds onto what the host had, which may itself be spiced.
        if ((path & 2) && !(path & 1) && (path & 4)) return;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i) require(std::isfinite(static_cast<double>(target[ch][i])));
    }

    // Shared by all callbacks, so only one run can be active at a time.
    static inline Run* current = nullptr;

    FuzzInput input;
    std::uint8_t setup = 0;
    VstTimeInfo time{};
    AEffect* effect = nullptr;
    // Stays at 0 or 1, since reenter returns at once when it is already set.
    int depth = 0;
    int armed = 0;
    // Borrowed from the plug-in and valid only as long as it keeps that buffer; null until the
    // first fetch.
    void* own = nullptr;
    VstIntPtr ownSize = 0;
    // Begins at the same number in each run, so that replaying an input does not depend on the
    // runs before it.
    unsigned noise = 1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Comes before the effect is created, because a new instance may load the defaults file from
    // the user's folder.
    FuzzSupport::isolateUserFolder();
    // The product question must have its answer ready, as chunks in the input can raise it at any
    // point of the run.
    FuzzSupport::answerQuestions(false);
    Run(data, size).go();
    return 0;
}

/*
 * Plays the host for a VST 2 plug-in: loads the binary, creates an effect through a named entry,
 * calls it and logs what it calls back. A callback goes from hostCallback() through the registry
 * to answer(). Audio goes from render() block by block through process() to runProcess(), which
 * puts guards around the buffers and uses one of three process calls, each sending queued events
 * first. mutex_ covers the log, the transport and the configured answers, and is released before
 * the plug-in is called. An effect must be closed before its library is unloaded.
 */
#include "tools/host/TestHost.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace vsthost {

namespace {

// Callbacks carry the AEffect pointer; map it back to its host. During the
// entry call the effect is not known yet (and may be null), so the host that
// is instantiating on this thread takes those.
std::mutex registryMutex;
std::map<AEffect*, TestHost*> registry;
thread_local TestHost* instantiating = nullptr;

// Finds the host under the lock but answers after releasing it, because a reaction inside answer()
// may create or close an effect, which takes registryMutex again. An effect that is not registered
// yet falls back to the instantiating host; with neither, the plug-in gets 0.
VstIntPtr hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    TestHost* host = nullptr;
    if (effect) {
        std::lock_guard<std::mutex> lock(registryMutex);
        auto it = registry.find(effect);
        if (it != registry.end()) host = it->second;
    }
    if (!host) host = instantiating;
    return host ? host->answer(effect, opcode, index, value, ptr, opt) : 0;
}

// max counts characters without the terminator, so the target needs room for max + 1 bytes. Longer
// text is cut.
void copyString(void* ptr, const char* text, std::size_t max) {
    if (!ptr) return;
    std::size_t n = std::min(std::strlen(text), max);
    std::memcpy(ptr, text, n);
    static_cast<char*>(ptr)[n] = 0;
}

// Bit patterns a plug-in is unlikely to write: guards around buffers and the
// prefill of replacing outputs.
template <typename T>
T guardValue() {
    return static_cast<T>(-98765.4321);
}
template <typename T>
T unwrittenValue() {
    return static_cast<T>(-12345.678);
}
// Compares representations, so a NaN equals itself when its bits match, and 0.0 differs from -0.0.
template <typename T>
bool sameBits(T a, T b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

constexpr int kGuard = 16;

// Lays each channel out as guard, frames, guard: 64 frames take 96 elements, with the pointer at
// element 16 and the rear guard starting at element 80. The pointers aim into storage, so storage
// must not be resized while they are in use.
template <typename T>
struct GuardedBuffers {
    std::vector<std::vector<T>> storage;
    std::vector<T*> pointers;

    GuardedBuffers(int channels, int frames) : storage(channels), pointers(channels) {
        for (int c = 0; c < channels; ++c) {
            storage[c].assign(frames + 2 * kGuard, guardValue<T>());
            pointers[c] = storage[c].data() + kGuard;
        }
    }
    bool guardsIntact(int frames) const {
        for (const auto& ch : storage)
            for (int i = 0; i < kGuard; ++i)
                if (!sameBits(ch[i], guardValue<T>()) || !sameBits(ch[kGuard + frames + i], guardValue<T>()))
                    return false;
        return true;
    }
    T** data() { return pointers.empty() ? nullptr : pointers.data(); }
};

// A missing or short channel reads as silence, so the input may have fewer channels than the
// plug-in.
double sampleOf(const Channels& chans, std::size_t c, int i) {
    return c < chans.size() && static_cast<std::size_t>(i) < chans[c].size() ? chans[c][i] : 0.0;
}

// Runs one block in sample type T and reports how the plug-in treated the buffers. The first input
// channel sets the length, so empty input means zero frames. Flags in check are raised here but
// not reset, which lets a caller gather them over several blocks.
template <typename T>
Channels runProcess(TestHost& host, Precision precision, const Channels& input, bool inPlace,
                    const Channels* accumulateOnto, ProcessCheck& check) {
    const int frames = input.empty() ? 0 : static_cast<int>(input[0].size());
    const int nIn = host.numInputs();
    const int nOut = host.numOutputs();
    const bool accumulate = precision == Precision::Accumulating;

    // In place, one set of buffers serves both directions and needs the larger channel count: 1
    // input and 2 outputs give 2 buffers.
    GuardedBuffers<T> ins(inPlace ? std::max(nIn, nOut) : nIn, frames);
    GuardedBuffers<T> outs(inPlace ? 0 : nOut, frames);
    for (std::size_t c = 0; c < ins.storage.size(); ++c)
        for (int i = 0; i < frames; ++i) ins.pointers[c][i] = static_cast<T>(sampleOf(input, c, i));
    // An accumulating call adds to what is there, so its outputs start from the given base or
    // zero. Replacing outputs start from the pattern that reveals samples left unwritten.
    for (int c = 0; c < static_cast<int>(outs.storage.size()); ++c)
        for (int i = 0; i < frames; ++i)
            outs.pointers[c][i] = accumulate ? static_cast<T>(accumulateOnto ? sampleOf(*accumulateOnto, c, i) : 0.0)
                                             : unwrittenValue<T>();
    // Includes the guards, so a write just outside an input channel also counts as a modified
    // input below.
    const auto inputCopy = ins.storage;

    T** outPtrs = inPlace ? ins.data() : outs.data();
    if constexpr (std::is_same_v<T, double>) {
        host.processDoubleReplacing(ins.data(), outPtrs, frames);
    } else if (accumulate) {
        host.processAccumulating(ins.data(), outPtrs, frames);
    } else {
        host.processReplacing(ins.data(), outPtrs, frames);
    }

    check.overrun = check.overrun || !ins.guardsIntact(frames) || !outs.guardsIntact(frames);
    // Bytes, not values: a NaN input never equals itself.
    if (!inPlace) {
        for (std::size_t c = 0; c < ins.storage.size(); ++c)
            if (std::memcmp(inputCopy[c].data(), ins.storage[c].data(), ins.storage[c].size() * sizeof(T)) != 0)
                check.inputModified = true;
    }

    Channels out(nOut, std::vector<double>(frames));
    for (int c = 0; c < nOut; ++c) {
        const T* src = inPlace ? ins.pointers[c] : outs.pointers[c];
        for (int i = 0; i < frames; ++i) {
            // In place the buffer starts as the input, and accumulating starts from a base, so the
            // pattern is looked for in separate replacing outputs alone.
            if (!accumulate && !inPlace && sameBits(src[i], unwrittenValue<T>())) check.unwritten = true;
            out[c][i] = static_cast<double>(src[i]);
        }
    }
    return out;
}

}  // namespace

TestHost::TestHost() {
    hostCanDos_ = {{"sendVstEvents", 1}, {"sendVstMidiEvent", 1}, {"sendVstTimeInfo", 1}};
}

// The effect's code lies in the library, so effClose has to run before the unload.
TestHost::~TestHost() {
    if (effect_) close();
    library_.close();
}

// Stops once the effect exists; sending effOpen is left to open().
bool TestHost::load(const std::string& path) { return loadLibrary(path) && instantiate("VSTPluginMain"); }

// Opening unloads the library held before, so an effect that came from it is closed first.
bool TestHost::loadLibrary(const std::string& path) {
    if (effect_) close();
    error_.clear();
    if (!library_.open(path)) {
        error_ = library_.error();
        return false;
    }
    return true;
}

// Can be called again on the same library, for instance with another entry name. effect_ is set
// after the magic check, so a failed call leaves no current effect.
bool TestHost::instantiate(const char* entryName) {
    error_.clear();
    if (effect_) close();
    if (!library_.isOpen()) {
        error_ = "no plug-in binary loaded";
        return false;
    }
    void* symbol = library_.symbol(entryName);
    if (!symbol) {
        error_ = library_.path() + " exports no entry named " + entryName;
        return false;
    }
    auto entry = reinterpret_cast<EntryProc>(symbol);
    // The old value is put back rather than cleared, so entry calls of several hosts can nest on
    // one thread.
    TestHost* outer = instantiating;
    instantiating = this;
    AEffect* effect = entry(&hostCallback);
    instantiating = outer;
    if (!effect) {
        error_ = std::string(entryName) + " of " + library_.path() + " returned no effect (host version " +
                 std::to_string(hostVersion_.load()) + ")";
        return false;
    }
    if (effect->magic != kEffectMagic) {
        error_ = std::string(entryName) + " of " + library_.path() + " returned a record without the VstP magic";
        return false;
    }
    effect->resvd1 = reinterpret_cast<VstIntPtr>(this);
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        registry[effect] = this;
    }
    effect_ = effect;
    return true;
}

void TestHost::setTimeInfo(const VstTimeInfo& info) {
    std::lock_guard<std::mutex> lock(mutex_);
    time_ = info;
    hasTime_ = true;
}

// The values stay: timeInfo() still returns them, while audioMasterGetTime answers 0.
void TestHost::clearTimeInfo() {
    std::lock_guard<std::mutex> lock(mutex_);
    hasTime_ = false;
}

VstTimeInfo TestHost::timeInfo() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return time_;
}

void TestHost::setHostCanDo(const std::string& what, VstIntPtr answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    hostCanDos_[what] = answer;
}

// Takes effect for opcodes without a case of their own in answer(); for the others the built-in
// reply wins.
void TestHost::setAnswer(VstInt32 opcode, VstIntPtr answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[opcode] = answer;
}

std::vector<CallbackRecord> TestHost::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<CallbackRecord> TestHost::callsOf(VstInt32 opcode) const {
    std::vector<CallbackRecord> out;
    for (const auto& r : calls())
        if (r.opcode == opcode) out.push_back(r);
    return out;
}

std::size_t TestHost::countOf(VstInt32 opcode) const { return callsOf(opcode).size(); }

std::vector<Automation> TestHost::automation() const {
    std::vector<Automation> out;
    for (const auto& r : callsOf(audioMasterAutomate)) out.push_back({r.index, r.opt});
    return out;
}

std::vector<VstInt32> TestHost::beginEdits() const {
    std::vector<VstInt32> out;
    for (const auto& r : callsOf(audioMasterBeginEdit)) out.push_back(r.index);
    return out;
}

std::vector<VstInt32> TestHost::endEdits() const {
    std::vector<VstInt32> out;
    for (const auto& r : callsOf(audioMasterEndEdit)) out.push_back(r.index);
    return out;
}

void TestHost::clearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

// Logs the callback, then runs the reaction and the hook without holding mutex_, so both may use
// this host's methods, and looks up the reply last. A value that a reaction sets with setAnswer()
// therefore already counts for the same callback.
VstIntPtr TestHost::answer(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    CallbackRecord r;
    r.opcode = opcode;
    r.index = index;
    r.value = value;
    r.opt = opt;
    r.nullEffect = effect == nullptr;
    // The flag belongs to the host, not to a thread: a callback from another thread during a
    // process call is marked too.
    r.inProcess = inProcess_.load();
    if (opcode == audioMasterCanDo && ptr) r.text = static_cast<const char*>(ptr);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(r);
    }
    // A host that acts inside the plug-in's call (reopening its editor in an
    // end edit, for one) does so before it answers.
    if (reaction_ && !reacting_) {
        // Callbacks raised by the reaction are logged and answered but start no further reaction,
        // which could otherwise recurse without end.
        reacting_ = true;
        reaction_(*this, r);
        reacting_ = false;
    }
    if (callbackHook_) callbackHook_(effect, opcode, index, opt);

    std::lock_guard<std::mutex> lock(mutex_);
    switch (opcode) {
        case audioMasterVersion:
            return hostVersion_.load();
        case audioMasterGetTime:
            // Hands out the address of time_ itself, so a plug-in that keeps the pointer sees
            // later changes through it.
            return hasTime_ ? reinterpret_cast<VstIntPtr>(&time_) : 0;
        case audioMasterGetSampleRate:
            return static_cast<VstIntPtr>(sampleRate_);
        case audioMasterGetBlockSize:
            return blockSize_;
        case audioMasterGetCurrentProcessLevel:
            return r.inProcess ? 2 : 1;  // realtime : user
        case audioMasterGetVendorString:
            copyString(ptr, "Brisolen", kVstMaxVendorStrLen);
            return 1;
        case audioMasterGetProductString:
            copyString(ptr, "Brisolen Test Host", kVstMaxProductStrLen);
            return 1;
        case audioMasterGetVendorVersion:
            return 1;
        case audioMasterCanDo: {
            auto it = hostCanDos_.find(r.text);
            return it == hostCanDos_.end() ? 0 : it->second;
        }
        case audioMasterGetLanguage:
            return 1;  // English
        case audioMasterBeginEdit:
        case audioMasterEndEdit:
        case audioMasterUpdateDisplay:
            return 1;
        default: {
            auto it = answers_.find(opcode);
            return it == answers_.end() ? 0 : it->second;
        }
    }
}

// Needs a live effect: instantiate() must have succeeded and close() not yet have run.
VstIntPtr TestHost::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

VstIntPtr TestHost::open() { return dispatch(effOpen); }

// The registry entry stays until effClose returns, so callbacks made while closing still reach
// this host. The plug-in may free the record during effClose, so afterwards the saved pointer
// serves just as the map key.
void TestHost::close() {
    AEffect* effect = effect_;
    dispatch(effClose);
    effect_ = nullptr;
    std::lock_guard<std::mutex> lock(registryMutex);
    registry.erase(effect);
}

// Stores the rate before telling the plug-in, which may ask for it during the call. The lock has
// to end before the dispatch, because that callback takes mutex_ in answer(). setBlockSize() works
// the same way.
VstIntPtr TestHost::setSampleRate(float rate) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sampleRate_ = rate;
    }
    return dispatch(effSetSampleRate, 0, 0, nullptr, rate);
}

VstIntPtr TestHost::setBlockSize(int frames) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        blockSize_ = frames;
    }
    return dispatch(effSetBlockSize, 0, frames);
}

// Zero-pads the name to at least kVstMaxProgNameLen + 1 bytes, so a plug-in that reads the full
// field stays inside the buffer. A longer name is passed whole.
VstIntPtr TestHost::setProgramName(const std::string& name) {
    std::vector<char> buffer(name.begin(), name.end());
    buffer.resize(std::max<std::size_t>(buffer.size() + 1, kVstMaxProgNameLen + 1), 0);
    return dispatch(effSetProgramName, 0, 0, buffer.data());
}

StringReply TestHost::getProgramName() { return stringCall(effGetProgramName, 0); }

StringReply TestHost::getProgramNameIndexed(int program, int category) {
    return stringCall(effGetProgramNameIndexed, program, category);
}

// Fills the buffer with a marker and searches from the end for the last byte that differs, which
// shows how far the plug-in wrote. "Hall" with its terminator gives bytesTouched 5 and a text of 4
// characters. Without a terminator, the text ends at the last touched byte.
StringReply TestHost::stringCall(VstInt32 opcode, VstInt32 index, VstIntPtr value) {
    std::vector<unsigned char> buffer(StringReply::kBufferSize, StringReply::kMarker);
    StringReply reply;
    reply.result = dispatch(opcode, index, value, buffer.data());
    for (std::size_t i = buffer.size(); i > 0; --i)
        if (buffer[i - 1] != StringReply::kMarker) {
            reply.bytesTouched = i;
            break;
        }
    reply.untouched = reply.bytesTouched == 0;
    std::size_t n = 0;
    while (n < reply.bytesTouched && buffer[n] != 0) ++n;
    reply.text.assign(reinterpret_cast<const char*>(buffer.data()), n);
    return reply;
}

PinReply TestHost::pinCall(VstInt32 opcode, int pin) {
    PinReply reply;
    // Fields the plug-in leaves alone keep the marker and can be told from zeros it wrote.
    std::memset(&reply.props, StringReply::kMarker, sizeof reply.props);
    reply.result = dispatch(opcode, pin, 0, &reply.props);
    return reply;
}

VstIntPtr TestHost::canDo(const std::string& what) {
    std::vector<char> text(what.begin(), what.end());
    text.push_back(0);
    return dispatch(effCanDo, 0, 0, text.data());
}

// The plug-in hands over a pointer to its own memory, so the bytes are copied out at once. A size
// of zero or less, or a null pointer, gives an empty result.
std::vector<std::uint8_t> TestHost::getChunk(bool isPreset) {
    void* data = nullptr;
    VstIntPtr size = dispatch(effGetChunk, isPreset ? 1 : 0, 0, &data);
    if (size <= 0 || !data) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

VstIntPtr TestHost::setChunk(const std::vector<std::uint8_t>& bytes, bool isPreset) {
    std::vector<std::uint8_t> copy(bytes);  // the ABI passes a mutable pointer
    return dispatch(effSetChunk, isPreset ? 1 : 0, static_cast<VstIntPtr>(copy.size()), copy.data());
}

// The returned list points into midiStorage_ and eventStorage_, so it holds until the next call,
// which overwrites both.
VstEvents* TestHost::buildEvents(const std::vector<MidiEvent>& events) {
    midiStorage_.assign(events.size(), VstMidiEvent{});
    for (std::size_t i = 0; i < events.size(); ++i) {
        VstMidiEvent& m = midiStorage_[i];
        m.type = kVstMidiType;
        m.byteSize = sizeof(VstMidiEvent);
        m.deltaFrames = events[i].deltaFrames;
        m.flags = kVstMidiEventIsRealtime;
        m.midiData[0] = static_cast<char>(events[i].status);
        m.midiData[1] = static_cast<char>(events[i].data1);
        m.midiData[2] = static_cast<char>(events[i].data2);
    }
    // The pointer array is inline and as long as the list, so the record is sized by hand.
    const std::size_t bytes =
        offsetof(VstEvents, events) + std::max<std::size_t>(events.size(), 2) * sizeof(VstEvent*);
    // Rounds up to whole words, which also aligns the record for its pointers: with 8-byte words,
    // 50 bytes would take 7 words. Room for at least two pointers is kept because placement new
    // initialises the complete declared record.
    eventStorage_.assign((bytes + sizeof(std::uintptr_t) - 1) / sizeof(std::uintptr_t), 0);
    auto* list = new (eventStorage_.data()) VstEvents{};
    list->numEvents = static_cast<VstInt32>(events.size());
    auto** pointers = reinterpret_cast<VstEvent**>(reinterpret_cast<char*>(list) + offsetof(VstEvents, events));
    for (std::size_t i = 0; i < events.size(); ++i) pointers[i] = reinterpret_cast<VstEvent*>(&midiStorage_[i]);
    return list;
}

VstIntPtr TestHost::processEvents(const std::vector<MidiEvent>& events) {
    return dispatch(effProcessEvents, 0, 0, buildEvents(events));
}

// Events wait here until the next process call; their deltaFrames pass through unchanged.
void TestHost::queueEvents(const std::vector<MidiEvent>& events) {
    queued_.insert(queued_.end(), events.begin(), events.end());
}

void TestHost::sendQueuedEvents() {
    if (queued_.empty()) return;
    processEvents(queued_);
    queued_.clear();
}

void TestHost::setParameter(int index, float value) { effect_->setParameter(effect_, index, value); }

float TestHost::getParameter(int index) { return effect_->getParameter(effect_, index); }

// Queued events go out before inProcess_ is set, so a callback made while the plug-in takes them
// reports the user level, not realtime.
void TestHost::processReplacing(float** inputs, float** outputs, VstInt32 frames) {
    sendQueuedEvents();
    inProcess_ = true;
    effect_->processReplacing(effect_, inputs, outputs, frames);
    inProcess_ = false;
}

void TestHost::processDoubleReplacing(double** inputs, double** outputs, VstInt32 frames) {
    sendQueuedEvents();
    inProcess_ = true;
    effect_->processDoubleReplacing(effect_, inputs, outputs, frames);
    inProcess_ = false;
}

void TestHost::processAccumulating(float** inputs, float** outputs, VstInt32 frames) {
    sendQueuedEvents();
    inProcess_ = true;
    effect_->process(effect_, inputs, outputs, frames);
    inProcess_ = false;
}

// Without a check from the caller, the findings go into a local one and are dropped.
Channels TestHost::process(Precision precision, const Channels& input, bool inPlace, const Channels* accumulateOnto,
                           ProcessCheck* check) {
    ProcessCheck local;
    ProcessCheck& c = check ? *check : local;
    if (precision == Precision::Double) return runProcess<double>(*this, precision, input, inPlace, accumulateOnto, c);
    return runProcess<float>(*this, precision, input, inPlace, accumulateOnto, c);
}

// Cuts the input into blocks and joins the results: 1000 frames at block size 512 run as 512 and
// 488. The shorter channel sets the length, and renderCheck_ gathers the findings of all blocks.
// The plug-in is not told the block size here; that is up to setBlockSize().
Stereo TestHost::render(const std::vector<double>& left, const std::vector<double>& right,
                        const RenderOptions& options) {
    renderCheck_ = ProcessCheck{};
    const int total = static_cast<int>(std::min(left.size(), right.size()));
    // At least 1, or the loop below would not advance.
    const int blockSize = std::max(1, options.blockSize);
    Stereo out;
    out.left.reserve(total);
    out.right.reserve(total);
    for (int start = 0, block = 0; start < total; start += blockSize, ++block) {
        const int frames = std::min(blockSize, total - start);
        // Runs ahead of the process call, so events queued here arrive with this very block.
        if (options.beforeBlock) options.beforeBlock(*this, block, start, frames);
        Channels in{std::vector<double>(left.begin() + start, left.begin() + start + frames),
                    std::vector<double>(right.begin() + start, right.begin() + start + frames)};
        Channels result = process(options.precision, in, options.inPlace, nullptr, &renderCheck_);
        for (int i = 0; i < frames; ++i) {
            out.left.push_back(result.empty() ? 0.0 : result[0][i]);
            // A single output feeds both sides, outputs beyond the second are ignored, and a
            // plug-in without outputs gives silence.
            out.right.push_back(result.empty() ? 0.0 : result[std::min<std::size_t>(1, result.size() - 1)][i]);
        }
        // Moves after the block, so during it the plug-in sees the position of its first frame. At
        // 120 beats per minute and 48000 Hz, 24000 frames add 24000 * 120 / (60 * 48000) = 1
        // quarter note.
        if (options.advanceTransport) {
            std::lock_guard<std::mutex> lock(mutex_);
            time_.samplePos += frames;
            if (time_.tempo > 0 && sampleRate_ > 0) time_.ppqPos += frames * time_.tempo / (60.0 * sampleRate_);
        }
    }
    return out;
}

Stereo TestHost::render(const std::vector<float>& left, const std::vector<float>& right,
                        const RenderOptions& options) {
    return render(std::vector<double>(left.begin(), left.end()), std::vector<double>(right.begin(), right.end()),
                  options);
}

// An unset variable and one set to nothing both give an empty string.
std::string pathFromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    return value ? value : "";
}

}  // namespace vsthost

// The plug-in answers with a pointer to its own rectangle, which is copied. When it returns 0 or
// leaves the pointer null, rect stays as it was.
bool vsthost::TestHost::editorRect(ERect& rect) {
    ERect* given = nullptr;
    if (!dispatch(effEditGetRect, 0, 0, &given) || !given) return false;
    rect = *given;
    return true;
}

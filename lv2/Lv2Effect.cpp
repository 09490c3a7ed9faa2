#include "lv2/Lv2Effect.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>

#include "plugin/Create.h"
#include "lv2/StateBlob.h"

namespace Lv2 {

namespace {

const void* feature(const LV2_Feature* const* features, const char* uri) {
    for (const LV2_Feature* const* f = features; f && *f; ++f)
        if (std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
    return nullptr;
}

}  // namespace

Lv2Effect* Lv2Effect::create(double sampleRate, const LV2_Feature* const* features) {
    AEffect* fx = PlugCore::pluginMain(&hostCallback);
    if (!fx) return nullptr;
    auto* self = new Lv2Effect(fx);
    self->map = static_cast<LV2_URID_Map*>(const_cast<void*>(feature(features, LV2_URID__map)));
    if (self->map) {
        LV2_URID_Map* m = self->map;
        self->midiEvent = m->map(m->handle, LV2_MIDI__MidiEvent);
        self->atomChunk = m->map(m->handle, LV2_ATOM__Chunk);
        self->atomInt = m->map(m->handle, LV2_ATOM__Int);
        self->bankKey = m->map(m->handle, kStateBankKey);
        self->maxBlockKey = m->map(m->handle, LV2_BUF_SIZE__maxBlockLength);
        self->readOptions(static_cast<const LV2_Options_Option*>(feature(features, LV2_OPTIONS__options)));
    }
    self->dispatch(effOpen);
    self->dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    self->dispatch(effSetBlockSize, 0, self->blockLength);
    return self;
}

Lv2Effect::Lv2Effect(AEffect* effect) : fx(effect) {
    // The plug-in's callbacks find their instance through the host's field of the record.
    fx->resvd1 = reinterpret_cast<VstIntPtr>(this);
    for (std::int32_t i = 0; i < kParamPortCount; ++i) {
        lastPort[i].store(std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
        defaults[i] = defaultPortValue(i);
    }
}

Lv2Effect::~Lv2Effect() {
    if (active) deactivate();
    dispatch(effClose);  // deletes the plug-in
}

VstIntPtr Lv2Effect::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) const {
    return fx->dispatcher(fx, opcode, index, value, ptr, opt);
}

VstIntPtr Lv2Effect::hostCallback(AEffect* fx, VstInt32 opcode, VstInt32 index, VstIntPtr value, void*, float) {
    // Before the record exists (the version question) and while the plug-in
    // loads its factory bank, no instance is attached yet.
    Lv2Effect* self = fx ? reinterpret_cast<Lv2Effect*>(fx->resvd1) : nullptr;
    switch (opcode) {
    case audioMasterVersion: return kVstVersion;
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
        if (self)
            if (IEditListener* l = self->edits.load()) l->editing(index, opcode == audioMasterBeginEdit);
        return 1;
    case audioMasterSizeWindow:
        if (self)
            if (IEditListener* l = self->edits.load())
                return l->resizeWindow(index, static_cast<std::int32_t>(value)) ? 1 : 0;
        return 0;
    default: return 0;  // no time information: the plug-in takes 120 BPM, transport stopped
    }
}

void Lv2Effect::readOptions(const LV2_Options_Option* o) {
    for (; map && o && o->key; ++o)
        if (o->key == maxBlockKey && o->type == atomInt && o->size == sizeof(std::int32_t) && o->value) {
            const std::int32_t n = *static_cast<const std::int32_t*>(o->value);
            if (n < 1 || n == blockLength) continue;
            blockLength = n;
            // Before the plug-in exists the block size is set once it does.
            if (fx) dispatch(effSetBlockSize, 0, n);
        }
}

void Lv2Effect::connect(std::uint32_t port, void* data) noexcept {
    if (port <= kPortOutRight)
        audio[port] = static_cast<float*>(data);
    else if (port == kPortMidiIn)
        midiIn = data;
    else if (port < kPortCount)
        controls[port - kPortFirstParam] = static_cast<const float*>(data);
}

void Lv2Effect::activate() {
    dispatch(effMainsChanged, 0, 1);
    active = true;
}

void Lv2Effect::deactivate() {
    dispatch(effMainsChanged, 0, 0);
    active = false;
}

float Lv2Effect::portValueOf(std::int32_t param) const { return portValue(param, fx->getParameter(fx, param)); }

void Lv2Effect::applyPortValue(std::int32_t param, float value) {
    if (param < 0 || param >= kParamPortCount || std::isnan(value)) return;
    // A port that already stands for the current value leaves it exact.
    if (portValueOf(param) != value) fx->setParameter(fx, param, normalisedValue(param, value));
}

bool Lv2Effect::portPending(std::int32_t param, float value) const noexcept {
    if (std::isnan(value) || value == lastPort[param].load(std::memory_order_relaxed)) return false;
    // A new instance's ports at their defaults leave the plug-in as it
    // started: the user's defaults file, or a state restored before the first
    // run by a host that left the ports alone. A port the host moved wins, as
    // hosts restore a session's port values after its state.
    return !(firstRun.load(std::memory_order_relaxed) && value == defaults[param]);
}

void Lv2Effect::applyPorts() noexcept {
    for (std::int32_t i = 0; i < kParamPortCount; ++i) {
        if (!controls[i]) continue;
        const float v = *controls[i];
        if (portPending(i, v)) applyPortValue(i, v);
        if (!std::isnan(v)) lastPort[i].store(v, std::memory_order_relaxed);
    }
    firstRun.store(false, std::memory_order_relaxed);
}

void Lv2Effect::run(std::uint32_t frames) noexcept {
    applyPorts();
    std::int32_t count = 0;
    std::uint32_t start = 0;
    const auto* seq = static_cast<const LV2_Atom_Sequence*>(midiIn);
    if (seq && midiEvent) {
        LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
            const std::uint32_t size = ev->body.size;
            const auto* msg = static_cast<const std::uint8_t*>(LV2_ATOM_BODY_CONST(&ev->body));
            // Channel messages only: the plug-in reads notes, controllers and pitch bend.
            if (ev->body.type != midiEvent || size < 1 || size > 3 || msg[0] < 0x80 || msg[0] >= 0xF0) continue;
            std::int64_t t = ev->time.frames;
            t = t < std::int64_t(start) ? start : (t > std::int64_t(frames) ? frames : t);
            if (count == kMaxEvents) {
                processPiece(start, std::uint32_t(t), count);
                start = std::uint32_t(t);
                count = 0;
            }
            VstMidiEvent& m = midi[count];
            m = VstMidiEvent{};
            m.type = kVstMidiType;
            m.byteSize = sizeof(VstMidiEvent);
            m.deltaFrames = static_cast<VstInt32>(t - start);
            std::memcpy(m.midiData, msg, size);
            eventList.events[count++] = reinterpret_cast<VstEvent*>(&m);
        }
    }
    processPiece(start, frames, count);
}

void Lv2Effect::processPiece(std::uint32_t start, std::uint32_t end, std::int32_t eventCount) noexcept {
    float* in[2];
    float* out[2];
    for (int c = 0; c < 2; ++c) {
        in[c] = audio[kPortInLeft + c] ? audio[kPortInLeft + c] + start : nullptr;
        out[c] = audio[kPortOutLeft + c] ? audio[kPortOutLeft + c] + start : nullptr;
    }
    eventList.numEvents = eventCount;
    if (eventCount > 0) fx->dispatcher(fx, effProcessEvents, 0, 0, &eventList, 0.0f);
    fx->processReplacing(fx, in, out, static_cast<VstInt32>(end - start));
}

LV2_State_Status Lv2Effect::save(LV2_State_Store_Function store, LV2_State_Handle handle) {
    if (!map) return LV2_STATE_ERR_NO_FEATURE;
    // Ports the host set since the last run belong to the state it saves with them.
    for (std::int32_t i = 0; i < kParamPortCount; ++i)
        if (controls[i] && portPending(i, *controls[i])) applyPortValue(i, *controls[i]);
    void* data = nullptr;
    const VstIntPtr size = dispatch(effGetChunk, 0 /* bank */, 0, &data);
    if (size <= 0 || !data) return LV2_STATE_ERR_UNKNOWN;
    return store(handle, bankKey, data, std::size_t(size), atomChunk, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2Effect::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
    if (!map) return LV2_STATE_ERR_NO_FEATURE;
    std::size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    const void* data = retrieve(handle, bankKey, &size, &type, &flags);
    if (!data) return LV2_STATE_ERR_NO_PROPERTY;
    if (type != atomChunk) return LV2_STATE_ERR_BAD_TYPE;
    char name[kVstMaxEffectNameLen + 1] = {};
    dispatch(effGetEffectName, 0, 0, name);
    if (size > std::size_t(std::numeric_limits<VstInt32>::max()) || !isLoadableChunk(data, size, name))
        return LV2_STATE_ERR_UNKNOWN;
    // The reader only reads; the interface's pointer is not const.
    dispatch(effSetChunk, 0, VstIntPtr(size), const_cast<void*>(data));
    return LV2_STATE_SUCCESS;
}

}  // namespace Lv2

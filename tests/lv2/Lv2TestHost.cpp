/*
 * Drives a plug-in in-process through the plain LV2 C interface. A descriptor from the bundle goes
 * to an Instance, whose constructor builds the feature list, instantiates the plug-in and connects
 * its control ports to the controls vector. Each run then copies a slice of input, encodes the
 * MIDI events, connects the ports, calls the plug-in and appends what it produced to outL and
 * outR. The free functions at the top are C callbacks that get their object back from the opaque
 * handle: a UridMap for URIDs, a SavedState for state. The caller activates the instance before
 * running it.
 */
#include "tests/lv2/Lv2TestHost.h"

#include <dlfcn.h>

#include <cstring>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>

#include "lv2/Uris.h"

namespace Lv2Test {

namespace {

LV2_URID mapUri(LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*>(h)->map(uri); }
const char* unmapUrid(LV2_URID_Unmap_Handle h, LV2_URID u) { return static_cast<UridMap*>(h)->unmap(u); }

// The index found serves both as the slot in controls and as the offset from kPortFirstParam.
std::int32_t portOf(const char* symbol) {
    for (std::int32_t i = 0; i < Lv2::kParamPortCount; ++i)
        if (std::strcmp(Lv2::kParamPorts[i].symbol, symbol) == 0) return i;
    return -1;
}

LV2_State_Status storeValue(LV2_State_Handle h, std::uint32_t key, const void* value, std::size_t size,
                            std::uint32_t type, std::uint32_t) {
    auto* s = static_cast<SavedState*>(h);
    const auto* b = static_cast<const std::uint8_t*>(value);
    // The bytes are copied, so the state outlives the plug-in's buffer. Storing a key again
    // replaces its earlier value.
    s->values[key] = {type, std::vector<std::uint8_t>(b, b + size)};
    return LV2_STATE_SUCCESS;
}

const void* retrieveValue(LV2_State_Handle h, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                          std::uint32_t* flags) {
    const auto* s = static_cast<const SavedState*>(h);
    const auto it = s->values.find(key);
    if (it == s->values.end()) return nullptr;
    *size = it->second.bytes.size();
    *type = it->second.type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    // The pointer leads into the SavedState, which keeps ownership, so it holds only while that
    // entry is unchanged.
    return it->second.bytes.data();
}

}  // namespace

// Both features carry this as their handle, so the map has to stay at one address while a plug-in
// holds them.
UridMap::UridMap() : mapFeature{this, mapUri}, unmapper{this, unmapUrid} {}

// URIDs are positions plus one, because LV2 reserves 0 for "no URID": the first URI gets 1, the
// second 2, and a repeated URI gets its earlier number. Numbers follow the order of first
// requests, so two maps agree only if their URIs arrive in the same order.
LV2_URID UridMap::map(const char* uri) {
    for (std::size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri) return LV2_URID(i + 1);
    uris.emplace_back(uri);
    return LV2_URID(uris.size());
}

const char* UridMap::unmap(LV2_URID urid) const {
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

void* bundleSymbol(const char* name) {
    // Opening a loaded binary again yields the same module. Nothing here closes it, so pointers
    // into it stay usable.
    void* module = dlopen(BRISOLEN_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
    return module ? dlsym(module, name) : nullptr;
}

const LV2_Descriptor* bundleDescriptor(std::string& error) {
    void* module = dlopen(BRISOLEN_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        error = dlerror();
        return nullptr;
    }
    using Entry = const LV2_Descriptor* (*)(std::uint32_t);
    const auto entry = reinterpret_cast<Entry>(dlsym(module, "lv2_descriptor"));
    if (!entry) {
        error = "no lv2_descriptor in " BRISOLEN_LV2_BINARY;
        return nullptr;
    }
    return entry(0);
}

Instance::Instance(const LV2_Descriptor* d, double rate, std::int32_t maxBlock, bool withMap)
    : descriptor(d), maxBlock(maxBlock), controls(Lv2::kParamPortCount), sequence(1 << 13) {
    for (std::int32_t i = 0; i < Lv2::kParamPortCount; ++i) controls[std::size_t(i)] = Lv2::defaultPortValue(i);
    featureStore.reserve(4);
    if (withMap) {
        featureStore.push_back({LV2_URID__map, urids.feature()});
        featureStore.push_back({LV2_URID__unmap, urids.unmapFeature()});
    }
    if (maxBlock > 0) {
        // The option points to the member, not to the constructor parameter of the same name,
        // which is gone once construction ends.
        options.push_back({LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t),
                           urids.map(LV2_ATOM__Int), &this->maxBlock});
        // A zeroed entry ends the array. data() is taken only after this last push, since growth
        // could move the options.
        options.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
        featureStore.push_back({LV2_OPTIONS__options, options.data()});
    }
    // Pointers are collected once featureStore is complete, for the same reason. The list stays a
    // member because save and restore pass it again.
    for (LV2_Feature& f : featureStore) features.push_back(&f);
    features.push_back(nullptr);
    handle = descriptor->instantiate(descriptor, rate, BRISOLEN_LV2_BUNDLE, features.data());
    // Hosts connect the control ports once, soon after instantiation.
    for (std::uint32_t i = 0; handle && i < Lv2::kParamPortCount; ++i)
        descriptor->connect_port(handle, Lv2::kPortFirstParam + i, &controls[i]);
}

Instance::~Instance() {
    if (!handle) return;
    // LV2 wants an activated instance deactivated before cleanup.
    if (active) descriptor->deactivate(handle);
    descriptor->cleanup(handle);
}

// The plug-in reads the slot through its connected port, so a new value counts from the next run.
// An unknown symbol gives -1, which becomes a huge index, and at() throws.
void Instance::setControl(const char* symbol, float value) { controls.at(std::size_t(portOf(symbol))) = value; }
float Instance::control(const char* symbol) const { return controls.at(std::size_t(portOf(symbol))); }

void Instance::activate() {
    descriptor->activate(handle);
    active = true;
}

void Instance::deactivate() {
    descriptor->deactivate(handle);
    active = false;
}

void Instance::run(const std::vector<float>& inL, const std::vector<float>& inR, std::size_t inputPos,
                   std::uint32_t frames, const std::vector<MidiEvent>& midi) {
    std::vector<float> in[2], out[2];
    for (int c = 0; c < 2; ++c) {
        const std::vector<float>& src = c ? inR : inL;
        in[c].assign(frames, 0.0f);
        // Frames beyond the end of the input stay silent, so a run can go on past it to collect a
        // tail.
        for (std::uint32_t i = 0; i < frames && inputPos + i < src.size(); ++i) in[c][i] = src[inputPos + i];
        out[c].assign(frames, 0.0f);
    }
    // The sequence: header, then events each padded to 8 bytes.
    std::memset(sequence.data(), 0, sequence.size() * sizeof(std::uint64_t));
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(sequence.data());
    seq->atom.type = urids.map(LV2_ATOM__Sequence);
    // The size counts the body header but not the atom header, so body plus size is where the next
    // event goes.
    seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
    const LV2_URID midiType = urids.map(LV2_MIDI__MidiEvent);
    for (const MidiEvent& e : midi) {
        auto* ev = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<std::uint8_t*>(&seq->body) + seq->atom.size);
        // Events are written in the order given, and LV2 expects their times not to decrease.
        ev->time.frames = e.frame;
        ev->body.type = midiType;
        ev->body.size = std::uint32_t(e.bytes.size());
        std::memcpy(ev + 1, e.bytes.data(), e.bytes.size());
        // Only the step to the next event is padded; body.size keeps the true length. A 3-byte
        // message takes 16 + 8 = 24 bytes, moving the size from 8 to 32.
        seq->atom.size += std::uint32_t(sizeof(LV2_Atom_Event) + ((e.bytes.size() + 7) & ~std::size_t(7)));
    }
    // The audio buffers are locals of this call, so their ports must be connected anew before
    // every run.
    descriptor->connect_port(handle, Lv2::kPortInLeft, in[0].data());
    descriptor->connect_port(handle, Lv2::kPortInRight, in[1].data());
    descriptor->connect_port(handle, Lv2::kPortOutLeft, out[0].data());
    descriptor->connect_port(handle, Lv2::kPortOutRight, out[1].data());
    descriptor->connect_port(handle, Lv2::kPortMidiIn, midiConnected ? seq : nullptr);
    for (std::uint32_t i = 0; i < Lv2::kParamPortCount; ++i)
        descriptor->connect_port(handle, Lv2::kPortFirstParam + i, &controls[i]);
    // The hook encloses the plug-in's run alone, leaving this function's own allocations outside a
    // measurement.
    if (aroundRun) aroundRun(true);
    descriptor->run(handle, frames);
    if (aroundRun) aroundRun(false);
    outL.insert(outL.end(), out[0].begin(), out[0].end());
    outR.insert(outR.end(), out[1].begin(), out[1].end());
}

LV2_State_Status Instance::save(SavedState& out) {
    const auto* state =
        static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface));
    if (!state) return LV2_STATE_ERR_UNKNOWN;
    return state->save(handle, storeValue, &out, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
}

LV2_State_Status Instance::restore(const SavedState& in) {
    const auto* state =
        static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface));
    if (!state) return LV2_STATE_ERR_UNKNOWN;
    // The state handle is a plain void pointer, hence the cast; retrieveValue turns it back to
    // const and only reads.
    return state->restore(handle, retrieveValue, const_cast<SavedState*>(&in), 0, features.data());
}

}  // namespace Lv2Test

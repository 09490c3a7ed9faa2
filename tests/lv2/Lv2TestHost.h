// A small LV2 host for the tests: loads a plug-in descriptor, gives it the
// features real hosts give (URID map, options with the maximum block length),
// connects stereo buffers, control values and a MIDI sequence, and keeps
// saved states as the host's store.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

namespace Lv2Test {

class UridMap {
public:
    UridMap();
    LV2_URID map(const char* uri);
    const char* unmap(LV2_URID urid) const;
    LV2_URID_Map* feature() { return &mapFeature; }
    LV2_URID_Unmap* unmapFeature() { return &unmapper; }

private:
    std::vector<std::string> uris;
    LV2_URID_Map mapFeature;
    LV2_URID_Unmap unmapper;
};

// The descriptor of the built bundle's binary (dlopen), or null with a message.
const LV2_Descriptor* bundleDescriptor(std::string& error);
// The binary's entry point by name (lv2ui_descriptor), or null.
void* bundleSymbol(const char* name);

// One saved state: key -> (type, bytes).
struct SavedState {
    struct Value {
        std::uint32_t type;
        std::vector<std::uint8_t> bytes;
    };
    std::map<std::uint32_t, Value> values;
};

struct MidiEvent {
    std::int64_t frame;
    std::vector<std::uint8_t> bytes;
};

class Instance {
public:
    // maxBlock 0: no options feature; withMap false: no URID map.
    Instance(const LV2_Descriptor* descriptor, double rate, std::int32_t maxBlock, bool withMap = true);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool valid() const { return handle != nullptr; }
    void setControl(const char* symbol, float value);
    float control(const char* symbol) const;
    void connectMidi(bool connected) { midiConnected = connected; }
    void activate();
    void deactivate();
    // Runs frames of the input at inputPos; appends the output.
    void run(const std::vector<float>& inL, const std::vector<float>& inR, std::size_t inputPos,
             std::uint32_t frames, const std::vector<MidiEvent>& midi = {});
    LV2_State_Status save(SavedState& out);
    LV2_State_Status restore(const SavedState& in);
    LV2_URID map(const char* uri) { return urids.map(uri); }
    // For measurements that drive the plug-in directly.
    LV2_Handle raw() const { return handle; }

    std::vector<float> outL, outR;
    // Called with true just before the plug-in's run and false just after.
    void (*aroundRun)(bool) = nullptr;

private:
    const LV2_Descriptor* descriptor;
    LV2_Handle handle = nullptr;
    UridMap urids;
    std::int32_t maxBlock;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureStore;
    std::vector<const LV2_Feature*> features;
    std::vector<float> controls;
    std::vector<std::uint64_t> sequence;
    bool midiConnected = true;
    bool active = false;
};

}  // namespace Lv2Test

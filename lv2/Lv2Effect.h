// One LV2 instance: the plug-in's own AEffect, created through the entry point
// and driven as a VST 2.4 host drives it. The plug-in itself knows nothing of LV2.
#pragma once

#include <atomic>
#include <cstdint>

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "lv2/Uris.h"
#include "vst/AEffect.h"

namespace Lv2 {

// What the plug-in tells its host while an LV2 UI is attached (UI thread only).
class IEditListener {
public:
    virtual ~IEditListener() = default;
    virtual void editing(std::int32_t param, bool begin) = 0;
    // The editor asks for a window of this size; true when the host took it.
    virtual bool resizeWindow(std::int32_t width, std::int32_t height) = 0;
};

class Lv2Effect {
public:
    // Null when the plug-in could not be created.
    static Lv2Effect* create(double sampleRate, const LV2_Feature* const* features);
    ~Lv2Effect();
    Lv2Effect(const Lv2Effect&) = delete;
    Lv2Effect& operator=(const Lv2Effect&) = delete;

    void connect(std::uint32_t port, void* data) noexcept;
    void activate();
    void deactivate();
    // Audio thread: no allocation, lock or system call.
    void run(std::uint32_t frames) noexcept;

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);
    // The host's options (its maximum block length); instantiation thread.
    void readOptions(const LV2_Options_Option* options);
    std::int32_t maxBlockLength() const { return blockLength; }

    AEffect* effect() const { return fx; }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) const;
    // The port value that stands for the parameter's current value.
    float portValueOf(std::int32_t param) const;
    // A host's port value applied at once (UI thread), as run would apply it.
    void applyPortValue(std::int32_t param, float value);
    void setEditListener(IEditListener* listener) { edits.store(listener); }

private:
    explicit Lv2Effect(AEffect* fx);
    static VstIntPtr hostCallback(AEffect* fx, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt);
    void applyPorts() noexcept;
    // A port value run has not seen yet, and what run will do with it.
    bool portPending(std::int32_t param, float value) const noexcept;
    void processPiece(std::uint32_t start, std::uint32_t end, std::int32_t eventCount) noexcept;

    static constexpr std::int32_t kMaxEvents = 512;
    static constexpr std::int32_t kDefaultBlockLength = 4096;

    AEffect* fx = nullptr;
    LV2_URID_Map* map = nullptr;
    LV2_URID midiEvent = 0, atomChunk = 0, bankKey = 0, maxBlockKey = 0, atomInt = 0;
    std::int32_t blockLength = kDefaultBlockLength;
    bool active = false;

    float* audio[4] = {};
    const void* midiIn = nullptr;
    const float* controls[kParamPortCount] = {};
    // The port values run last saw; also read by save, on another thread.
    std::atomic<float> lastPort[kParamPortCount];
    float defaults[kParamPortCount];
    std::atomic<bool> firstRun{true};

    std::atomic<IEditListener*> edits{nullptr};

    // A VstEvents record with room for kMaxEvents pointers.
    struct EventList {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[kMaxEvents];
    } eventList{};
    VstMidiEvent midi[kMaxEvents]{};
};

}  // namespace Lv2

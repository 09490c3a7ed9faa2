// Shared by the fuzzers that send MIDI: the events of one call, in storage the
// size of the list, as a host builds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vst/AEffect.h"

struct EventList {
    std::vector<VstMidiEvent> midi;
    std::vector<std::uint8_t> storage;

    // The first count events of midi.
    VstEvents* list(std::size_t count) {
        storage.assign(offsetof(VstEvents, events) + (count < 2 ? 2 : count) * sizeof(VstEvent*), 0);
        VstEvents* e = reinterpret_cast<VstEvents*>(storage.data());
        e->numEvents = static_cast<VstInt32>(count);
        // The pointer array runs past the record's declared two entries.
        auto** pointers = reinterpret_cast<VstEvent**>(storage.data() + offsetof(VstEvents, events));
        for (std::size_t i = 0; i < count; ++i) pointers[i] = reinterpret_cast<VstEvent*>(&midi[i]);
        return e;
    }
};

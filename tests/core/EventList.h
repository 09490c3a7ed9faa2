// A VstEvents list built in the test, as a host hands it over.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "vst/AEffect.h"

// Packs short MIDI messages into a VstEvents block for tests. EventList owns both the events and
// the block of pointers to them, so the result of list() is valid only as long as the EventList
// lives.
struct Midi {
    VstInt32 deltaFrames;
    std::uint8_t status, data1, data2;
};

class EventList {
public:
    EventList(std::initializer_list<Midi> events) : EventList(std::vector<Midi>(events)) {}
    explicit EventList(const std::vector<Midi>& events) : midi(events.size()) {
        // The room for one pointer per event comes on top of the structure itself, and the
        // trailing parentheses zero the block.
        storage.reset(new std::uint8_t[sizeof(VstEvents) + events.size() * sizeof(VstEvent*)]());
        list()->numEvents = static_cast<VstInt32>(events.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            VstMidiEvent& m = midi[i];
            std::memset(&m, 0, sizeof m);
            m.type = kVstMidiType;
            m.byteSize = sizeof m;
            m.deltaFrames = events[i].deltaFrames;
            m.midiData[0] = static_cast<char>(events[i].status);
            m.midiData[1] = static_cast<char>(events[i].data1);
            m.midiData[2] = static_cast<char>(events[i].data2);
            // midi got its full size beforehand, so these addresses do not move.
            list()->events[i] = reinterpret_cast<VstEvent*>(&m);
        }
    }
    VstEvents* list() { return reinterpret_cast<VstEvents*>(storage.get()); }

private:
    std::vector<VstMidiEvent> midi;
    std::unique_ptr<std::uint8_t[]> storage;
};

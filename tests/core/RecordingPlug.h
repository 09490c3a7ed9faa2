// An engine for the core's tests: records what the base asks of it and writes
// its input, scaled, to its output.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/Plug.h"
#include "tests/TestSupport.h"

// One processBlock call. The transport is kept by value, so each sub-block's position can still be
// checked after the later ones have run.
struct BlockCall {
    bool changed;
    PlugCore::TransportInfo transport;
    std::int32_t frames;
};

struct NoteCall {
    bool on;
    std::int32_t note;
    std::int32_t velocity;
};

// Each override notes its call, and log merges blocks, notes and resets into one sequence, which
// is how the tests check the order of events against audio. Tests steer the engine through gain
// and answer.
class RecordingPlug : public PlugCore::Plug {
public:
    explicit RecordingPlug(std::int32_t programs = 16, std::int32_t paramCount = 8,
                           const char* product = "Brisolen Caverns")
        : Plug(&TestSupport::hostCallback, programs, paramCount, product) {
        static const char* const names[] = {"mode", "output", "LF cut", "HF cut", "predel.", "RT", "HF damp", "mod."};
        // There are eight names, so the loop stops there even if a test asks for more parameters;
        // with fewer, the rest of the names go unused.
        for (std::int32_t i = 0; i < paramCount && i < 8; ++i) {
            param(i).name = names[i];
            param(i).label = i == 1 ? "dB" : "";
        }
    }

    void setupForSampleRate() override { ++setups; }
    void resetState() override {
        ++resets;
        log.push_back("reset");
    }
    bool processBlock(bool changed, const PlugCore::TransportInfo& transport, double** inputs, double** outputs,
                      std::int32_t frames) noexcept override {
        blocks.push_back({changed, transport, frames});
        log.push_back("block " + std::to_string(frames));
        // Each sample is read before its own place is written, so input and output may be the same
        // buffer. Both channels must be valid.
        for (int ch = 0; ch < 2; ++ch)
            for (std::int32_t j = 0; j < frames; ++j) outputs[ch][j] = inputs[ch][j] * gain;
        return answer;
    }
    // At most 8 characters and the terminator are written; a longer text is cut.
    void formatDisplay(std::int32_t, char* text, float value) override { std::snprintf(text, 9, "%.3f", value); }
    void noteOn(std::int32_t note, std::int32_t velocity) override {
        notes.push_back({true, note, velocity});
        log.push_back("on " + std::to_string(note));
    }
    void noteOff(std::int32_t note, std::int32_t velocity) override {
        notes.push_back({false, note, velocity});
        log.push_back("off " + std::to_string(note));
    }
    // Kept apart from log, so an unbound controller shows there just as a split between blocks.
    void controlChange(std::uint16_t key, float value) override { controls.push_back({key, value}); }

    std::vector<BlockCall> blocks;
    std::vector<std::string> log;  // blocks, notes and resets in the order they happened
    std::vector<NoteCall> notes;
    std::vector<std::pair<std::uint16_t, float>> controls;
    int setups = 0;
    int resets = 0;
    double gain = 1.0;
    // Returned from each processBlock; true lets the song position run on while the host is
    // stopped.
    bool answer = true;
};

// The input language of the dispatcher-sequence fuzzer, shared by the target
// and the seed generator. An input is a setup byte, the number of callbacks
// during the creation that call the plug-in again (0..3), then operations: a
// kind byte and its arguments, each argument one byte (a choice from a table
// of extreme values) unless said otherwise. A callback that calls the
// plug-in again runs the next operation of the input from inside it.
#pragma once

#include <cstdint>
#include <vector>

namespace DispatcherScript {

// Setup byte: how the host answers and whether it calls the plug-in again
// from inside its callbacks.
enum Setup : std::uint8_t {
    kReenterOnAutomate = 1,  // from audioMasterAutomate (chunk loads, the creation's loads)
    kReenterOnTime = 2,      // from audioMasterGetTime (process calls): a parameter change only
    kTimeInfo = 4,           // audioMasterGetTime answers
    kPlaying = 8,            // ... with the transport running
};

enum Op : std::uint8_t {
    kSetRate,         // rate
    kSetBlockSize,    // size
    kMains,           // on (bit 0; bit 1: the value from the values table instead)
    kSetBoth,         // size, rate
    kSetProgram,      // value
    kProgramNames,    // which, index
    kSetProgramName,  // length, then that many bytes
    kParamText,       // which, index
    kParameter,       // set (bit 0), index, value (two bytes)
    kGetChunk,        // preset (bit 0)
    kSetChunkBytes,   // length (two bytes), that many bytes, preset
    kSetChunkOwn,     // size form, shortening
    kProcess,         // path, frames, events, each event 6 bytes, spice, host control
    kOpcode,          // entry of the other opcodes, index, value, opt
    kArm,             // the next n (0..7) callbacks of the setup's kinds call the plug-in again
    kOpCount
};

// Whole-call forms of kProcess's frames argument, by the block size B.
enum Frames : std::uint8_t { kNoFrames, kOneFrame, kBlockLess, kBlock, kBlockMore, kTwoBlocks, kFramesForms };

// One MIDI event of kProcess: form (bit 6: time from two signed bytes), time (two bytes), status, data 1, data 2.
inline void event(std::vector<std::uint8_t>& out, std::uint16_t time, std::uint8_t status, std::uint8_t d1,
                  std::uint8_t d2) {
    out.insert(out.end(), {0, static_cast<std::uint8_t>(time), static_cast<std::uint8_t>(time >> 8), status, d1, d2});
}

// Tables of the arguments (indices taken modulo their sizes).
inline constexpr int kRateCount = 24;
inline constexpr int kRate8000 = 0, kRate44100 = 2, kRate48000 = 3, kRate96000 = 5, kRate192000 = 6, kRate384000 = 7,
                     kRate768000 = 8, kRateAbove = 9, kRateNaN = 19, kRate1e8 = 15;
inline constexpr int kBlockSizeCount = 13;
inline constexpr int kBlockSize64 = 4, kBlockSize512 = 5;

}  // namespace DispatcherScript

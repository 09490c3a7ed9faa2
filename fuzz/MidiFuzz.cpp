// libFuzzer target: MIDI event lists through process calls. The input picks
// the rate, block size and process path, then a run of operations: process
// calls (frames up to twice the block size, events with any times, statuses
// and data), parameter changes, MIDI learn, suspend and resume. Output must
// stay finite and within its buffers, which are exactly as long as the call.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "fuzz/EventList.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SpicedNoise.h"

namespace {

// Decodes the input bytes into one Reverb's setup and then at most 64 operations, each either a
// control call or a process call. A process call builds its events in the shared EventList, hands
// them over ahead of the audio, and passes buffers of fresh noise to run, which traps on a sample
// that is not finite. The reverb, the event slots and the noise state carry over from one
// operation to the next. The noise state starts at 1 for each input, so the same bytes give the
// same audio.
constexpr float kRates[] = {8000.0f, 22050.0f, 44100.0f, 96000.0f};
constexpr int kMaxEvents = 48;

void require(bool condition) {
    if (!condition) __builtin_trap();
}

template <class Sample>
void run(Reverb& reverb, int path, std::vector<std::vector<Sample>>& in, std::vector<std::vector<Sample>>& out,
         int frames) {
    Sample* inputs[2] = {in[0].data(), in[1].data()};
    Sample* outputs[2] = {out[0].data(), out[1].data()};
    // In place, the result lands in the input buffers, so the check below has to read those.
    Sample** target = path == 3 ? inputs : outputs;
    if constexpr (sizeof(Sample) == sizeof(double)) {
        reverb.processDoubleReplacing(inputs, target, frames);
    } else if (path == 2) {
        reverb.process(inputs, target, frames);
    } else {
        reverb.processReplacing(inputs, target, frames);
    }
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i) require(std::isfinite(static_cast<double>(target[ch][i])));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    FuzzSupport::answerQuestions(false);
    // One byte holds two choices: 0x0D gives path 1 (double) from bits 0-1 and rate index 3 (96000
    // Hz) from bits 2-3.
    const std::uint8_t setup = input.u8();
    const int path = setup & 3;  // single, double, accumulating, single in place
    const bool useDouble = path == 1;
    const int blockSize = 1 + input.u16() % 2048;
    std::unique_ptr<Reverb> reverb = FuzzSupport::makeReverb();
    reverb->setSampleRate(kRates[(setup >> 2) & 3]);
    reverb->setBlockSize(blockSize);
    reverb->resume();

    EventList events;
    events.midi.resize(kMaxEvents);
    unsigned noise = 1;
    for (int op = 0; op < 64 && !input.empty(); ++op) {
        const std::uint8_t kind = input.u8();
        // Values 0 to 4 break out to the process call below; the other cases continue with the
        // next operation.
        switch (kind & 7) {
        case 5: reverb->setParameter(input.u8() % 9, input.value()); continue;
        case 6:
            if (kind & 8)
                reverb->beginLearn(input.u8() % 9);
            else
                reverb->cancelLearn();
            continue;
        case 7:
            // Suspend and resume stay paired, so no process call follows a suspend without a
            // resume.
            reverb->suspend();
            reverb->resume();
            continue;
        default: break;
        }
        // Zero frames is possible, and a block size of 2048 allows up to 4096.
        const int frames = input.u16() % (2 * blockSize + 1);
        const std::size_t count = input.u8() % (kMaxEvents + 1);
        for (std::size_t i = 0; i < count; ++i) {
            VstMidiEvent& m = events.midi[i];
            // Slots are reused by later process calls, so old fields are cleared first.
            std::memset(&m, 0, sizeof m);
            const std::uint8_t form = input.u8();
            m.type = (form & 0x80) ? kVstSysExType : kVstMidiType;
            m.byteSize = sizeof m;
            // The + 1 avoids a modulo by zero when frames is 0 and lets an event fall at frames,
            // just past the last sample. The signed form also gives negative and far later times.
            m.deltaFrames = (form & 0x40) ? input.i16() : input.u16() % (frames + 1);
            m.midiData[0] = static_cast<char>(input.u8());
            m.midiData[1] = static_cast<char>(input.u8());
            m.midiData[2] = static_cast<char>(input.u8());
        }
        if (count) reverb->processEvents(events.list(count));
        const std::uint8_t spice = input.u8();
        if (useDouble) {
            std::vector<std::vector<double>> in(2), out(2);
            fillSpicedNoise(in, frames, spice, noise);
            // Spice 0 keeps the starting output finite, which the accumulating path needs because
            // it adds to what is there.
            fillSpicedNoise(out, frames, 0, noise);
            run(*reverb, path, in, out, frames);
        } else {
            std::vector<std::vector<float>> in(2), out(2);
            fillSpicedNoise(in, frames, spice, noise);
            fillSpicedNoise(out, frames, 0, noise);
            run(*reverb, path, in, out, frames);
        }
    }
    FuzzSupport::checkState(*reverb);
    return 0;
}

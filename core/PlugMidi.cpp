// MIDI intake: notes to the engine, pitch bend, the controllers that act on
// the effect itself, and MIDI learn of parameters.
#include "core/Plug.h"

#include "vst/AEffEditor.h"

namespace PlugCore {

namespace {

constexpr float kControllerScale = 1.0f / 127.0f;

// Controllers that can neither be learned nor drive a parameter: 0, 32 to 63 except 38, and 96 to
// 99.
bool ignoredController(std::uint8_t cc) {
    return cc == 0 || (cc >= 32 && cc <= 63 && cc != 38) || (cc >= 96 && cc <= 99);
}

}  // namespace

// Delivers the events due at the time of event first and returns the index where the next call
// goes on. Later entries with an earlier time go out too: for times 0, 0, 5, 3 the calls return 2,
// then 4. The caller must have set pendingEvents.
std::int32_t Plug::dispatchEvents(std::int32_t first) noexcept {
    const std::int32_t count = pendingEvents->numEvents;
    const VstEvent* head = eventAt(pendingEvents, first);
    // Skipping a null entry by one keeps the caller's loop moving forward.
    if (!head) return first + 1;
    const VstInt32 t = head->deltaFrames;
    for (std::int32_t i = first; i < count; ++i) {
        const VstEvent* e = eventAt(pendingEvents, i);
        if (!e) continue;
        if (e->deltaFrames > t) return i;
        if (e->type != kVstMidiType) continue;
        const VstMidiEvent* midi = reinterpret_cast<const VstMidiEvent*>(e);
        const std::uint8_t status = static_cast<std::uint8_t>(midi->midiData[0]);
        const std::uint8_t data1 = static_cast<std::uint8_t>(midi->midiData[1]);
        const std::uint8_t data2 = static_cast<std::uint8_t>(midi->midiData[2]);
        switch (status & 0xF0) {
        case 0x80: noteOff(static_cast<signed char>(data1), data2); break;
        case 0x90:
            // In MIDI a note-on with velocity 0 means note-off.
            if (data2)
                noteOn(data1, data2);
            else
                noteOff(data1, 100);
            break;
        // The channel was masked off above, so a controller has the same key on all channels.
        case 0xB0: handleController(static_cast<std::uint16_t>(0xB000 | data1), data2); break;
        case 0xE0: handlePitchBend(data1, data2); break;
        default: break;
        }
    }
    return count;
}

void Plug::handleController(std::uint16_t key, std::uint8_t value) noexcept {
    const std::uint8_t cc = static_cast<std::uint8_t>(key & 0xFF);
    if (ignoredController(cc)) return;
    const std::uint16_t bits = value & 0x7F;
    switch (cc) {
    // The two controllers fill the low and high 7 bits of a 14-bit number, in either order.
    case 100: rpnNumber = static_cast<std::uint16_t>((rpnNumber & 0x3F80) | bits); break;
    case 101: rpnNumber = static_cast<std::uint16_t>((rpnNumber & 0x007F) | (bits << 7)); break;
    case 6:
        // Parameter 0 is the bend range: semitones above bit 7, cents below. A value of 12 stores
        // 1536 and keeps the cents.
        if (rpnNumber == 0) bendRange = static_cast<std::uint16_t>((bendRange & 0x007F) | (bits << 7));
        return;
    // Only a flag is set here; runSubBlock does the clearing before its next block.
    case 120: soundOffPending = true; return;
    case 121:
    case 122: return;
    case 123:
    case 124:
    case 125:
    case 126:
    case 127:
        for (std::int32_t note = 0; note < 128; ++note) noteOff(note, 100);
        return;
    default: break;
    }

    // Parameter keys are compared as signed values: 0xB007 becomes -20473.
    const std::int32_t signedKey = static_cast<std::int16_t>(key);
    std::int32_t armed = learnIndex.load(std::memory_order_relaxed);
    // There is no return after learning, so the loop below finds the new binding and this same
    // message already moves the parameter.
    if (armed != -1) {
        bindMidiKey(armed, signedKey);
        if (IParamNotify* notify = dynamic_cast<IParamNotify*>(getEditor())) notify->learnDone(armed);
        // A request the editor made for another parameter meanwhile survives.
        learnIndex.compare_exchange_strong(armed, -1, std::memory_order_relaxed);
    }

    const float scaled = static_cast<float>(value) * kControllerScale;
    for (std::uint32_t i = 0; i < params.count; ++i) {
        if (params.params[i].key() == signedKey) {
            setParameter(static_cast<VstInt32>(i), scaled);
            // Makes the next sub-block compare parameter values again, so the change takes effect
            // within the call.
            checkParams = true;
            return;
        }
    }
    controlChange(key, scaled);
}

// Maps positions 0 to 16383 onto -1 to +1, then scales by the range. With 2 semitones and 0 cents
// the ends are -2 and +2.
void Plug::handlePitchBend(std::uint8_t lsb, std::uint8_t msb) noexcept {
    const double position = static_cast<double>((lsb & 0x7F) + (msb & 0x7F) * 128);
    const double cents = bendRange & 0x7F;
    const double semitones = (bendRange >> 7) & 0x7F;
    pitchBend = (position * (1.0 / 16383.0) * 2.0 - 1.0) * (cents * 0.01 + semitones);
}

void Plug::bindMidiKey(std::int32_t index, std::int32_t key) {
    // Taking the key from its present holder first keeps it on one parameter at most, which the
    // first-match search in handleController relies on.
    for (std::uint32_t i = 0; i < params.count; ++i)
        if (params.params[i].key() == key) params.params[i].setKey(kNoMidiKey);
    if (index >= 0 && static_cast<std::uint32_t>(index) < params.count) params.params[index].setKey(key);
}

void Plug::beginLearn(std::int32_t index) {
    if (index >= 0 && static_cast<std::uint32_t>(index) < params.count)
        learnIndex.store(index, std::memory_order_relaxed);
}

void Plug::unlearn(std::int32_t index) {
    if (index >= 0 && static_cast<std::uint32_t>(index) < params.count) params.params[index].setKey(kNoMidiKey);
    // Ends a pending learn even if it was armed for another parameter or the index is out of
    // range.
    learnIndex.store(-1, std::memory_order_relaxed);
}

void Plug::cancelLearn() { learnIndex.store(-1, std::memory_order_relaxed); }

std::int32_t Plug::getMidiKey(std::int32_t index) const {
    if (index < 0 || static_cast<std::uint32_t>(index) >= params.count) return kNoMidiKey;
    return params.params[index].key();
}

bool Plug::isLearning(std::int32_t index) const { return learnIndex.load(std::memory_order_relaxed) == index; }

}  // namespace PlugCore

/*
 * Answers the host's questions about names, pins and parameters, and keeps the live parameter
 * values apart from the stored program rows. Host changes land in the live table; switching
 * programs saves that table into the row being left and loads the new one. A new sample rate only
 * marks the engine for setup, which the next resume carries out before it clears the engine's
 * state. The editor picks up changed values by polling.
 */
#include "core/Plug.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/BankFile.h"
#include "platform/WheelForward.h"

namespace PlugCore {

namespace {

constexpr const char* kVendor = "Norvekraft";
constexpr VstInt32 kWheelIndex = 0x73744341;  // 'stCA'
constexpr VstIntPtr kWheelValue = 0x57686565;  // 'Whee'

// At most 23 characters and always the terminator.
void copyName(char (&field)[kProgramNameSize], const char* text) {
    std::size_t length = 0;
    while (length < kProgramNameSize - 1 && text[length]) ++length;
    std::memcpy(field, text, length);
    // Clearing the whole tail matters because buildChunk writes all 24 bytes; otherwise remains of
    // a longer earlier name would end up in the saved state.
    std::memset(field + length, 0, kProgramNameSize - length);
}

}  // namespace

Plug::Plug(audioMasterCallback audioMaster, std::int32_t numPrograms, std::int32_t numParams,
           const char* productName)
    : AudioEffectX(audioMaster, numPrograms, numParams), productName(productName) {
    const std::uint32_t channelsIn = 2 * inputPairs;
    const std::uint32_t channelsOut = 2 * outputPairs;
    params.count = static_cast<std::uint32_t>(numParams);
    // The table has to exist before the programs are built, since their rows are sized by its
    // count and start as copies of its values, at this point 0.
    params.params.reset(new Param[params.count]);
    params.firstCheck = true;
    setUniqueID(productUniqueId(productName));
    canProcessReplacing();
    programsAreChunks();
    canDoubleReplacing();
    setNumInputs(static_cast<VstInt32>(channelsIn));
    setNumOutputs(static_cast<VstInt32>(channelsOut));
    programs.reset(new Program[static_cast<std::size_t>(numPrograms)]);
    for (std::int32_t p = 0; p < numPrograms; ++p) {
        programs[p].values.reset(new float[params.count]);
        for (std::uint32_t i = 0; i < params.count; ++i) programs[p].values[i] = params.params[i].get();
        char name[32];
        std::snprintf(name, sizeof name, "Init %d", static_cast<int>(p + 1));
        copyName(programs[p].name, name);
    }
    // The trailing parentheses set the pointers to null until real channels are assigned.
    inputBuffers.reset(new double*[channelsIn]());
    outputBuffers.reset(new double*[channelsOut]());
    blockInputs.reset(new double*[channelsIn]());
    blockOutputs.reset(new double*[channelsOut]());
}

Plug::~Plug() = default;

// ---- Identity and properties

bool Plug::getEffectName(char* name) {
    std::snprintf(name, kVstMaxEffectNameLen + 1, "%s", productName);
    return true;
}

bool Plug::getVendorString(char* text) {
    std::snprintf(text, kVstMaxVendorStrLen + 1, "%s", kVendor);
    return true;
}

bool Plug::getProductString(char* text) {
    std::snprintf(text, kVstMaxProductStrLen + 1, "%s %s", kVendor, productName);
    return true;
}

// In VST 2 an answer of 0 means "don't know", while a firm no would be -1.
VstInt32 Plug::canDo(char* text) { return std::strcmp(text, "receiveVstMidiEvent") == 0 ? 1 : 0; }

const char* Plug::getInputPairName(std::int32_t) { return "Main"; }
const char* Plug::getOutputPairName(std::int32_t) { return "Main"; }

bool Plug::pinProperties(VstInt32 pin, std::uint32_t pairs, const char* (Plug::*pairName)(std::int32_t),
                         VstPinProperties* properties) {
    // Pins are numbered left, right within each pair: pin 3 is pair 1, right.
    const VstInt32 pair = pin >> 1;
    if (pin < 0 || static_cast<std::uint32_t>(pair) >= pairs) return false;
    // The call through the member pointer is still virtual, so an engine's override supplies the
    // pair name.
    std::snprintf(properties->label, kVstMaxLabelLen, "%s %s", (this->*pairName)(pair), (pin & 1) ? "R" : "L");
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

bool Plug::getInputProperties(VstInt32 pin, VstPinProperties* properties) {
    return pinProperties(pin, inputPairs, &Plug::getInputPairName, properties);
}

bool Plug::getOutputProperties(VstInt32 pin, VstPinProperties* properties) {
    return pinProperties(pin, outputPairs, &Plug::getOutputPairName, properties);
}

std::int32_t Plug::getLatency() { return 0; }
void Plug::noteOn(std::int32_t, std::int32_t) {}
void Plug::noteOff(std::int32_t, std::int32_t) {}
void Plug::controlChange(std::uint16_t, float) {}
bool Plug::cookParam(std::int32_t) { return true; }

VstIntPtr Plug::vendorSpecific(VstInt32 index, VstIntPtr value, void*, float opt) {
    if (index != kWheelIndex || value != kWheelValue) return 0;
    return Platform::forwardMouseWheel(opt) ? 1 : 0;
}

// ---- Sample rate, block size, resume

void Plug::setSampleRate(float newRate) {
    sampleRate = newRate;
    // Setup waits for resume, so several rate changes in a row cost one setup. The flag starts out
    // true, which makes the first resume run setup even if no rate was ever set.
    needsSetup = true;
}

void Plug::setBlockSize(VstInt32 newSize) {
    blockSize = newSize;
    allocateBuffers(newSize);
}

void Plug::setBlockSizeAndSampleRate(VstInt32 newBlockSize, float newSampleRate) {
    setBlockSize(newBlockSize);
    setSampleRate(newSampleRate);
}

void Plug::resume() {
    if (needsSetup) {
        setupForSampleRate();
        needsSetup = false;
    }
    // Live values stay within 0..1, so -1 matches none of them and each parameter counts as moved
    // when the engine is next brought up to date.
    for (std::uint32_t i = 0; i < params.count; ++i) params.params[i].cookedValue = -1.0f;
    resetState();
    // Asked after setup and reset, so an engine may work out its latency there.
    setInitialDelay(getLatency());
}

// ---- Parameters

void Plug::setParameter(VstInt32 index, float value) {
    if (index < 0 || static_cast<std::uint32_t>(index) >= params.count) return;
    // NaN would pass both comparisons of the clamp below and be stored, so it is turned into 0
    // first.
    if (std::isnan(value)) value = 0.0f;
    params.params[index].set(value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value));
}

float Plug::getParameter(VstInt32 index) {
    if (index < 0 || static_cast<std::uint32_t>(index) >= params.count) return 0.0f;
    // The clamp lets -0.0 through because it is not less than 0; fabs keeps the host from seeing a
    // negative zero.
    return std::fabs(params.params[index].get());
}

void Plug::getParameterLabel(VstInt32 index, char* label) {
    const char* text = "";
    if (index >= 0 && static_cast<std::uint32_t>(index) < params.count && params.params[index].label)
        text = params.params[index].label;
    std::snprintf(label, kVstMaxParamStrLen + 1, "%s", text);
}

void Plug::getParameterName(VstInt32 index, char* text) {
    const char* name = "**";
    if (index >= 0 && static_cast<std::uint32_t>(index) < params.count && params.params[index].name)
        name = params.params[index].name;
    std::snprintf(text, kVstMaxParamStrLen + 1, "%s", name);
}

void Plug::getParameterDisplay(VstInt32 index, char* text) {
    if (index < 0 || static_cast<std::uint32_t>(index) >= params.count) return;
    formatDisplay(index, text, getParameter(index));
}

void Plug::getDisplayWithLabel(std::int32_t index, float value, char* text) {
    formatDisplay(index, text, value);
    const std::size_t length = std::strlen(text);
    // The label goes behind the display text's terminator. If it is not empty, that terminator
    // becomes a space and joins the two: "3.0", NUL, "dB" reads "3.0 dB". Without a label the text
    // ends where it did.
    getParameterLabel(index, text + length + 1);
    if (text[length + 1] != 0) text[length] = ' ';
}

void Plug::pollChanges(IParamNotify* notify) {
    for (std::uint32_t i = 0; i < params.count; ++i) {
        Param& p = params.params[i];
        const float value = p.get();
        if (value == p.shownValue || std::isnan(value)) continue;
        // shownValue moves only once the editor has accepted the value, so a refusal, or a poll
        // without an editor, leaves the change pending.
        if (notify && notify->valueChanged(static_cast<std::int32_t>(i), value)) p.shownValue = value;
    }
}

void Plug::takeValuesAsDefaults() {
    // Only the defaults change here; the live values and the program rows stay as they are.
    for (std::uint32_t i = 0; i < params.count; ++i) params.params[i].defaultValue = params.params[i].get();
}

void Plug::storeProgram(std::int32_t row) {
    // Also guards setProgram, which passes curProgram without checking it.
    if (row < 0 || row >= getNumPrograms()) return;
    for (std::uint32_t i = 0; i < params.count; ++i) programs[row].values[i] = params.params[i].get();
}

// ---- Programs

void Plug::setProgram(VstInt32 program) {
    if (program < 0 || program >= getNumPrograms()) return;
    // Must come before the loop, which overwrites the live values; edits to the program being left
    // would be lost otherwise. Choosing the current program again saves its row and reads the same
    // values back.
    storeProgram(curProgram);
    for (std::uint32_t i = 0; i < params.count; ++i)
        if (!(params.params[i].flags & kParamGlobal))
            setParameter(static_cast<VstInt32>(i), programs[program].values[i]);
    curProgram = program;
}

void Plug::setProgramName(char* name) { copyName(programs[curProgram].name, name); }

void Plug::getProgramName(char* name) { std::strcpy(name, programs[curProgram].name); }

bool Plug::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
    if (index < 0 || index >= getNumPrograms()) return false;
    std::strcpy(text, programs[index].name);
    return true;
}

}  // namespace PlugCore

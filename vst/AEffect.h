// The binary records and numbers of the VST 2.4 plug-in interface, for 64-bit
// Windows (LLP64) and 64-bit Linux (LP64). Only fixed-width and pointer-sized
// types are used, so the layouts are identical on both systems.
#pragma once

#include <cstddef>
#include <cstdint>

using VstInt16 = std::int16_t;
using VstInt32 = std::int32_t;
using VstIntPtr = std::intptr_t;

// Declared ahead because the function types below take a pointer to the record, while the record
// itself holds members of those types.
struct AEffect;

using audioMasterCallback = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                          VstIntPtr value, void* ptr, float opt);
using AEffectDispatcherProc = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                            VstIntPtr value, void* ptr, float opt);
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs,
                                    VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                          VstInt32 sampleFrames);
using AEffectSetParameterProc = void (*)(AEffect* effect, VstInt32 index, float parameter);
using AEffectGetParameterProc = float (*)(AEffect* effect, VstInt32 index);

// Packs four characters into one number, the first in the highest byte. Each goes through uint8_t
// first: where char is signed, a character above 127 would otherwise extend its sign and overwrite
// the bytes above it with ones.
constexpr VstInt32 fourCC(char a, char b, char c, char d) {
    return static_cast<VstInt32>((std::uint32_t(std::uint8_t(a)) << 24) | (std::uint32_t(std::uint8_t(b)) << 16) |
                                 (std::uint32_t(std::uint8_t(c)) << 8) | std::uint32_t(std::uint8_t(d)));
}

// Works out to 0x56737450, the codes of V, s, t and P from the highest byte down.
constexpr VstInt32 kEffectMagic = fourCC('V', 's', 't', 'P');
constexpr VstInt32 kVstVersion = 2400;

// The record shared by host and plug-in across the binary boundary. Both sides reach its members
// by offset, so order, types and padding are fixed: nothing may be inserted, reordered or resized.
struct AEffect {
    VstInt32 magic;
    // On 64-bit systems this lands at offset 8, as the compiler leaves 4 bytes of padding after
    // magic.
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;  // accumulating; deprecated but kept non-null
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    // A combination of VstAEffectFlags bits.
    VstInt32 flags;
    VstIntPtr resvd1;  // the host's
    VstIntPtr resvd2;  // the host's
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    void* object;  // the plug-in's own back pointer
    void* user;    // the host's
    VstInt32 uniqueID;
    VstInt32 version;
    // Has the same signature as process but overwrites the output buffers where process adds to
    // them.
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    // Fills the record from offset 136 up to 192 bytes. A member added here must take its bytes
    // out of this array to keep the total.
    char future[56];
};
// Stops the build when a change of type or packing moves the record away from the size the other
// side expects.
static_assert(sizeof(AEffect) == 192, "AEffect layout");
// flags ends at 60 and the pointer-sized resvd1 must start on a multiple of 8, hence 64 and
// another 4 bytes of padding.
static_assert(offsetof(AEffect, flags) == 56 && offsetof(AEffect, resvd1) == 64, "AEffect layout");
static_assert(offsetof(AEffect, uniqueID) == 112 && offsetof(AEffect, processDoubleReplacing) == 128,
              "AEffect layout");

// Single bits, joined with or: an editor, replacing output and a synth give 1 + 16 + 256 = 273.
enum VstAEffectFlags : VstInt32 {
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Requests of the host to the effect (dispatcher opcodes).
enum AEffectOpcodes : VstInt32 {
    // The values are part of the interface and have gaps, such as 15 to 19, so each is written
    // out. Letting the enum count on by itself would shift the opcodes after a gap.
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effGetVu = 9,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effEditTop = 20,
    effIdentify = 22,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetNumProgramCategories = 28,
    effGetProgramNameIndexed = 29,
    effCopyProgram = 30,
    effConnectInput = 31,
    effConnectOutput = 32,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetSpeakerArrangement = 42,
    effSetBlockSizeAndSampleRate = 43,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effIdle = 53,
    effGetParameterProperties = 56,
    effKeysRequired = 57,
    effGetVstVersion = 58,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    effGetMidiProgramName = 62,
    effGetCurrentMidiProgram = 63,
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effGetSpeakerArrangement = 69,
    effShellGetNextPlugin = 70,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetTotalSampleToProcess = 73,
    effSetPanLaw = 74,
    effBeginLoadBank = 75,
    effBeginLoadProgram = 76,
    effSetProcessPrecision = 77,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// Requests of the effect to the host (callback opcodes).
enum AudioMasterOpcodes : VstInt32 {
    // Numbered separately from the effect's opcodes, so the same number means different things by
    // direction: 13 is effEditGetRect towards the effect and audioMasterIOChanged towards the
    // host.
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

// String limits in characters, not counting the terminator.
constexpr int kVstMaxProgNameLen = 24;
constexpr int kVstMaxParamStrLen = 8;
constexpr int kVstMaxVendorStrLen = 64;
constexpr int kVstMaxProductStrLen = 64;
constexpr int kVstMaxEffectNameLen = 32;
constexpr int kVstMaxLabelLen = 64;
constexpr int kVstMaxShortLabelLen = 8;

// Tells which record really lies behind a VstEvent pointer; type must be checked before casting.
enum VstEventTypes : VstInt32 { kVstMidiType = 1, kVstSysExType = 6 };

// The common shape of events. Its first four members are the same in VstMidiEvent, so type can be
// read before the kind of event is known.
struct VstEvent {
    VstInt32 type;
    VstInt32 byteSize;
    // Position in sample frames from the start of the block the event belongs to.
    VstInt32 deltaFrames;
    VstInt32 flags;
    char data[16];
};
// Four 4-byte members and 16 bytes of data make 32.
static_assert(sizeof(VstEvent) == 32, "VstEvent layout");

// The form an event takes when type is kVstMidiType. It overlays VstEvent byte for byte, so its
// members from noteLength on occupy what VstEvent calls data.
struct VstMidiEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    // Raw MIDI bytes in plain char: where char is signed, a status byte such as 0x90 reads as
    // negative, so convert to unsigned before comparing or shifting.
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};
// midiData at 24 is 8 bytes into the data of VstEvent, after noteLength and noteOffset.
static_assert(sizeof(VstMidiEvent) == 32 && offsetof(VstMidiEvent, midiData) == 24, "VstMidiEvent layout");

constexpr VstInt32 kVstMidiEventIsRealtime = 1;

// A header followed directly by its pointers. A list of n events needs 16 + 8 * n bytes, so 5
// events take 56, although sizeof counts only two slots and gives 32.
struct VstEvents {
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];  // numEvents pointers, inline
};
// numEvents takes 4 bytes, padding 4 and reserved 8, which puts the first pointer at 16.
static_assert(offsetof(VstEvents, events) == 16, "VstEvents layout");

// Event i of a list (i below numEvents). The array is declared with two
// slots but holds numEvents pointers, so it is reached through a pointer to
// its first slot instead of by indexing the declared array.
inline VstEvent* eventAt(const VstEvents* list, VstInt32 i) {
    // Goes by the byte offset from the start of the list, so the declared bound of 2 plays no
    // part.
    VstEvent* const* slots = reinterpret_cast<VstEvent* const*>(reinterpret_cast<const char*>(list) +
                                                                  offsetof(VstEvents, events));
    // Neither the list nor i is checked; the caller keeps i from 0 to numEvents - 1.
    return slots[i];
}

// Bits 0 to 3 describe the transport and bits 6 and 7 automation; from bit 8 up they tell which
// members of VstTimeInfo hold usable values. For example 1026 is 1024 + 2: playing, with a valid
// tempo, but ppqPos not to be relied on.
enum VstTimeInfoFlags : VstInt32 {
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

// Test the matching valid bit in flags before reading an optional member. samplePos and sampleRate
// have no such bit.
struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;
    VstInt32 samplesToNextClock;
    VstInt32 flags;
};
// Eight doubles take 64 bytes and six 32-bit members 24, which gives 88 with flags last at 84.
static_assert(sizeof(VstTimeInfo) == 88 && offsetof(VstTimeInfo, flags) == 84, "VstTimeInfo layout");

// The order is top, left, bottom, right, so positional initialisation starts with the vertical
// edge: {0, 0, 300, 400} is 400 wide and 300 high. Edges are 16-bit and stop at 32767.
struct ERect {
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};
static_assert(sizeof(ERect) == 8, "ERect layout");

enum VstPinPropertiesFlags : VstInt32 {
    kVstPinIsActive = 1,
    kVstPinIsStereo = 2,
    kVstPinUseSpeaker = 4,
};

struct VstPinProperties {
    // The array is exactly 64 bytes, terminator included, so a terminated label has at most 63
    // characters, and shortLabel below at most 7.
    char label[kVstMaxLabelLen];
    VstInt32 flags;
    VstInt32 arrangementType;
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};
// 64 + 4 + 4 + 8 + 48 = 128; future makes up the rest of the fixed size.
static_assert(sizeof(VstPinProperties) == 128, "VstPinProperties layout");

// Only declared, so these two can be passed as pointers but not created or read through this
// header.
struct VstParameterProperties;
struct VstSpeakerArrangement;

enum VstPlugCategory : VstInt32 { kPlugCategUnknown = 0, kPlugCategEffect = 1, kPlugCategSynth = 2 };

/*
 * Answers the later opcodes and passes whatever it does not list to AudioEffect::dispatcher, so
 * both switches act as one table with this one consulted first. Most cases check the pointer or
 * the editor, call one virtual method and turn its bool into 1 or 0. The remaining functions go
 * the other way, packing their arguments into callHost and reading its integer answer.
 */
#include "vst/AudioEffectX.h"

#include <cstring>

#include "vst/AEffEditor.h"

// Leaves the outputs as they are; an override must add to them, not overwrite them.
void AudioEffectX::process(float**, float**, VstInt32) {}

VstPlugCategory AudioEffectX::getPlugCategory() {
    // Derived from the record's flags at each call, so an effect that sets effFlagsIsSynth through
    // setFlag reports as a synth without overriding this.
    return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) {
    // The filter travels in the value argument, and the host's answer is a pointer carried as an
    // integer; 0 becomes null.
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

// Also false when there is no host callback, since callHost then answers 0. An edit gesture is
// framed by beginEdit and endEdit, with the setParameterAutomated calls between them.
bool AudioEffectX::beginEdit(VstInt32 index) { return callHost(audioMasterBeginEdit, index) != 0; }
bool AudioEffectX::endEdit(VstInt32 index) { return callHost(audioMasterEndEdit, index) != 0; }

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effProcessEvents: return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated: return canParameterBeAutomated(index) ? 1 : 0;
    // Text is passed on even when null, so an override must check it before reading.
    case effString2Parameter: return string2parameter(index, text) ? 1 : 0;
    case effGetNumProgramCategories: return 1;
    case effGetProgramNameIndexed:
        // The category comes in value and the program index in index, hence the swapped order.
        return text && getProgramNameIndexed(static_cast<VstInt32>(value), index, text) ? 1 : 0;
    case effConnectInput:
    case effConnectOutput: return 1;
    case effGetInputProperties:
        return ptr && getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        return ptr && getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory: return getPlugCategory();
    case effSetSpeakerArrangement: return 0;
    case effSetBlockSizeAndSampleRate:
        // The default method stores both fields directly, without calling setBlockSize or
        // setSampleRate. An effect that overrides those to react to changes must override this one
        // too.
        setBlockSizeAndSampleRate(static_cast<VstInt32>(value), opt);
        return 1;
    case effSetBypass: return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName: return text && getEffectName(text) ? 1 : 0;
    case effGetVendorString: return text && getVendorString(text) ? 1 : 0;
    case effGetProductString: return text && getProductString(text) ? 1 : 0;
    case effGetVendorVersion: return getVendorVersion();
    case effVendorSpecific: return vendorSpecific(index, value, ptr, opt);
    // The number is returned unchanged, not folded to 1 or 0, so an override can also give a
    // negative answer.
    case effCanDo: return text ? canDo(text) : 0;
    case effGetTailSize: return getTailSize();
    case effIdle: return 0;
    case effGetParameterProperties:
        return ptr && getParameterProperties(index, static_cast<VstParameterProperties*>(ptr)) ? 1 : 0;
    case effKeysRequired: return 1;  // inverted by the interface: "does not need keys"
    case effGetVstVersion: return getVstVersion();
    case effEditKeyDown: return editor && editor->onKeyDown(index, static_cast<VstInt32>(value), opt) ? 1 : 0;
    case effEditKeyUp: return editor && editor->onKeyUp(index, static_cast<VstInt32>(value), opt) ? 1 : 0;
    case effSetEditKnobMode: return editor && editor->setKnobMode(static_cast<VstInt32>(value)) ? 1 : 0;
    case effGetCurrentMidiProgram: return -1;
    case effGetMidiProgramName:
    case effGetMidiProgramCategory:
    case effHasMidiProgramsChanged:
    case effGetMidiKeyName:
    case effBeginSetProgram:
    // Although nothing is done here, dispatchThunk still notifies the editor after
    // effEndSetProgram.
    case effEndSetProgram: return 0;
    case effGetSpeakerArrangement:
        // Here value is an address in integer form. Both output pointers are nulled so the caller
        // does not go on to use uninitialised ones.
        if (value) *reinterpret_cast<VstSpeakerArrangement**>(value) = nullptr;
        if (ptr) *static_cast<VstSpeakerArrangement**>(ptr) = nullptr;
        return 0;
    case effShellGetNextPlugin:
        if (text) *text = 0;
        return 0;
    case effStartProcess: return startProcess();
    case effStopProcess: return stopProcess();
    case effSetTotalSampleToProcess: return value;
    case effSetPanLaw:
    case effBeginLoadBank:
    case effBeginLoadProgram: return 0;
    case effSetProcessPrecision: return setProcessPrecision(static_cast<VstInt32>(value));
    case effGetNumMidiInputChannels: return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels: return getNumMidiOutputChannels();
    default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height) {
    // Width goes in index and height in value: 640 by 480 is sent as index 640, value 480.
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

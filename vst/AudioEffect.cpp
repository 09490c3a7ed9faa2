/*
 * Builds the AEffect record and connects its C function pointers to a C++ effect object. Each
 * thunk recovers the object from the record's object field and forwards the call to a virtual
 * method, so derived classes decide what happens. Host requests arrive through dispatchThunk and
 * dispatcher, while calls the other way leave through callHost. Program, chunk and parameter
 * changes coming from the host are also reported to the editor, if one is attached. The record
 * lives inside the effect, so both end together on effClose.
 */
#include "vst/AudioEffect.h"

#include <cstring>

#include "vst/AEffEditor.h"
#include "vst/AudioEffectX.h"

namespace {

// The constructor stores an AudioEffect pointer in object, so this cast from void* must name that
// same type and not a derived class.
AudioEffect* effectOf(AEffect* e) { return static_cast<AudioEffect*>(e->object); }

// No exception may cross into the host; a request that fails answers 0.
VstIntPtr dispatchThunk(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                        float opt) noexcept {
    if (!e || !e->object) return 0;
    AudioEffect* effect = effectOf(e);
    try {
        // The dispatcher runs before the delete, while the whole object still exists, so a derived
        // close() is reached. The early return also skips the editor lookup below, which would
        // read the deleted effect.
        if (opcode == effClose) {
            effect->dispatcher(opcode, index, value, ptr, opt);
            delete effect;  // the record is gone with it; nothing may touch it now
            return 1;
        }
        const VstIntPtr result = effect->dispatcher(opcode, index, value, ptr, opt);
        // The editor is told only after the dispatcher has run, so it finds the new state in
        // place.
        if (opcode == effSetProgram || opcode == effSetChunk || opcode == effEndSetProgram) {
            if (AEffEditor* editor = effect->getEditor()) editor->hostChanged();
        }
        return result;
    } catch (...) {
        return 0;
    }
}

// Unlike dispatchThunk, the audio and parameter thunks have no try block: an exception leaving an
// override would meet noexcept and end the process through std::terminate. The cast is unchecked,
// so the object must really be an AudioEffectX, where process is declared.
void processThunk(AEffect* e, float** inputs, float** outputs, VstInt32 frames) noexcept {
    static_cast<AudioEffectX*>(effectOf(e))->process(inputs, outputs, frames);
}

void processReplacingThunk(AEffect* e, float** inputs, float** outputs, VstInt32 frames) noexcept {
    effectOf(e)->processReplacing(inputs, outputs, frames);
}

void processDoubleReplacingThunk(AEffect* e, double** inputs, double** outputs, VstInt32 frames) noexcept {
    effectOf(e)->processDoubleReplacing(inputs, outputs, frames);
}

void setParameterThunk(AEffect* e, VstInt32 index, float value) noexcept {
    AudioEffect* effect = effectOf(e);
    effect->setParameter(index, value);
    if (AEffEditor* editor = effect->getEditor()) editor->hostChanged();
}

float getParameterThunk(AEffect* e, VstInt32 index) noexcept { return effectOf(e)->getParameter(index); }

}  // namespace

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster) {
    // Clearing has to come before the assignments; fields not set below, such as initialDelay,
    // then start at zero.
    std::memset(&cEffect, 0, sizeof cEffect);
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchThunk;
    cEffect.process = processThunk;
    cEffect.setParameter = setParameterThunk;
    cEffect.getParameter = getParameterThunk;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.flags = effFlagsCanReplacing;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.uniqueID = fourCC('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingThunk;
    // The pointer is installed for every effect, but effFlagsCanDoubleReplacing stays clear until
    // canDoubleReplacing() sets it.
    cEffect.processDoubleReplacing = processDoubleReplacingThunk;
}

AudioEffect::~AudioEffect() { delete editor; }

void AudioEffect::processReplacing(float**, float**, VstInt32) {}
void AudioEffect::processDoubleReplacing(double**, double**, VstInt32) {}

// Calls setParameter directly and not through setParameterThunk, so the editor's hostChanged is
// not triggered from here.
void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

VstInt32 AudioEffect::getChunk(void**, bool) { return 0; }
VstInt32 AudioEffect::setChunk(void*, VstInt32, bool) { return 0; }

VstInt32 AudioEffect::getMasterVersion() {
    const VstIntPtr version = callHost(audioMasterVersion);
    return static_cast<VstInt32>(version);
}

void AudioEffect::setEditor(AEffEditor* newEditor) {
    editor = newEditor;
    // The flag follows the pointer: attaching null clears it again.
    setFlag(effFlagsHasEditor, editor != nullptr);
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    if (!audioMaster) return 0;
    // The entry point asks for the version before the record is handed out.
    return audioMaster(opcode == audioMasterVersion ? nullptr : &cEffect, opcode, index, value, ptr, opt);
}

// Null text pointers are stopped here because the default getters write a terminator without
// checking.
VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effOpen: open(); return 0;
    case effClose: close(); return 0;
    case effSetProgram:
        // With 16 programs, 15 is passed on and 16 is ignored; the answer is 0 either way.
        if (value < getNumPrograms()) setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram: return getProgram();
    case effSetProgramName:
        if (text) setProgramName(text);
        return 0;
    case effGetProgramName:
        if (text) getProgramName(text);
        return 0;
    case effGetParamLabel:
        if (text) getParameterLabel(index, text);
        return 0;
    case effGetParamDisplay:
        if (text) getParameterDisplay(index, text);
        return 0;
    case effGetParamName:
        if (text) getParameterName(index, text);
        return 0;
    case effGetVu: return 0;
    case effSetSampleRate: setSampleRate(opt); return 0;
    case effSetBlockSize: setBlockSize(static_cast<VstInt32>(value)); return 0;
    case effMainsChanged:
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effEditGetRect:
        if (!editor || !ptr) return 0;
        return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen: return editor && editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor) editor->close();
        return 0;
    case effEditIdle:
        if (editor) editor->idle();
        return 0;
    case effIdentify: return fourCC('N', 'v', 'E', 'f');
    case effGetChunk:
        if (!ptr) return 0;
        return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        // A size the record cannot describe, or bytes that are not there, load nothing;
        // short sizes still reach setChunk, which reports them.
        if (value > 0x7FFFFFFF || (!ptr && value >= 8)) return 0;
        return setChunk(ptr, value < 0 ? 0 : static_cast<VstInt32>(value), index != 0);
    default: return 0;
    }
}

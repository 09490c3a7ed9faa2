// The editor object a host drives through effEditGetRect, effEditOpen,
// effEditClose and effEditIdle. Owned by the effect, which deletes it last.
#pragma once

#include "vst/AEffect.h"

class AudioEffect;

class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect) : effect(effect) {}
    virtual ~AEffEditor() = default;

    // Stores a pointer to the editor's own rectangle into *rect; false when there is none.
    virtual bool getRect(ERect** rect) {
        *rect = nullptr;
        return false;
    }
    // Creates the editor inside the host's window (HWND or X11 Window id).
    virtual bool open(void* parentWindow) {
        systemWindow = parentWindow;
        return false;
    }
    virtual void close() { systemWindow = nullptr; }
    virtual bool isOpen() const { return systemWindow != nullptr; }
    virtual void idle() {}
    // The host changed what the editor shows (a parameter, the program, a
    // chunk), on whichever thread made the call, the audio thread included:
    // must not block, allocate or call the system there.
    virtual void hostChanged() noexcept {}
    virtual bool onKeyDown(VstInt32, VstInt32, float) { return false; }
    virtual bool onKeyUp(VstInt32, VstInt32, float) { return false; }
    virtual bool setKnobMode(VstInt32) { return false; }

    AudioEffect* getEffect() const { return effect; }

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
};

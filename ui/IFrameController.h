// Zarvex::IFrameController: what the editor window tells the object that
// opened it. Called on the window's thread only.
#pragma once

namespace Zarvex {

class IFrameController {
public:
    virtual ~IFrameController() = default;
    // The window was asked to close; true lets it be destroyed.
    virtual bool mayClose() = 0;
    // The window is being destroyed; the wrapper and its tree go right after.
    virtual void windowDestroyed() = 0;
    // What callOwnerLater asked for: called from the window's own event
    // handling with no control's handler on the stack.
    virtual void calledLater() {}
};

}  // namespace Zarvex

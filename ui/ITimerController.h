// Zarvex::ITimerController: the client of the editor window's 10 ms timer.
// Called on the window's thread only.
#pragma once

namespace Zarvex {

class ITimerController {
public:
    virtual ~ITimerController() = default;
    virtual void tick() = 0;
};

}  // namespace Zarvex

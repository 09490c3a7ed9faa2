// The host changed what the plug-in shows (a parameter, the program, a
// chunk). The VST layer reports it after the host's call; the editor layer
// may draw at once for hosts that never give the editor time of its own.
#pragma once

namespace Platform {

// Runs on whichever thread made the host's call, audio thread included:
// it must not block, allocate or call the system there.
using HostChangeHook = void (*)();
void setHostChangeHook(HostChangeHook hook);
void hostChanged() noexcept;

}  // namespace Platform

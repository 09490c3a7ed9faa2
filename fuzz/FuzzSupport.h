// Shared by the state fuzzers: a quiet host, scripted answers to the
// plug-in's questions, and the checks every state must pass.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "reverb/Reverb.h"

namespace FuzzSupport {

// The message box answers Yes (or No) to a question, OK to everything else.
void answerQuestions(bool yes);

// A per-user folder of our own, so no user's defaults file takes part.
// Answers the folder.
const std::string& isolateUserFolder();

VstIntPtr hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

std::unique_ptr<Reverb> makeReverb();

// Traps unless every value lies in 0..1, every controller key is held by at
// most one parameter, every program name is terminated, and a bank chunk of
// the state loaded into a fresh instance reproduces the state.
void checkState(Reverb& reverb);

}  // namespace FuzzSupport

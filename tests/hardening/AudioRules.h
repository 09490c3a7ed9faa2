// Counts what the audio thread must not do: heap calls, locks and system
// calls, made by a thread that asked to be watched. The replacements of the
// allocator live in AudioRules.cpp (operator new and delete, every system)
// and AudioRules_linux.cpp (the C library's, with locks and system calls;
// AudioRules_win32.cpp says what the static Windows run-time leaves unseen).
#pragma once

#include <cstddef>
#include <string>

namespace AudioRules {

struct Counts {
    long allocations = 0;
    long frees = 0;
    long locks = 0;
    long systemCalls = 0;
    std::string last;  // the name of the last call counted
};

// Counting on or off for the calling thread.
void watchThisThread(bool on);
bool watching();
Counts counts();
void reset();

void count(long Counts::*what, const char* name);

// What this system's build can see beyond operator new and delete.
const char* systemChecks();

// The C library's allocator, unwatched (AudioRules_*.cpp).
void* rawMalloc(std::size_t size);
void rawFree(void* p);

}  // namespace AudioRules

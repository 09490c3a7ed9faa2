// Windows: the C run-time is linked statically, so its allocator and the
// system's locks cannot be replaced from the test program; operator new and
// delete (AudioRules.cpp) are what this build checks.
#include <cstdlib>

#include "tests/hardening/AudioRules.h"

const char* AudioRules::systemChecks() { return "operator new and delete only"; }

void* AudioRules::rawMalloc(std::size_t size) { return std::malloc(size); }
void AudioRules::rawFree(void* p) { std::free(p); }

// The sixteen factory programs, as their stored chunk values (value * 64000,
// truncated) in the reverb's parameter order. Source of the factory bank resource.
#pragma once

#include <cstdint>

struct FactoryProgram {
    const char* name;
    std::uint16_t values[8];
};

constexpr int kFactoryProgramCount = 16;
extern const FactoryProgram kFactoryPrograms[kFactoryProgramCount];

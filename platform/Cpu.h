#pragma once

namespace Platform {

// CPUID leaf 1, EDX bit 26.
bool cpuHasSse2();

}  // namespace Platform

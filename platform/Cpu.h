#pragma once

namespace Platform {

// CPUID leaf 1, EDX bit 26.
bool cpuHasSse2();
// CPUID leaf 1, ECX bit 19.
bool cpuHasSse41();
// The processor has AVX (leaf 1, ECX bit 28) and the system saves the YMM
// registers (OSXSAVE, and XCR0 bits 1 and 2).
bool cpuHasAvx();
// cpuHasAvx and CPUID leaf 7, EBX bit 5.
bool cpuHasAvx2();

}  // namespace Platform

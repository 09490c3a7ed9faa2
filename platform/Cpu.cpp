/*
 * Asks the processor through CPUID which vector instructions it has and, for AVX and above,
 * whether the system keeps their registers.
 */
#include "platform/Cpu.h"

#include <cpuid.h>
#include <immintrin.h>

namespace {

struct Leaf {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    bool present = false;
};

Leaf leaf(unsigned number) {
    Leaf l;
    // Leaf 7 needs a subleaf, 0 here; a leaf beyond the processor's highest returns 0.
    l.present = __get_cpuid_count(number, 0, &l.eax, &l.ebx, &l.ecx, &l.edx) != 0;
    return l;
}

// The attribute allows the instruction in this function alone. Call it only once OSXSAVE is seen:
// without that bit the instruction faults.
[[gnu::target("xsave")]] unsigned long long enabledStateComponents() { return _xgetbv(0); }

}  // namespace

bool Platform::cpuHasSse2() {
    const Leaf l = leaf(1);
    return l.present && (l.edx & (1u << 26)) != 0;
}

bool Platform::cpuHasSse41() {
    const Leaf l = leaf(1);
    return l.present && (l.ecx & (1u << 19)) != 0;
}

bool Platform::cpuHasAvx() {
    const Leaf l = leaf(1);
    constexpr unsigned kOsxsave = 1u << 27, kAvx = 1u << 28;
    if (!l.present || (l.ecx & (kOsxsave | kAvx)) != (kOsxsave | kAvx)) return false;
    // SSE and AVX state both saved by the system.
    return (enabledStateComponents() & 6u) == 6u;
}

bool Platform::cpuHasAvx2() {
    if (!cpuHasAvx()) return false;
    const Leaf l = leaf(7);
    return l.present && (l.ebx & (1u << 5)) != 0;
}

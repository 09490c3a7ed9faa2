// The SSE unit's control setting for the duration of a scope, whatever the
// host's is; on leaving, the host's setting comes back exactly as it was,
// without the exception flags raised inside.
#pragma once

#include <xmmintrin.h>

namespace PlugCore {

// Nearest rounding, every exception masked, denormals kept: the setting under
// which the process calls convert samples and the engines design their
// coefficients. A host may run with exceptions unmasked or another rounding.
constexpr unsigned kProcessFloatControl = 0x1F80;

class FloatScope {
public:
    explicit FloatScope(unsigned control) noexcept : saved(_mm_getcsr()) { _mm_setcsr(control); }
    ~FloatScope() { _mm_setcsr(saved); }
    FloatScope(const FloatScope&) = delete;
    FloatScope& operator=(const FloatScope&) = delete;

private:
    const unsigned saved;
};

}  // namespace PlugCore

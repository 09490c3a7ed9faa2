/*
 * Turns DPI values and desktop settings text into a scale factor, with 0 for anything unusable so
 * that a caller can try its next source.
 */
#include "platform/DisplayScale.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace Platform {

namespace {

// Beyond any screen made; a value past it is damage, not a setting.
constexpr double kMostDpi = 96.0 * 16.0;

// An end still at text means that no number was read. "96 " passes, "96dpi" does not.
bool wholeText(const char* text, const char* end) {
    if (end == text) return false;
    while (*end == ' ' || *end == '\t') ++end;
    return *end == '\0';
}

}  // namespace

double scaleOfDpi(double dpi) {
    // 144 gives 1.5; the limit itself, 1536, still counts and gives 16.
    if (!std::isfinite(dpi) || dpi <= 0.0 || dpi > kMostDpi) return 0.0;
    return dpi / 96.0;
}

double scaleOfX11Settings(const char* xftDpi, const char* gdkScale) {
    if (xftDpi) {
        char* end = nullptr;
        // strtod sets errno on a range error but never clears it, so an older error would reject a
        // good value.
        errno = 0;
        const double dpi = std::strtod(xftDpi, &end);
        if (errno == 0 && wholeText(xftDpi, end)) {
            const double factor = scaleOfDpi(dpi);
            if (factor > 0.0) return factor;
        }
    }
    if (gdkScale) {
        // GTK takes whole factors only.
        char* end = nullptr;
        errno = 0;
        const long factor = std::strtol(gdkScale, &end, 10);
        if (errno == 0 && wholeText(gdkScale, end) && factor >= 1 && factor <= 16) return static_cast<double>(factor);
    }
    return 0.0;
}

}  // namespace Platform

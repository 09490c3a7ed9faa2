/*
 * Walks a rectangle of a picture, clipped beforehand because the pixel lookup checks no bounds.
 */
#include "tests/ui/WindowPixels.h"

#include <algorithm>

namespace WindowTest {

int Picture::count(int x0, int y0, int x1, int y1, const std::function<bool(int r, int g, int b)>& test) const {
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
            const std::uint32_t p = at(x, y);
            // 0x00FF8000 reaches test as 255, 128, 0.
            if (test((p >> 16) & 255, (p >> 8) & 255, p & 255)) ++n;
        }
    return n;
}

// A rectangle wholly outside gives an empty vector, and a clipped one gives fewer pixels than its
// corners suggest.
std::vector<std::uint32_t> Picture::region(int x0, int y0, int x1, int y1) const {
    std::vector<std::uint32_t> out;
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) out.push_back(at(x, y));
    return out;
}

}  // namespace WindowTest

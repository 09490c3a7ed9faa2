// Shared by the fuzzers that process audio: noise in every channel, with a
// few samples that are not finite, huge or subnormal, as spice says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

template <class Sample>
void fillSpicedNoise(std::vector<std::vector<Sample>>& channels, int frames, std::uint8_t spice, unsigned& noise) {
    for (std::vector<Sample>& ch : channels) {
        ch.assign(static_cast<std::size_t>(frames), Sample(0));
        for (Sample& s : ch) {
            noise = noise * 1664525u + 1013904223u;
            s = static_cast<Sample>(static_cast<double>(static_cast<std::int32_t>(noise)) * 0x1p-32);
        }
        if (frames == 0) continue;
        if (spice & 1) ch[spice % frames] = std::numeric_limits<Sample>::quiet_NaN();
        if (spice & 2) ch[(spice >> 2) % frames] = std::numeric_limits<Sample>::infinity();
        if (spice & 4) ch[(spice >> 3) % frames] = static_cast<Sample>(-3e30);
        if (spice & 8) ch[(spice >> 4) % frames] = static_cast<Sample>(1e-41);
    }
}

// A small PNG encoder for the committed artwork: 8-bit RGBA, not interlaced,
// with the colour-space and density chunks and the image data spread over
// many IDAT chunks, so the pictures exercise the plug-in's decoder the way
// pictures saved by ordinary painting programs do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Artwork {

// Pixels as R, G, B, A bytes, rows from the top, no padding.
struct Picture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<std::uint8_t> rgba;
};

// The same picture always gives the same bytes: fixed zlib settings and a
// row filter chosen from the row's contents alone.
std::vector<std::uint8_t> encodePng(const Picture& picture);

// False when the file cannot be written completely.
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace Artwork

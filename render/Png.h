// A self-contained PNG decoder for pictures held in memory: every colour type
// and bit depth, palettes with tRNS, colour keys, Adam7, and its own zlib and
// deflate decompression. CRCs and the Adler-32 checksum are not verified.
#pragma once

#include <cstddef>
#include <vector>

namespace Zarvex {

// Decodes the PNG file in data[0, size). Returns 0 on success, else the number
// of the first check that failed; out is then not usable. Never reads outside
// the input. Any thread; keeps no state between calls.
//
// With convertToRGBA the output is width * height * 4 bytes, R, G, B, A per
// pixel, rows from the top. Without it, the output holds the image's own
// samples de-interlaced, rows from the top, each row starting at a byte and
// packed most significant bit first (palette indices are not checked).
//
// Besides the numbers of the PNG checks, the decoder refuses these cases:
//   70  a back-reference reaching before the start of the decompressed data
//   71  zlib data ending inside the code-length code lengths of a dynamic block
//   72  a repeat code 16 as the first code length of a dynamic block
//   73  decompressed data shorter than the rows (or Adam7 passes) need
//   74  width or height 0
//   75  width or height above kMaxPngSide, or more than kMaxPngPixels pixels
//   76  literal/length symbol 286 or 287
//   77  not enough memory for the decompressed data or the output
int decodePngImage(std::vector<unsigned char>& out, unsigned& width, unsigned& height,
                   const unsigned char* data, std::size_t size, bool convertToRGBA = true);

// Limits that keep every byte count well inside 32 bits (1 GiB of RGBA at most).
constexpr unsigned kMaxPngSide = 1u << 24;
constexpr unsigned kMaxPngPixels = 1u << 28;

}  // namespace Zarvex

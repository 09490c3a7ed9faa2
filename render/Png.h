// A self-contained PNG decoder for pictures held in memory: every colour type
// and bit depth, palettes with tRNS, colour keys, Adam7, and its own zlib and
// deflate decompression. CRCs and the Adler-32 checksum are not verified.
#pragma once

#include <cstddef>
#include <vector>

namespace Zarvex {

// What refused an input: the number of the first check that failed.
enum PngError : int {
    kPngOk = 0,
    kPngCodeCut = 10,                     // the input ends inside a Huffman code
    kPngInvalidCode = 11,                 // bits that are no code of the block's table
    kPngRepeatPastEnd = 13,               // code length 16 repeats past the lengths' end
    kPngZeroRunPastEnd = 14,              // code length 17 runs past the lengths' end
    kPngLongZeroRunPastEnd = 15,          // code length 18 runs past the lengths' end
    kPngBadCodeLengthSymbol = 16,         // a code-length symbol above 18
    kPngBadDistanceSymbol = 18,           // distance symbol 30 or 31
    kPngBadBlockType = 20,                // deflate block type 3
    kPngStoredLengthMismatch = 21,        // a stored block's NLEN is not the complement of LEN
    kPngStoredDataCut = 23,               // a stored block longer than the input
    kPngZlibCheck = 24,                   // the zlib header's check bits are wrong
    kPngZlibMethod = 25,                  // a zlib method other than deflate with a 32K window
    kPngZlibDictionary = 26,              // a zlib preset dictionary
    kPngTooShort = 27,                    // no room for the signature and the header chunk
    kPngBadSignature = 28,                // not the PNG signature
    kPngNoHeader = 29,                    // the first chunk is not IHDR
    kPngChunkHeaderCut = 30,              // the input ends inside a chunk's length and type
    kPngBadColourType = 31,               // an unknown colour type
    kPngBadCompressionMethod = 32,        // a compression method other than 0
    kPngBadFilterMethod = 33,             // a filter method other than 0
    kPngBadInterlaceMethod = 34,          // an interlace method above 1
    kPngChunkCut = 35,                    // a chunk longer than the input
    kPngBadFilterType = 36,               // a row filter type above 4
    kPngBadBitDepth = 37,                 // a bit depth the colour type does not allow
    kPngPaletteTooLong = 38,              // more than 256 palette entries
    kPngTransparencyTooLong = 39,         // more tRNS entries than palette entries
    kPngBadGreyKey = 40,                  // a grey colour key that is not 2 bytes
    kPngBadColourKey = 41,                // an RGB colour key that is not 6 bytes
    kPngUnexpectedTransparency = 42,      // tRNS on an image with an alpha channel
    kPngPaletteIndexTooLarge = 46,        // an 8-bit palette index past the palette
    kPngLowBitPaletteIndexTooLarge = 47,  // a 1, 2 or 4-bit palette index past the palette
    kPngNoInput = 48,                     // no input at all
    kPngDynamicHeaderCut = 49,            // the input ends inside a dynamic block's header
    kPngRepeatCut = 50,                   // the input ends inside a code-length repeat count
    kPngExtraBitsCut = 51,                // the input ends inside a length's or distance's extra bits
    kPngBlockHeaderCut = 52,              // the input ends before a block header, or inside a stored block's lengths
    kPngZlibHeaderCut = 53,               // no room for the zlib header
    kPngOversubscribedCode = 55,          // code lengths that oversubscribe the code space
    kPngChunkTooLong = 63,                // a chunk length above 2^31 - 1
    kPngNoEndCode = 64,                   // a dynamic block without an end-of-block code
    kPngUnknownCriticalChunk = 69,        // a critical chunk the decoder cannot interpret
    kPngDistanceTooFar = 70,              // a back-reference reaching before the start of the decompressed data
    kPngCodeLengthLengthsCut = 71,        // the input ends inside the code-length code lengths of a dynamic block
    kPngRepeatFirst = 72,                 // a repeat code 16 as the first code length of a dynamic block
    kPngDataShort = 73,                   // decompressed data shorter than the rows (or Adam7 passes) need
    kPngZeroSize = 74,                    // width or height 0
    kPngTooLarge = 75,                    // width or height above kMaxPngSide, or more than kMaxPngPixels pixels
    kPngBadLiteralSymbol = 76,            // literal/length symbol 286 or 287
    kPngOutOfMemory = 77,                 // not enough memory for the decompressed data or the output
};

// Decodes the PNG file in data[0, size). Returns kPngOk on success, else the
// PngError of the first check that failed; out is then not usable. Never
// reads outside the input. Any thread; keeps no state between calls.
//
// With convertToRGBA the output is width * height * 4 bytes, R, G, B, A per
// pixel, rows from the top. Without it, the output holds the image's own
// samples de-interlaced, rows from the top, each row starting at a byte and
// packed most significant bit first (palette indices are not checked).
int decodePngImage(std::vector<unsigned char>& out, unsigned& width, unsigned& height, const unsigned char* data,
                   std::size_t size, bool convertToRGBA = true);

// Limits that keep every byte count well inside 32 bits (1 GiB of RGBA at most).
constexpr unsigned kMaxPngSide = 1u << 24;
constexpr unsigned kMaxPngPixels = 1u << 28;

}  // namespace Zarvex

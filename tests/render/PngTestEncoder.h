// A small PNG, zlib and deflate writer for building decoder test inputs on
// every system, without a compression library. Written for clarity, not speed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace PngTestEncoder {

using Bytes = std::vector<std::uint8_t>;

// Bits least significant first, as deflate packs them.
class BitWriter {
public:
    void bits(std::uint32_t value, unsigned count);
    // A Huffman code, most significant bit first.
    void code(std::uint32_t code, unsigned length);
    void alignToByte();
    std::size_t bitCount() const { return count; }
    Bytes bytes;

private:
    std::size_t count = 0;
};

// Canonical codes for code lengths (0 = unused), as deflate assigns them.
std::vector<std::uint32_t> canonicalCodes(const std::vector<std::uint8_t>& lengths);

// The fixed literal/length code, and writers for its symbols.
void writeFixedSymbol(BitWriter& out, unsigned symbol);   // 0-287
void writeFixedDistance(BitWriter& out, unsigned symbol);  // 0-31, 5 bits

enum class Deflate {
    Stored,   // stored blocks of at most 65535 bytes
    Fixed,    // fixed-code blocks with back-references
    Dynamic,  // dynamic-code blocks with back-references
    Mixed,    // blocks of all three kinds in turn
};

// A deflate stream of data; blockSize > 0 splits it into blocks of that many bytes.
Bytes deflate(const Bytes& data, Deflate mode, std::size_t blockSize = 0);
// zlib header, the stream, Adler-32 of data.
Bytes zlibWrap(const Bytes& deflateStream, const Bytes& data);
Bytes zlibCompress(const Bytes& data, Deflate mode, std::size_t blockSize = 0);

std::uint32_t adler32(const Bytes& data);
std::uint32_t crc32(const std::uint8_t* data, std::size_t size);

struct Chunk {
    std::string type;
    Bytes data;
};
Bytes ihdr(std::uint32_t width, std::uint32_t height, unsigned depth, unsigned colourType, unsigned interlace);
// The signature and the chunks, each with its length and CRC.
Bytes pngFile(const std::vector<Chunk>& chunks);

// An image as samples: width * height * channels values, rows from the top.
struct Picture {
    unsigned width = 0, height = 0, depth = 8, colourType = 6, interlace = 0;
    std::vector<std::uint16_t> samples;
    unsigned channels() const;
    std::uint16_t sample(unsigned x, unsigned y, unsigned c) const { return samples[(std::size_t(y) * width + x) * channels() + c]; }
};

// The filtered scanlines (each with its filter byte) the PNG's zlib stream holds:
// one image, or the seven Adam7 passes. filter 0-4 for every row, or -1 to
// cycle through all five.
Bytes scanlines(const Picture& picture, int filter);
// Rows packed most significant bit first, each from a byte boundary, no filter bytes.
Bytes packedRows(const Picture& picture);

struct PngOptions {
    Deflate deflate = Deflate::Dynamic;
    int filter = -1;
    std::size_t blockSize = 0;
    std::size_t idatPieces = 1;        // the zlib stream split over this many IDAT chunks
    std::vector<Chunk> beforeImage;   // PLTE, tRNS, ancillary chunks
};
Bytes encodePng(const Picture& picture, const PngOptions& options);

}  // namespace PngTestEncoder

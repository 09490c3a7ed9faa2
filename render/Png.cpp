/*
 * Decodes a PNG held in memory into packed rows, either as RGBA bytes or in the image's own
 * format. decodePngImage wraps decode, which checks the header, has parseChunks gather the
 * palette, transparency and joined IDAT data, and lays out the passes before inflating, so that
 * inflateZlib knows the expected size. Inflating goes block by block through one BitReader and one
 * Output, with the Huffman tables rebuilt as blocks require. The rows are then unfiltered in
 * place, top to bottom within a pass, and copied or converted. Failures travel upwards as nonzero
 * kPng codes.
 */
#include "render/Png.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace Zarvex {
namespace {

// ---------------------------------------------------------------------------
// Bits of a deflate stream, least significant bit of each byte first.

class BitReader {
public:
    BitReader(const unsigned char* data, std::size_t size) : data(data), size(size), bitSize(size * 8) {}

    // An unsigned difference, so bitPos must not pass bitSize: after skipping too far the result
    // would be huge instead of 0. The checks made before reading keep it in range.
    std::size_t bitsLeft() const { return bitSize - bitPos; }
    std::size_t bytePosition() const { return bitPos >> 3; }

    // Up to 25 bits; bits past the end read as 0, so callers check bitsLeft() first.
    std::uint32_t peek(unsigned n) const {
        const std::size_t byte = bitPos >> 3;
        std::uint32_t v;
        // Four bytes give 32 bits, of which up to 7 are shifted away below, leaving the promised
        // 25. Near the end the other branch gathers just the bytes that remain.
        if (byte + 4 <= size) {
            v = std::uint32_t(data[byte]) | std::uint32_t(data[byte + 1]) << 8 |
                std::uint32_t(data[byte + 2]) << 16 | std::uint32_t(data[byte + 3]) << 24;
        } else {
            v = 0;
            for (std::size_t i = 0; byte + i < size; ++i) v |= std::uint32_t(data[byte + i]) << (8 * i);
        }
        // With bitPos 11 and n 3, the load starts at byte 1, drops 3 bits and keeps the next 3. n
        // = 0 gives a zero mask and so 0, which length and distance symbols without extra bits
        // rely on.
        return (v >> (bitPos & 7)) & ((1u << n) - 1);
    }
    void skip(unsigned n) { bitPos += n; }
    std::uint32_t read(unsigned n) {
        const std::uint32_t v = peek(n);
        bitPos += n;
        return v;
    }
    void alignToByte() { bitPos = (bitPos + 7) & ~std::size_t(7); }
    void skipBytes(std::size_t n) { bitPos += n * 8; }
    const unsigned char* bytes() const { return data + (bitPos >> 3); }
    std::size_t byteSize() const { return size; }

private:
    const unsigned char* data;
    std::size_t size;
    std::size_t bitSize;
    std::size_t bitPos = 0;
};

// ---------------------------------------------------------------------------
// Canonical Huffman codes: a 10-bit lookup table for the short codes, and a
// bit-by-bit walk for long codes and for the last bits of the input, where the
// walk tells an exhausted input (10) from a code outside the tree (11).

constexpr unsigned kMaxCodeBits = 15;
constexpr unsigned kFastBits = 10;
constexpr std::uint32_t kFastLong = 0xFF;  // the looked-up bits begin a longer code

// A canonical code needs no stored codes: those of one length are consecutive numbers, so
// firstCode, firstIndex and count turn a code into a position in symbols, which is sorted by
// length and then by symbol. The members start uninitialised, so buildHuffman must succeed before
// anything is decoded.
struct Huffman {
    // Entry: symbol << 8 | code length; length 0 marks bits outside the tree.
    std::uint32_t fast[1u << kFastBits];
    std::uint16_t count[kMaxCodeBits + 1];
    std::uint16_t firstCode[kMaxCodeBits + 1];
    std::uint16_t firstIndex[kMaxCodeBits + 1];
    // Codes read so far at a depth that reach this value lead outside the tree.
    std::uint32_t limit[kMaxCodeBits + 1];
    std::uint16_t symbols[320];
};

// Codes are numbered with their first bit as the most significant, while BitReader delivers that
// first bit lowest. Reversal makes the two match: 110 (6) of length 3 becomes 011 (3).
unsigned reverseBits(unsigned code, unsigned n) {
    unsigned r = 0;
    for (unsigned i = 0; i < n; ++i) r |= ((code >> i) & 1u) << (n - 1 - i);
    return r;
}

// lengths[i] <= 15 for each symbol i < n (n <= 320). Incomplete codes are allowed.
int buildHuffman(Huffman& h, const unsigned char* lengths, unsigned n) {
    std::memset(h.count, 0, sizeof h.count);
    for (unsigned i = 0; i < n; ++i) ++h.count[lengths[i]];
    h.count[0] = 0;
    // left counts the codes still free at a depth. Lengths 1, 2, 3, 3 leave 1, 1 and then 0, a
    // complete code; three codes of length 1 would leave -1, more than the tree can hold.
    int left = 1;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
        left = left * 2 - h.count[len];
        if (left < 0) return kPngOversubscribedCode;
    }
    unsigned code = 0, index = 0;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
        // The first code of a length follows the last of the length before, with a zero bit
        // appended. If symbols 0 to 3 have lengths 2, 1, 3, 3, the first codes are 10 for length
        // 2, 0 for length 1 and 110 for length 3, and symbols becomes 1, 0, 2, 3.
        code = (code + h.count[len - 1]) << 1;
        h.firstCode[len] = std::uint16_t(code);
        h.firstIndex[len] = std::uint16_t(index);
        index += h.count[len];
    }
    // end is one past the last code, widened to 15 bits, and limit cuts it back to a shorter
    // depth. A lone code of length 1 gives end 16384 and limit[1] 1, so a first bit of 1 is
    // outside the tree.
    const std::uint32_t end = h.firstCode[kMaxCodeBits] + h.count[kMaxCodeBits];
    for (unsigned len = 1; len <= kMaxCodeBits; ++len)
        h.limit[len] = end == 0 ? 0 : ((end - 1) >> (kMaxCodeBits - len)) + 1;

    std::uint16_t next[kMaxCodeBits + 1];
    // A copy is advanced because decoding needs firstIndex unchanged. Rising i keeps the symbols
    // of one length in order.
    std::memcpy(next, h.firstIndex, sizeof next);
    for (unsigned i = 0; i < n; ++i)
        if (lengths[i]) h.symbols[next[lengths[i]]++] = std::uint16_t(i);

    std::memset(h.fast, 0, sizeof h.fast);
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
        for (unsigned k = 0; k < h.count[len]; ++k) {
            const unsigned c = h.firstCode[len] + k;
            const unsigned symbol = h.symbols[h.firstIndex[len] + k];
            if (len <= kFastBits) {
                const unsigned r = reverseBits(c, len);
                // The bits above a short code belong to whatever follows it, so all their
                // combinations get the entry: a 3-bit code with reversed value 3 fills 3, 11, 19
                // and so on, 128 slots.
                for (unsigned fill = r; fill < (1u << kFastBits); fill += 1u << len)
                    h.fast[fill] = std::uint32_t(symbol) << 8 | len;
            } else {
                h.fast[reverseBits(c >> (len - kFastBits), kFastBits)] = kFastLong;
            }
        }
    }
    return 0;
}

// Codes longer than the table, and any code within the last 15 bits of the input.
int decodeSlow(BitReader& in, const Huffman& h, unsigned& symbol) {
    // With 15 bits left, one peek covers the longest code. Otherwise the bits are taken one more
    // at a time, so that a cut input is reported only after no shorter code has matched.
    const bool whole = in.bitsLeft() >= kMaxCodeBits;
    const std::uint32_t bits = whole ? in.peek(kMaxCodeBits) : 0;
    unsigned code = 0;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
        if (!whole && in.bitsLeft() < len) return kPngCodeCut;
        code = code << 1 | (whole ? (bits >> (len - 1)) & 1u : in.peek(len) >> (len - 1));
        if (code >= h.firstCode[len] && code - h.firstCode[len] < h.count[len]) {
            in.skip(len);
            symbol = h.symbols[h.firstIndex[len] + code - h.firstCode[len]];
            return 0;
        }
        // Past the limit no longer code can match, so the walk ends before it asks for a bit that
        // may be missing.
        if (code >= h.limit[len]) return kPngInvalidCode;
    }
    return kPngInvalidCode;
}

inline int decodeSymbol(BitReader& in, const Huffman& h, unsigned& symbol) {
    // With fewer than 10 bits left, the zeros peek() fills in could pass for part of a code, so
    // the walk takes over.
    if (in.bitsLeft() >= kFastBits) {
        const std::uint32_t e = h.fast[in.peek(kFastBits)];
        const unsigned len = e & 0xFF;
        if (len == 0) return kPngInvalidCode;  // every bit of the invalid prefix is present
        if (len != kFastLong) {
            in.skip(len);
            symbol = e >> 8;
            return 0;
        }
    }
    return decodeSlow(in, h, symbol);
}

// ---------------------------------------------------------------------------
// zlib and deflate.

const std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
// Indexed by symbol - 257. Symbol 266 has index 9: base 13 and one extra bit, so a length of 13 or
// 14.
const std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const std::uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                         33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
// Symbol 4 has base 5 and one extra bit, so distance 5 or 6. Symbol 29 reaches 24577 + 8191 =
// 32768, the full deflate window.
const std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Output that grows by doubling; size() is what has been produced.
class Output {
public:
    // The minimum of 1024 also keeps growth working: inflateCodes doubles the vector's size, and
    // doubling 0 would leave 0. Bytes past n are filler until written.
    Output(std::vector<unsigned char>& v, std::size_t initial) : v(v) { v.resize(initial < 1024 ? 1024 : initial); }
    void append(const unsigned char* p, std::size_t len) {
        if (n + len > v.size()) v.resize(std::max(v.size() * 2, n + len));
        if (len) std::memcpy(v.data() + n, p, len);
        n += len;
    }
    std::vector<unsigned char>& bytes() { return v; }
    std::size_t size() const { return n; }
    void setSize(std::size_t produced) { n = produced; }
    void finish() { v.resize(n); }

private:
    std::vector<unsigned char>& v;
    std::size_t n = 0;
};

int readDynamicTrees(BitReader& in, Huffman& literals, Huffman& distances) {
    // The three counts take 14 bits. Three bytes counted from a partly read one still hold at
    // least 17 unread bits, so the reads below stay inside.
    if (in.byteSize() - in.bytePosition() < 3) return kPngDynamicHeaderCut;
    const unsigned hlit = in.read(5) + 257;
    const unsigned hdist = in.read(5) + 1;
    const unsigned hclen = in.read(4) + 4;
    if (in.bitsLeft() < 3 * hclen) return kPngCodeLengthLengthsCut;
    unsigned char codeLengthLengths[19] = {};
    // Lengths arrive in the table's order, and those not sent stay 0. With hclen 4, symbols 16,
    // 17, 18 and 0 get theirs.
    for (unsigned i = 0; i < hclen; ++i) codeLengthLengths[kCodeLengthOrder[i]] = std::uint8_t(in.read(3));
    Huffman codeLengths;
    if (int e = buildHuffman(codeLengths, codeLengthLengths, 19)) return e;

    unsigned char lengths[320] = {};
    // At most 288 + 32 = 320, the size of lengths and of Huffman::symbols. Both sets form one run,
    // so a repeat may cross from the literals into the distances.
    const unsigned total = hlit + hdist;
    unsigned i = 0;
    while (i < total) {
        unsigned symbol;
        if (int e = decodeSymbol(in, codeLengths, symbol)) return e;
        if (symbol < 16) {
            lengths[i++] = std::uint8_t(symbol);
        } else if (symbol == 16) {
            if (i == 0) return kPngRepeatFirst;  // nothing to repeat
            if (in.bitsLeft() < 2) return kPngRepeatCut;
            const unsigned repeat = 3 + in.read(2);
            if (i + repeat > total) return kPngRepeatPastEnd;
            for (unsigned k = 0; k < repeat; ++k, ++i) lengths[i] = lengths[i - 1];
        } else if (symbol == 17) {
            if (in.bitsLeft() < 3) return kPngRepeatCut;
            const unsigned repeat = 3 + in.read(3);
            if (i + repeat > total) return kPngZeroRunPastEnd;
            i += repeat;  // already zero
        } else if (symbol == 18) {
            if (in.bitsLeft() < 7) return kPngRepeatCut;
            const unsigned repeat = 11 + in.read(7);
            if (i + repeat > total) return kPngLongZeroRunPastEnd;
            i += repeat;
        } else {
            return kPngBadCodeLengthSymbol;
        }
    }
    // Symbol 256 ends a block; without a code for it, inflateCodes could stop only on an error.
    if (lengths[256] == 0) return kPngNoEndCode;
    if (int e = buildHuffman(literals, lengths, hlit)) return e;
    return buildHuffman(distances, lengths + hlit, hdist);
}

// Both codes are complete, so the results of buildHuffman need no check. Symbols 286 and 287 and
// distance symbols 30 and 31 get codes here, but inflateCodes rejects them.
void buildFixedTrees(Huffman& literals, Huffman& distances) {
    unsigned char lengths[288];
    for (unsigned i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    buildHuffman(literals, lengths, 288);
    unsigned char distanceLengths[32];
    std::memset(distanceLengths, 5, sizeof distanceLengths);
    buildHuffman(distances, distanceLengths, 32);
}

// The reader and the output position live in locals: byte stores may alias
// anything, and would otherwise force them to be reloaded after every byte.
int inflateCodes(BitReader& reader, Output& output, const Huffman& literals, const Huffman& distances) {
    BitReader in = reader;
    std::vector<unsigned char>& v = output.bytes();
    unsigned char* d = v.data();
    std::size_t n = output.size(), capacity = v.size();
    int error = 0;
    for (;;) {
        unsigned symbol;
        if ((error = decodeSymbol(in, literals, symbol)) != 0) break;
        if (symbol < 256) {
            if (n == capacity) {
                v.resize(capacity * 2);
                d = v.data();
                capacity = v.size();
            }
            d[n++] = static_cast<unsigned char>(symbol);
            continue;
        }
        if (symbol == 256) break;
        if (symbol > 285) {
            error = kPngBadLiteralSymbol;
            break;
        }
        const unsigned index = symbol - 257;
        if (in.bitsLeft() < kLengthExtra[index]) {
            error = kPngExtraBitsCut;
            break;
        }
        const unsigned length = kLengthBase[index] + in.read(kLengthExtra[index]);
        unsigned distanceSymbol;
        if ((error = decodeSymbol(in, distances, distanceSymbol)) != 0) break;
        if (distanceSymbol > 29) {
            error = kPngBadDistanceSymbol;
            break;
        }
        if (in.bitsLeft() < kDistanceExtra[distanceSymbol]) {
            error = kPngExtraBitsCut;
            break;
        }
        const unsigned distance = kDistanceBase[distanceSymbol] + in.read(kDistanceExtra[distanceSymbol]);
        // n counts the output of earlier blocks too, so a match may reach back across a block
        // boundary, but not before the first byte produced.
        if (distance > n) {
            error = kPngDistanceTooFar;
            break;
        }
        if (n + length > capacity) {
            v.resize(std::max(capacity * 2, n + length));
            d = v.data();
            capacity = v.size();
        }
        // Byte by byte, so that a distance shorter than the length repeats.
        unsigned char* to = d + n;
        const unsigned char* from = to - distance;
        // Distance 1 and length 5 copy the last byte five times, since later reads see the earlier
        // writes. memcpy does not permit such an overlap.
        for (unsigned i = 0; i < length; ++i) to[i] = from[i];
        n += length;
    }
    reader = in;
    output.setSize(n);
    return error;
}

// sizeHint: the bytes the image needs, to size the output once.
int inflateZlib(std::vector<unsigned char>& result, const unsigned char* data, std::size_t size,
                std::size_t sizeHint) {
    if (size < 2) return kPngZlibHeaderCut;
    const unsigned cmf = data[0], flg = data[1];
    // The two bytes, read as one big-endian number, must divide by 31: 0x78 0x9C is 30876, or 996
    // * 31.
    if ((cmf * 256 + flg) % 31 != 0) return kPngZlibCheck;
    if ((cmf & 15) != 8 || (cmf >> 4) > 7) return kPngZlibMethod;
    if (flg & 32) return kPngZlibDictionary;

    // Deflate expands at most about 1032 times; a small input cannot claim a huge buffer.
    const std::size_t bound = size > sizeHint / 1032 ? sizeHint : size * 1032;
    // This is the starting size, not a limit on the output. For 100 bytes of input and a hint of
    // 1000000 it is 103200.
    Output out(result, bound);
    BitReader in(data + 2, size - 2);
    Huffman literals, distances;
    bool fixedBuilt = false;
    for (;;) {
        if (in.bitsLeft() < 3) return kPngBlockHeaderCut;
        const unsigned final = in.read(1);
        const unsigned type = in.read(2);
        if (type == 3) return kPngBadBlockType;
        if (type == 0) {
            in.alignToByte();
            if (in.byteSize() - in.bytePosition() < 4) return kPngBlockHeaderCut;
            const unsigned char* p = in.bytes();
            const unsigned len = p[0] | p[1] << 8;
            const unsigned nlen = p[2] | p[3] << 8;
            // The second count is the complement of the first, so the two add up to 65535: 5 goes
            // with 65530.
            if (len + nlen != 65535) return kPngStoredLengthMismatch;
            in.skipBytes(4);
            if (in.byteSize() - in.bytePosition() < len) return kPngStoredDataCut;
            out.append(in.bytes(), len);
            in.skipBytes(len);
        } else {
            if (type == 1) {
                // Rebuilt after a dynamic block, which reuses the same trees.
                if (!fixedBuilt) buildFixedTrees(literals, distances);
                fixedBuilt = true;
            } else {
                fixedBuilt = false;
                if (int e = readDynamicTrees(in, literals, distances)) return e;
            }
            if (int e = inflateCodes(in, out, literals, distances)) return e;
        }
        if (final) break;
    }
    out.finish();
    return 0;
}

// ---------------------------------------------------------------------------
// PNG.

std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
unsigned be16(const unsigned char* p) { return unsigned(p[0]) << 8 | p[1]; }

// What decode and parseChunks learn about the image. The palette holds RGBA entries and is filled
// just up to paletteSize, so an index must be checked before use. The key stays at the image's own
// sample depth, and convertRow compares it before scaling.
struct Header {
    unsigned width, height, depth, colourType, interlace;
    unsigned bitsPerPixel;
    unsigned char palette[256 * 4];
    unsigned paletteSize = 0;
    bool keyDefined = false;
    unsigned keyR = 0, keyG = 0, keyB = 0;
};

int checkColour(unsigned type, unsigned depth) {
    switch (type) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16 ? 0 : kPngBadBitDepth;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16 ? 0 : kPngBadBitDepth;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8 ? 0 : kPngBadBitDepth;
    default: return kPngBadColourType;
    }
}

unsigned channels(unsigned type) { return type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1; }

// width and height count the pass's own pixels, and rowBytes leaves out the filter byte in front
// of a row. Pixel j of row y belongs at column x0 + j * dx and row y0 + y * dy.
struct Pass {
    unsigned x0, y0, dx, dy, width, height;
    std::size_t rowBytes;
};

const unsigned kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// Picks whichever of left, above and upper-left is nearest to a + b - c, ties going in that order.
// For 10, 20 and 12 the estimate is 18, the differences are 8, 2 and 6, and 20 wins.
unsigned paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p;
    const int pb = p > b ? p - b : b - p;
    const int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return unsigned(a);
    return unsigned(pb <= pc ? b : c);
}

// Reconstructs one row in place; prev is the row above in the same pass, or null.
int unfilterRow(unsigned char* row, const unsigned char* prev, unsigned filter, std::size_t n, std::size_t bpp) {
    switch (filter) {
    case 0: return 0;
    case 1:
        // Runs left to right because row[i - bpp] must already be rebuilt. The first bpp bytes
        // have no left neighbour and stay as they are. The cast keeps sums modulo 256.
        for (std::size_t i = bpp; i < n; ++i) row[i] = static_cast<unsigned char>(row[i] + row[i - bpp]);
        return 0;
    case 2:
        if (prev)
            for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<unsigned char>(row[i] + prev[i]);
        return 0;
    case 3:
        // The sum is formed as an int, so its carry survives the halving: 200 and 100 give 150. A
        // missing neighbour counts as zero.
        if (prev) {
            for (std::size_t i = 0; i < bpp && i < n; ++i) row[i] = static_cast<unsigned char>(row[i] + (prev[i] >> 1));
            for (std::size_t i = bpp; i < n; ++i)
                row[i] = static_cast<unsigned char>(row[i] + ((row[i - bpp] + prev[i]) >> 1));
        } else {
            for (std::size_t i = bpp; i < n; ++i) row[i] = static_cast<unsigned char>(row[i] + (row[i - bpp] >> 1));
        }
        return 0;
    case 4:
        if (prev) {
            for (std::size_t i = 0; i < bpp && i < n; ++i) row[i] = static_cast<unsigned char>(row[i] + prev[i]);
            for (std::size_t i = bpp; i < n; ++i)
                row[i] = static_cast<unsigned char>(row[i] + paeth(row[i - bpp], prev[i], prev[i - bpp]));
        } else {
            // Up and upper-left are zero, so Paeth picks the left byte.
            for (std::size_t i = bpp; i < n; ++i) row[i] = static_cast<unsigned char>(row[i] + row[i - bpp]);
        }
        return 0;
    default: return kPngBadFilterType;
    }
}

// Sample j of a row packed most significant bit first, depth below 8.
unsigned smallSample(const unsigned char* row, unsigned j, unsigned depth) {
    // Sample 5 at depth 2 starts at bit 10: that is byte 1, shifted right by 4 and masked with 3.
    const unsigned bit = j * depth;
    return (row[bit >> 3] >> (8 - depth - (bit & 7))) & ((1u << depth) - 1);
}

// Converts n pixels of an unfiltered row to RGBA, writing every step bytes.
// Returns the palette error of the first index past the palette, else 0.
int convertRow(unsigned char* dst, std::size_t step, const unsigned char* row, unsigned n, const Header& h) {
    const unsigned d = h.depth;
    int error = 0;
    switch (h.colourType) {
    case 0:
        if (d < 8) {
            const unsigned maxValue = (1u << d) - 1;
            for (unsigned j = 0; j < n; ++j, dst += step) {
                const unsigned s = smallSample(row, j, d);
                // Stretches the sample range onto 0 to 255: at depth 2, sample 2 becomes 2 * 255 /
                // 3 = 170.
                const unsigned char v = static_cast<unsigned char>(s * 255 / maxValue);
                dst[0] = dst[1] = dst[2] = v;
                dst[3] = h.keyDefined && s == h.keyR ? 0 : 255;
            }
        } else if (d == 8) {
            for (unsigned j = 0; j < n; ++j, dst += step) {
                dst[0] = dst[1] = dst[2] = row[j];
                dst[3] = h.keyDefined && row[j] == h.keyR ? 0 : 255;
            }
        } else {
            for (unsigned j = 0; j < n; ++j, dst += step) {
                // Samples are big-endian, so this keeps the high byte. The key is matched against
                // all 16 bits, so samples that come out alike may still differ in alpha.
                dst[0] = dst[1] = dst[2] = row[2 * j];
                dst[3] = h.keyDefined && be16(row + 2 * j) == h.keyR ? 0 : 255;
            }
        }
        break;
    case 2:
        if (d == 8) {
            for (unsigned j = 0; j < n; ++j, dst += step) {
                const unsigned char* p = row + 3 * j;
                dst[0] = p[0];
                dst[1] = p[1];
                dst[2] = p[2];
                dst[3] = h.keyDefined && p[0] == h.keyR && p[1] == h.keyG && p[2] == h.keyB ? 0 : 255;
            }
        } else {
            for (unsigned j = 0; j < n; ++j, dst += step) {
                const unsigned char* p = row + 6 * j;
                dst[0] = p[0];
                dst[1] = p[2];
                dst[2] = p[4];
                dst[3] = h.keyDefined && be16(p) == h.keyR && be16(p + 2) == h.keyG && be16(p + 4) == h.keyB ? 0 : 255;
            }
        }
        break;
    case 3:
        for (unsigned j = 0; j < n; ++j, dst += step) {
            const unsigned index = d == 8 ? row[j] : smallSample(row, j, d);
            // Palette entries from paletteSize on were never filled, so such a pixel becomes
            // transparent black and the row goes on, keeping the error for the end.
            if (index >= h.paletteSize) {
                if (!error) error = d == 8 ? kPngPaletteIndexTooLarge : kPngLowBitPaletteIndexTooLarge;
                dst[0] = dst[1] = dst[2] = dst[3] = 0;
            } else {
                std::memcpy(dst, h.palette + 4 * index, 4);
            }
        }
        break;
    case 4:
        for (unsigned j = 0; j < n; ++j, dst += step) {
            const unsigned char* p = row + (d == 8 ? 2 : 4) * j;
            dst[0] = dst[1] = dst[2] = p[0];
            dst[3] = p[d == 8 ? 1 : 2];
        }
        break;
    default:
        if (d == 8) {
            if (step == 4) {
                std::memcpy(dst, row, std::size_t(n) * 4);
            } else {
                for (unsigned j = 0; j < n; ++j, dst += step) std::memcpy(dst, row + 4 * j, 4);
            }
        } else {
            for (unsigned j = 0; j < n; ++j, dst += step) {
                const unsigned char* p = row + 8 * j;
                dst[0] = p[0];
                dst[1] = p[2];
                dst[2] = p[4];
                dst[3] = p[6];
            }
        }
        break;
    }
    return error;
}

// Places n pixels of an unfiltered row into a packed row of the image's own format.
void scatterRawRow(unsigned char* dst, unsigned x0, unsigned dx, const unsigned char* row, unsigned n, unsigned bpp) {
    if (bpp >= 8) {
        const std::size_t bytes = bpp / 8;
        if (dx == 1) {
            std::memcpy(dst + x0 * bytes, row, n * bytes);
            return;
        }
        for (unsigned j = 0; j < n; ++j) std::memcpy(dst + std::size_t(x0 + j * dx) * bytes, row + j * bytes, bytes);
        return;
    }
    for (unsigned j = 0; j < n; ++j) {
        const unsigned s = smallSample(row, j, bpp);
        const unsigned bit = (x0 + j * dx) * bpp;
        // ORing keeps the neighbours already in the byte, perhaps from another pass, and so relies
        // on decode zeroing the output first. At 1 bit per pixel with x0 4 and dx 8, pixel 1 goes
        // to bit 12: byte 1, shift 3.
        dst[bit >> 3] = static_cast<unsigned char>(dst[bit >> 3] | s << (8 - bpp - (bit & 7)));
    }
}

int parseChunks(Header& h, std::vector<unsigned char>& compressed, const unsigned char* data, std::size_t size) {
    // Past the 8 signature bytes and the 25 of the IHDR chunk: length, type, 13 bytes of data and
    // CRC.
    std::size_t pos = 33;
    for (;;) {
        // pos can lie past the end when the previous chunk's CRC is cut off, so it is tested
        // before the subtraction. Having 9 bytes left also keeps size - pos - 8 below from
        // wrapping.
        if (pos > size || size - pos < 9) return kPngChunkHeaderCut;
        const std::uint32_t length = be32(data + pos);
        if (length > 0x7FFFFFFFu) return kPngChunkTooLong;
        if (size - pos - 8 < length) return kPngChunkCut;
        const unsigned char* type = data + pos + 4;
        const unsigned char* body = data + pos + 8;
        if (std::memcmp(type, "IDAT", 4) == 0) {
            // The compressed stream may be split between chunks at any byte, so the pieces are
            // joined before inflating.
            compressed.insert(compressed.end(), body, body + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            return 0;
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            const unsigned entries = length / 3;
            if (entries > 256) return kPngPaletteTooLong;
            h.paletteSize = entries;
            for (unsigned i = 0; i < entries; ++i) {
                std::memcpy(h.palette + 4 * i, body + 3 * i, 3);
                h.palette[4 * i + 3] = 255;
            }
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            if (h.colourType == 3) {
                // Before a palette has been read paletteSize is 0, so a nonempty chunk is refused.
                // Entries from length on stay opaque.
                if (length > h.paletteSize) return kPngTransparencyTooLong;
                for (unsigned i = 0; i < length; ++i) h.palette[4 * i + 3] = body[i];
            } else if (h.colourType == 0) {
                if (length != 2) return kPngBadGreyKey;
                h.keyDefined = true;
                h.keyR = h.keyG = h.keyB = be16(body);
            } else if (h.colourType == 2) {
                if (length != 6) return kPngBadColourKey;
                h.keyDefined = true;
                h.keyR = be16(body);
                h.keyG = be16(body + 2);
                h.keyB = be16(body + 4);
            } else {
                return kPngUnexpectedTransparency;
            }
        } else if ((type[0] & 32) == 0) {
            // Bit 5 of the first type byte, the lower-case bit, is set for optional chunks, which
            // are skipped. A second IHDR also ends up here.
            return kPngUnknownCriticalChunk;  // a critical chunk we cannot interpret
        }
        pos += 12 + std::size_t(length);  // the CRC is skipped unread
    }
}

int decode(std::vector<unsigned char>& out, unsigned& width, unsigned& height, const unsigned char* data,
           std::size_t size, bool convertToRGBA) {
    if (!data || size == 0) return kPngNoInput;
    if (size <= 28) return kPngTooShort;
    static const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (std::memcmp(data, kSignature, 8) != 0) return kPngBadSignature;
    if (std::memcmp(data + 12, "IHDR", 4) != 0) return kPngNoHeader;

    Header h;
    h.width = be32(data + 16);
    h.height = be32(data + 20);
    h.depth = data[24];
    h.colourType = data[25];
    if (data[26] != 0) return kPngBadCompressionMethod;
    if (data[27] != 0) return kPngBadFilterMethod;
    if (data[28] > 1) return kPngBadInterlaceMethod;
    h.interlace = data[28];
    if (int e = checkColour(h.colourType, h.depth)) return e;
    if (h.width == 0 || h.height == 0) return kPngZeroSize;
    if (h.width > kMaxPngSide || h.height > kMaxPngSide ||
        std::uint64_t(h.width) * h.height > kMaxPngPixels)
        return kPngTooLarge;
    h.bitsPerPixel = h.depth * channels(h.colourType);
    width = h.width;
    height = h.height;

    std::vector<unsigned char> compressed;
    if (int e = parseChunks(h, compressed, data, size)) return e;

    // The size limits keep every count below 2^32 (at most 2^31 + 2^24 bytes).
    Pass passes[7];
    unsigned passCount = 0;
    std::uint64_t needed = 0;
    static const unsigned kWhole[4] = {0, 0, 1, 1};
    for (unsigned p = 0; p < (h.interlace ? 7u : 1u); ++p) {
        const unsigned* geometry = h.interlace ? kAdam7[p] : kWhole;
        const unsigned x0 = geometry[0], y0 = geometry[1], dx = geometry[2], dy = geometry[3];
        // Rounds (width - x0) / dx up. Adding dx first keeps the unsigned value from going below
        // zero, as x0 is less than dx. For x0 4 and dx 8, width 5 gives 1 column and width 4 gives
        // none.
        const unsigned columns = (h.width + dx - 1 - x0) / dx;
        const unsigned rows = (h.height + dy - 1 - y0) / dy;
        if (columns == 0 || rows == 0) continue;  // an empty pass has no rows
        const std::size_t rowBytes = (std::size_t(columns) * h.bitsPerPixel + 7) / 8;
        passes[passCount++] = Pass{x0, y0, dx, dy, columns, rows, rowBytes};
        needed += std::uint64_t(rows) * (1 + rowBytes);
    }

    std::vector<unsigned char> raw;
    if (int e = inflateZlib(raw, compressed.data(), compressed.size(), std::size_t(needed))) return e;
    // Surplus bytes are tolerated, but with fewer the row loop would read past the end of raw.
    if (raw.size() < needed) return kPngDataShort;
    // Swapping with an empty vector gives the storage back before the output is allocated; clear()
    // would keep it.
    std::vector<unsigned char>().swap(compressed);

    const std::size_t outRowBytes = convertToRGBA ? std::size_t(h.width) * 4 : (std::size_t(h.width) * h.bitsPerPixel + 7) / 8;
    out.assign(outRowBytes * h.height, 0);
    const std::size_t bytesPerPixel = (h.bitsPerPixel + 7) / 8;
    // 8-bit RGBA is already the output format, so it takes the raw path even when conversion is
    // asked for.
    const bool copyAsIs = !convertToRGBA || (h.colourType == 6 && h.depth == 8);
    int paletteError = 0;
    unsigned char* src = raw.data();
    for (unsigned p = 0; p < passCount; ++p) {
        const Pass& pass = passes[p];
        // Filters do not reach across passes, so the first row of a pass has no row above.
        const unsigned char* prev = nullptr;
        for (unsigned y = 0; y < pass.height; ++y) {
            unsigned char* row = src + 1;
            if (int e = unfilterRow(row, prev, src[0], pass.rowBytes, bytesPerPixel)) return e;
            unsigned char* dstRow = out.data() + std::size_t(pass.y0 + y * pass.dy) * outRowBytes;
            if (copyAsIs) {
                scatterRawRow(dstRow, pass.x0, pass.dx, row, pass.width, h.bitsPerPixel);
            } else {
                // A palette error is reported only if no later row has a bad filter type.
                const int e = convertRow(dstRow + std::size_t(pass.x0) * 4, std::size_t(pass.dx) * 4, row, pass.width, h);
                if (e && !paletteError) paletteError = e;
            }
            prev = row;
            src += 1 + pass.rowBytes;
        }
    }
    return paletteError;
}

}  // namespace

int decodePngImage(std::vector<unsigned char>& out, unsigned& width, unsigned& height, const unsigned char* data,
                   std::size_t size, bool convertToRGBA) {
    int error;
    try {
        error = decode(out, width, height, data, size, convertToRGBA);
    } catch (const std::bad_alloc&) {
        error = kPngOutOfMemory;
    }
    // The output may be half written or hold pixels from a bad palette index; on an error the
    // caller gets it empty, though width and height may already be set.
    if (error) out.clear();
    return error;
}

}  // namespace Zarvex

/*
 * Turns image samples into PNG bytes, with each stage callable alone so that a test can build one
 * layer by hand. encodePng runs the whole path: scanlines packs and filters the rows, deflate cuts
 * the result into blocks, zlibWrap adds header and checksum, and pngFile frames the chunks.
 * Compressed blocks pass through tokenize, which finds literals and matches, then writeTokens,
 * which spells them with codes from canonicalCodes. One BitWriter carries all blocks of a stream
 * in order, because a block may begin in the middle of a byte.
 */
#include "tests/render/PngTestEncoder.h"

#include <algorithm>
#include <cstring>
#include <queue>

namespace PngTestEncoder {

void BitWriter::bits(std::uint32_t value, unsigned n) {
    for (unsigned i = 0; i < n; ++i, ++count) {
        // A new byte is added only when its first bit arrives, so bytes never ends in an unused
        // zero byte. On an empty writer, bits(5, 3) gives 0x05, and bits(1, 2) after it sets bit
        // 3, giving 0x0D.
        if (count % 8 == 0) bytes.push_back(0);
        if ((value >> i) & 1u) bytes.back() = static_cast<std::uint8_t>(bytes.back() | 1u << (count % 8));
    }
}

void BitWriter::code(std::uint32_t c, unsigned length) {
    // Sends the bits one at a time from the top, the reverse of bits(). On an empty writer code(6,
    // 3) writes 1, 1, 0, which is stored as 0x03.
    for (unsigned i = length; i-- > 0;) bits((c >> i) & 1u, 1);
}

// Only the count moves: from 3 it goes to 8, and the next bit then opens a new byte. The skipped
// bits stay zero, and an aligned count is left as it is.
void BitWriter::alignToByte() { count = (count + 7) / 8 * 8; }

// Lengths must be at most 15, the last index of both tables. Codes of one length are consecutive
// in symbol order, and each length starts where the shorter ones leave off. Lengths {2, 1, 3, 3}
// give first codes 0, 2 and 6 for lengths 1, 2 and 3, so the symbols get binary 10, 0, 110 and
// 111.
std::vector<std::uint32_t> canonicalCodes(const std::vector<std::uint8_t>& lengths) {
    unsigned counts[16] = {};
    for (std::uint8_t l : lengths) ++counts[l];
    // Unused symbols take up no code space; left in, their count would shift the first code of
    // every length.
    counts[0] = 0;
    std::uint32_t next[16] = {};
    std::uint32_t c = 0;
    for (unsigned bits = 1; bits < 16; ++bits) {
        c = (c + counts[bits - 1]) << 1;
        next[bits] = c;
    }
    std::vector<std::uint32_t> codes(lengths.size(), 0);
    for (std::size_t i = 0; i < lengths.size(); ++i)
        if (lengths[i]) codes[i] = next[lengths[i]]++;
    return codes;
}

namespace {

std::vector<std::uint8_t> fixedLiteralLengths() {
    std::vector<std::uint8_t> l(288);
    // Symbols 286 and 287 are never emitted by writeTokens but must have lengths. The first 9-bit
    // code is (48 + 152) * 2 = 400 with them, and would be 396 without them.
    for (unsigned i = 0; i < 288; ++i) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    return l;
}

// Entry s of the length tables belongs to symbol 257 + s. The base is the shortest length the
// symbol covers, and the extra bits hold the amount above it.
const unsigned kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const unsigned kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const unsigned kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const unsigned kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

struct Token {
    unsigned length;    // 0 for a literal
    unsigned value;     // the literal, or the distance
};

// Greedy matching with hash chains, so streams hold back-references,
// overlapping ones included (distance 1 for runs).
std::vector<Token> tokenize(const Bytes& data, std::size_t begin, std::size_t end) {
    std::vector<Token> tokens;
    // head holds the latest position for each 12-bit hash and prev links a position to the one
    // before it with the same hash; -1 ends a chain. Chains therefore run from near to far.
    std::vector<int> head(1 << 12, -1), prev(data.size(), -1);
    auto hash = [&](std::size_t i) { return (data[i] * 506832829u ^ data[i + 1] * 31u ^ data[i + 2]) & 0xFFF; };
    auto insert = [&](std::size_t i) {
        // The hash reads three bytes, so the last two positions of the data are never entered.
        if (i + 2 < data.size()) {
            const unsigned h = hash(i);
            prev[i] = head[h];
            head[h] = int(i);
        }
    };
    for (std::size_t i = 0; i < begin; ++i) insert(i);  // earlier blocks may be referred to
    std::size_t i = begin;
    while (i < end) {
        unsigned bestLength = 0, bestDistance = 0;
        // A match needs three bytes inside this block. The test also keeps the hash within the
        // data.
        if (i + 2 < end) {
            int candidate = head[hash(i)];
            // At most 32 candidates are tried, which bounds the time spent on repetitive data at
            // the cost of some longer matches.
            for (int tries = 0; candidate >= 0 && tries < 32; ++tries, candidate = prev[candidate]) {
                const std::size_t distance = i - std::size_t(candidate);
                // Deflate distances reach back 32768 bytes at most, and everything further along
                // the chain is older still.
                if (distance > 32768) break;
                unsigned length = 0;
                while (length < 258 && i + length < end && data[std::size_t(candidate) + length] == data[i + length]) ++length;
                // Different triples can share a hash, so the compared length decides. The strict
                // comparison keeps the nearest of equally long matches, which has the smaller
                // distance.
                if (length >= 3 && length > bestLength) {
                    bestLength = length;
                    bestDistance = unsigned(distance);
                }
            }
        }
        if (bestLength >= 3) {
            tokens.push_back({bestLength, bestDistance});
            // Positions inside the match are entered too, so later matches can start in the middle
            // of it.
            for (unsigned k = 0; k < bestLength; ++k) insert(i + k);
            i += bestLength;
        } else {
            tokens.push_back({0, data[i]});
            insert(i);
            ++i;
        }
    }
    return tokens;
}

unsigned lengthSymbol(unsigned length) {
    // Searches down from the top, so length must be at least 3 for the loop to stop. Length 20
    // stops at s = 12 with base 19, leaving 1 for the two extra bits. Length 258 has its own last
    // entry, and 257 falls to s = 27.
    unsigned s = 28;
    while (kLengthBase[s] > length) --s;
    return s;
}
unsigned distanceSymbol(unsigned distance) {
    // Distance must be at least 1. Distance 20 stops at s = 8 with base 17, leaving 3 for the
    // three extra bits.
    unsigned s = 29;
    while (kDistBase[s] > distance) --s;
    return s;
}

// Huffman code lengths for the frequencies, at most maxBits long: halve the
// frequencies until the tree is shallow enough.
std::vector<std::uint8_t> huffmanLengths(std::vector<unsigned> freq, unsigned maxBits) {
    const std::size_t n = freq.size();
    std::vector<std::uint8_t> lengths(n, 0);
    for (;;) {
        std::vector<std::size_t> used;
        for (std::size_t i = 0; i < n; ++i)
            if (freq[i]) used.push_back(i);
        if (used.empty()) return lengths;
        if (used.size() == 1) {
            // A tree of one leaf would have depth 0, and length 0 means unused, so a lone symbol
            // is given one bit.
            lengths[used[0]] = 1;
            return lengths;
        }
        // A leaf has left == -1 and keeps its symbol in right; an inner node holds two indexes
        // into nodes.
        struct Node { unsigned long long weight; int left, right; };
        std::vector<Node> nodes;
        using Item = std::pair<unsigned long long, int>;
        // Smallest weight first, with ties going to the lower node index, so the same frequencies
        // always give the same lengths.
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
        for (std::size_t s : used) {
            nodes.push_back({freq[s], -1, int(s)});
            queue.push({freq[s], int(nodes.size() - 1)});
        }
        while (queue.size() > 1) {
            const Item a = queue.top();
            queue.pop();
            const Item b = queue.top();
            queue.pop();
            nodes.push_back({a.first + b.first, a.second, b.second});
            queue.push({a.first + b.first, int(nodes.size() - 1)});
        }
        std::fill(lengths.begin(), lengths.end(), 0);
        unsigned deepest = 0;
        // The last item in the queue is the root. The walk uses its own stack and records the
        // depth of each leaf as its code length.
        std::vector<std::pair<int, unsigned>> stack{{queue.top().second, 0u}};
        while (!stack.empty()) {
            const auto [index, depth] = stack.back();
            stack.pop_back();
            const Node& node = nodes[std::size_t(index)];
            if (node.left < 0) {
                lengths[std::size_t(node.right)] = std::uint8_t(depth);
                deepest = std::max(deepest, depth);
            } else {
                stack.push_back({node.left, depth + 1});
                stack.push_back({node.right, depth + 1});
            }
        }
        if (deepest <= maxBits) return lengths;
        for (unsigned& f : freq)
            if (f) f = (f + 1) / 2;
    }
}

struct Codes {
    std::vector<std::uint8_t> lengths;
    std::vector<std::uint32_t> codes;
};

// Both codes must give a nonzero length to every symbol the tokens use, and lit must also cover
// 256, the end-of-block symbol written last.
void writeTokens(BitWriter& out, const std::vector<Token>& tokens, const Codes& lit, const Codes& dist) {
    for (const Token& t : tokens) {
        if (t.length == 0) {
            out.code(lit.codes[t.value], lit.lengths[t.value]);
            continue;
        }
        const unsigned ls = lengthSymbol(t.length);
        out.code(lit.codes[257 + ls], lit.lengths[257 + ls]);
        out.bits(t.length - kLengthBase[ls], kLengthExtra[ls]);
        const unsigned ds = distanceSymbol(t.value);
        out.code(dist.codes[ds], dist.lengths[ds]);
        out.bits(t.value - kDistBase[ds], kDistExtra[ds]);
    }
    out.code(lit.codes[256], lit.lengths[256]);
}

void writeDynamicBlock(BitWriter& out, const std::vector<Token>& tokens) {
    std::vector<unsigned> litFreq(286, 0), distFreq(30, 0);
    for (const Token& t : tokens) {
        if (t.length == 0) {
            ++litFreq[t.value];
        } else {
            ++litFreq[257 + lengthSymbol(t.length)];
            ++distFreq[distanceSymbol(t.value)];
        }
    }
    // The end-of-block symbol is not among the tokens, so it is counted here. It also keeps the
    // literal code from being empty when there are no tokens.
    ++litFreq[256];
    Codes lit{huffmanLengths(litFreq, 15), {}};
    Codes dist{huffmanLengths(distFreq, 15), {}};
    lit.codes = canonicalCodes(lit.lengths);
    dist.codes = canonicalCodes(dist.lengths);

    // Trailing unused lengths are dropped, down to the 257 and 1 that the header fields, stored
    // minus those values, can express.
    unsigned hlit = 286, hdist = 30;
    while (hlit > 257 && lit.lengths[hlit - 1] == 0) --hlit;
    while (hdist > 1 && dist.lengths[hdist - 1] == 0) --hdist;  // one zero length: no distances

    // Run-length code the lengths with the repeat codes 16, 17 and 18.
    std::vector<std::uint8_t> all(lit.lengths.begin(), lit.lengths.begin() + hlit);
    // The two length lists form one sequence, so a repeat may run from the literal lengths into
    // the distance lengths.
    all.insert(all.end(), dist.lengths.begin(), dist.lengths.begin() + hdist);
    struct Rle { unsigned symbol, extra, extraBits; };
    std::vector<Rle> rle;
    for (std::size_t i = 0; i < all.size();) {
        std::size_t run = 1;
        while (i + run < all.size() && all[i + run] == all[i]) ++run;
        if (all[i] == 0 && run >= 3) {
            // Symbol 18 covers 11 to 138 zeros and 17 covers 3 to 10. A run of 140 becomes one 18
            // for 138 zeros, then two plain zeros.
            const std::size_t r = std::min<std::size_t>(run, 138);
            if (r >= 11) rle.push_back({18, unsigned(r - 11), 7});
            else rle.push_back({17, unsigned(r - 3), 3});
            i += r;
        } else if (all[i] != 0 && run >= 4) {
            // Symbol 16 repeats the previous length 3 to 6 times, so the value itself must come
            // first. A run of 5 becomes the value and a 16 with r = 4, stored as 1.
            rle.push_back({all[i], 0, 0});
            const std::size_t r = std::min<std::size_t>(run - 1, 6);
            rle.push_back({16, unsigned(r - 3), 2});
            i += 1 + r;
        } else {
            rle.push_back({all[i], 0, 0});
            ++i;
        }
    }
    std::vector<unsigned> clFreq(19, 0);
    for (const Rle& r : rle) ++clFreq[r.symbol];
    // These lengths are sent in three bits each, hence the limit of 7.
    Codes cl{huffmanLengths(clFreq, 7), {}};
    cl.codes = canonicalCodes(cl.lengths);
    // Deflate's fixed order for sending these lengths, with the rarely needed ones last so that
    // they can be cut off.
    static const unsigned kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    unsigned hclen = 19;
    while (hclen > 4 && cl.lengths[kOrder[hclen - 1]] == 0) --hclen;

    out.bits(hlit - 257, 5);
    out.bits(hdist - 1, 5);
    out.bits(hclen - 4, 4);
    for (unsigned i = 0; i < hclen; ++i) out.bits(cl.lengths[kOrder[i]], 3);
    for (const Rle& r : rle) {
        out.code(cl.codes[r.symbol], cl.lengths[r.symbol]);
        out.bits(r.extra, r.extraBits);
    }
    writeTokens(out, tokens, lit, dist);
}

}  // namespace

void writeFixedSymbol(BitWriter& out, unsigned symbol) {
    static const std::vector<std::uint8_t> lengths = fixedLiteralLengths();
    static const std::vector<std::uint32_t> codes = canonicalCodes(lengths);
    out.code(codes[symbol], lengths[symbol]);
}

// With equal 5-bit lengths, the canonical code of a symbol is its own number.
void writeFixedDistance(BitWriter& out, unsigned symbol) { out.code(symbol, 5); }

Bytes deflate(const Bytes& data, Deflate mode, std::size_t blockSize) {
    // The added 1 keeps the block size above zero for empty data. In Mixed mode this makes a
    // single block, so the kinds alternate only when a block size is given.
    if (blockSize == 0) blockSize = mode == Deflate::Stored ? 65535 : data.size() + 1;
    BitWriter out;
    std::size_t begin = 0;
    unsigned blockIndex = 0;
    // The body runs at least once, so empty data still yields one final block.
    do {
        const std::size_t end = std::min(data.size(), begin + blockSize);
        const bool final = end == data.size();
        Deflate kind = mode;
        if (mode == Deflate::Mixed) kind = blockIndex % 3 == 0 ? Deflate::Stored : blockIndex % 3 == 1 ? Deflate::Fixed : Deflate::Dynamic;
        // A stored block has a 16-bit length, so a larger one is written with the fixed code
        // instead, even in Stored mode.
        if (kind == Deflate::Stored && end - begin > 65535) kind = Deflate::Fixed;
        out.bits(final ? 1 : 0, 1);
        if (kind == Deflate::Stored) {
            out.bits(0, 2);
            out.alignToByte();
            const unsigned len = unsigned(end - begin);
            out.bits(len, 16);
            // The complement of the length follows it as a check: 5 is followed by 0xFFFA.
            out.bits(~len & 0xFFFF, 16);
            for (std::size_t i = begin; i < end; ++i) out.bits(data[i], 8);
        } else if (kind == Deflate::Fixed) {
            out.bits(1, 2);
            Codes lit{fixedLiteralLengths(), {}};
            lit.codes = canonicalCodes(lit.lengths);
            Codes dist{std::vector<std::uint8_t>(30, 5), {}};
            dist.codes = canonicalCodes(dist.lengths);
            // tokenize sees the data from its start, so matches may reach into earlier blocks of
            // any kind.
            writeTokens(out, tokenize(data, begin, end), lit, dist);
        } else {
            out.bits(2, 2);
            writeDynamicBlock(out, tokenize(data, begin, end));
        }
        begin = end;
        ++blockIndex;
    } while (begin < data.size());
    return out.bytes;
}

std::uint32_t adler32(const Bytes& data) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : data) {
        // Reducing at each step keeps both sums below 65521, so b fits the upper 16 bits of the
        // result.
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        // Bitwise CRC with the reflected polynomial, low bit first. The inverted start value makes
        // leading zero bytes count; empty input gives 0.
        c ^= data[i];
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

namespace {
void putBe32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}
}  // namespace

Bytes zlibWrap(const Bytes& stream, const Bytes& data) {
    // Deflate, 32 KiB window, check bits making 0x7801 a multiple of 31. Built
    // by push_back: GCC 12 at -O3 warns falsely on an initialiser list then insert.
    Bytes out;
    out.reserve(stream.size() + 6);
    out.push_back(0x78);
    out.push_back(0x01);
    out.insert(out.end(), stream.begin(), stream.end());
    // The checksum covers the uncompressed data, not the stream.
    putBe32(out, adler32(data));
    return out;
}

Bytes zlibCompress(const Bytes& data, Deflate mode, std::size_t blockSize) {
    return zlibWrap(deflate(data, mode, blockSize), data);
}

Bytes ihdr(std::uint32_t width, std::uint32_t height, unsigned depth, unsigned colourType, unsigned interlace) {
    Bytes d;
    putBe32(d, width);
    putBe32(d, height);
    d.push_back(std::uint8_t(depth));
    d.push_back(std::uint8_t(colourType));
    // The two zeros are the compression and filter methods, the only values PNG defines.
    d.push_back(0);
    d.push_back(0);
    d.push_back(std::uint8_t(interlace));
    return d;
}

Bytes pngFile(const std::vector<Chunk>& chunks) {
    Bytes out{137, 80, 78, 71, 13, 10, 26, 10};
    for (const Chunk& c : chunks) {
        putBe32(out, std::uint32_t(c.data.size()));
        // An index, not a pointer, because the inserts may move the buffer. The CRC covers type
        // and data but not the length.
        const std::size_t typeAt = out.size();
        out.insert(out.end(), c.type.begin(), c.type.end());
        out.insert(out.end(), c.data.begin(), c.data.end());
        putBe32(out, crc32(out.data() + typeAt, out.size() - typeAt));
    }
    return out;
}

unsigned Picture::channels() const {
    return colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
}

namespace {

// One row of samples packed as the PNG stores it.
Bytes packRow(const Picture& p, unsigned y, unsigned x0, unsigned dx, unsigned count) {
    const unsigned bpp = p.depth * p.channels();
    // Rounds up to whole bytes: ten 1-bit samples take two, and the spare low bits stay zero.
    Bytes row((std::size_t(count) * bpp + 7) / 8, 0);
    std::size_t bit = 0;
    for (unsigned j = 0; j < count; ++j) {
        for (unsigned c = 0; c < p.channels(); ++c, bit += p.depth) {
            const unsigned v = p.sample(x0 + j * dx, y, c);
            if (p.depth == 16) {
                row[bit / 8] = std::uint8_t(v >> 8);
                row[bit / 8 + 1] = std::uint8_t(v);
            } else if (p.depth == 8) {
                row[bit / 8] = std::uint8_t(v);
            } else {
                // The first sample goes into the high bits. At depth 2 the third sample has bit =
                // 4 and is shifted by 2. A sample must fit its depth or it would spill into its
                // neighbour.
                row[bit / 8] = std::uint8_t(row[bit / 8] | v << (8 - p.depth - bit % 8));
            }
        }
    }
    return row;
}

int paethPredictor(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    // Ties go to a, then b, then c, the order a decoder must share. For a = 10, b = 20, c = 12, p
    // is 18 and the distances are 8, 2 and 6, so b is chosen.
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

Bytes scanlines(const Picture& p, int filter) {
    // First column, first row, column step and row step of each Adam7 pass.
    static const unsigned kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    // Filters work on bytes, so pixels smaller than a byte use the byte before as their left
    // neighbour.
    const unsigned bytesPerPixel = std::max(1u, p.depth * p.channels() / 8);
    Bytes out;
    unsigned rowIndex = 0;
    for (unsigned pass = 0; pass < (p.interlace ? 7u : 1u); ++pass) {
        const unsigned x0 = p.interlace ? kPasses[pass][0] : 0, y0 = p.interlace ? kPasses[pass][1] : 0;
        const unsigned dx = p.interlace ? kPasses[pass][2] : 1, dy = p.interlace ? kPasses[pass][3] : 1;
        const unsigned columns = p.width > x0 ? (p.width - x0 + dx - 1) / dx : 0;
        // A pass without columns must add nothing, not even filter bytes. At width 4 the second
        // pass, starting at column 4, is skipped.
        if (columns == 0) continue;
        // Starts empty for each pass, so its first row is predicted from zeros. rowIndex carries
        // on across passes, which lets small passes still get varied filters.
        Bytes prev;
        for (unsigned y = y0; y < p.height; y += dy, ++rowIndex) {
            const Bytes row = packRow(p, y, x0, dx, columns);
            const unsigned type = filter >= 0 ? unsigned(filter) : rowIndex % 5;
            out.push_back(std::uint8_t(type));
            for (std::size_t i = 0; i < row.size(); ++i) {
                const int a = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0;
                const int b = prev.empty() ? 0 : prev[i];
                const int c = i >= bytesPerPixel && !prev.empty() ? prev[i - bytesPerPixel] : 0;
                const int predicted = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : type == 4 ? paethPredictor(a, b, c) : 0;
                // The difference wraps modulo 256: 3 - 5 is stored as 254.
                out.push_back(std::uint8_t(row[i] - predicted));
            }
            // Prediction uses the unfiltered row, which is what a decoder has rebuilt by then.
            prev = row;
        }
    }
    return out;
}

Bytes packedRows(const Picture& p) {
    Bytes out;
    for (unsigned y = 0; y < p.height; ++y) {
        // Rows come out in full and in order, even if the picture is marked interlaced.
        const Bytes row = packRow(p, y, 0, 1, p.width);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

Bytes encodePng(const Picture& p, const PngOptions& o) {
    const Bytes z = zlibCompress(scanlines(p, o.filter), o.deflate, o.blockSize);
    std::vector<Chunk> chunks{{"IHDR", ihdr(p.width, p.height, p.depth, p.colourType, p.interlace)}};
    chunks.insert(chunks.end(), o.beforeImage.begin(), o.beforeImage.end());
    // At least one piece, and no more than there are bytes, so no IDAT chunk is empty.
    const std::size_t pieces = std::max<std::size_t>(1, std::min(o.idatPieces, z.size()));
    for (std::size_t k = 0; k < pieces; ++k) {
        // Each piece starts where the last ended, and the final one ends at z.size(). Ten bytes in
        // three pieces split as 3, 3 and 4.
        const std::size_t from = z.size() * k / pieces, to = z.size() * (k + 1) / pieces;
        chunks.push_back({"IDAT", Bytes(z.begin() + std::ptrdiff_t(from), z.begin() + std::ptrdiff_t(to))});
    }
    chunks.push_back({"IEND", {}});
    return pngFile(chunks);
}

}  // namespace PngTestEncoder

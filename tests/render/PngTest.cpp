/*
 * Builds small PNG files in memory from known samples, decodes them, and compares the result with
 * values computed separately in the tests. One table of picture descriptions drives both the
 * converted and the unconverted decode, with seeds that make each row reproducible. Hand-assembled
 * chunks and deflate bits then provoke individual error numbers, and byte damage and truncation
 * check that a failed decode leaves no output. The last tests go through the Image class, which
 * packs pixels into 32-bit words and loads embedded pictures by name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Resources.h"
#include "render/Image.h"
#include "render/Png.h"
#include "tests/render/PngTestEncoder.h"

using namespace PngTestEncoder;
using namespace Zarvex;  // the decoder's check numbers

namespace {

// ---------------------------------------------------------------------------
// Decoded images against a reference computed from the samples.

struct Palette {
    // Entry i occupies bytes 3i to 3i + 2, so the number of entries is the size divided by 3.
    std::vector<std::uint8_t> rgb;    // 3 bytes per entry
    // Holds one byte per entry counted from entry 0, and may be shorter than the palette. Entries
    // beyond its end are opaque.
    std::vector<std::uint8_t> alpha;  // the tRNS bytes
};

// The transparent colour in the picture's own bit depth, not reduced to 8 bits. A grey key is
// compared through r alone.
struct Key {
    bool defined = false;
    unsigned r = 0, g = 0, b = 0;
};

// The RGBA the decoder must produce, written from the conversion table.
std::vector<std::uint8_t> referenceRgba(const Picture& p, const Palette& palette, const Key& key) {
    std::vector<std::uint8_t> out;
    // The largest sample at this depth: 1 at depth 1, 15 at depth 4 and 65535 at depth 16.
    const unsigned maxValue = (1u << p.depth) - 1;
    // Below 16 bits the largest sample maps to exactly 255: a 2-bit 1 gives 1 * 255 / 3 = 85, a
    // 4-bit 1 gives 17. Sixteen-bit samples lose their low byte without rounding.
    auto to8 = [&](unsigned s) { return std::uint8_t(p.depth == 16 ? s >> 8 : s * 255 / maxValue); };
    for (unsigned y = 0; y < p.height; ++y) {
        for (unsigned x = 0; x < p.width; ++x) {
            const unsigned s0 = p.sample(x, y, 0);
            std::uint8_t r, g, b, a;
            switch (p.colourType) {
            case 0:
                r = g = b = to8(s0);
                // The comparison uses the unreduced sample. In 16 bits 0x1234 and 0x1235 both
                // become 0x12, but only an exact match with the key is transparent.
                a = key.defined && s0 == key.r ? 0 : 255;
                break;
            case 2:
                r = to8(s0);
                g = to8(p.sample(x, y, 1));
                b = to8(p.sample(x, y, 2));
                // All three channels must match the key; a pixel sharing one or two of them stays
                // opaque.
                a = key.defined && s0 == key.r && p.sample(x, y, 1) == key.g && p.sample(x, y, 2) == key.b ? 0 : 255;
                break;
            case 3:
                // Indexes without a bounds check, so samples of a palette picture must be below
                // the entry count. build() ensures this by reducing them modulo paletteSize.
                r = palette.rgb[3 * s0];
                g = palette.rgb[3 * s0 + 1];
                b = palette.rgb[3 * s0 + 2];
                a = s0 < palette.alpha.size() ? palette.alpha[s0] : 255;
                break;
            case 4:
                r = g = b = to8(s0);
                a = to8(p.sample(x, y, 1));
                break;
            default:
                r = to8(s0);
                g = to8(p.sample(x, y, 1));
                b = to8(p.sample(x, y, 2));
                a = to8(p.sample(x, y, 3));
                break;
            }
            out.insert(out.end(), {r, g, b, a});
        }
    }
    return out;
}

// A linear congruential generator, used so that a seed gives the same picture on every run and
// platform.
struct Random {
    std::uint32_t state;
    std::uint32_t next() {
        // The unsigned arithmetic wraps modulo 2^32, which is well defined and acts as the
        // generator's modulus.
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest 8 are dropped
        // and 24 bits remain.
        return state >> 8;
    }
};

// One row of the picture table. build() turns it into samples, chunks and encoder options, and the
// last two fields have defaults so that most rows can omit them.
struct ImageCase {
    const char* what;
    unsigned colourType, depth, width, height, interlace;
    Deflate deflate;
    int filter;             // 0-4, or -1 for all five in turn
    unsigned paletteSize;   // colour type 3
    // For a palette, 0 differs from -1: 0 writes a tRNS chunk without data, -1 writes no chunk at
    // all.
    int transparency;       // -1 none; palette: the tRNS length; grey and RGB: 1 for a key
    std::size_t blockSize = 0;
    std::size_t idatPieces = 1;
};

// Keeps the source samples, palette and key beside the encoded file, so that the expected pixels
// come from the input and not from anything the decoder returned.
struct Built {
    Picture picture;
    Palette palette;
    Key key;
    Bytes png;
};

// Samples are made first, then the palette or key, then the file. The palette colours continue the
// random sequence that the samples began, so changing the sample loop also changes the palette for
// the same seed.
Built build(const ImageCase& c, std::uint32_t seed) {
    Built b;
    Picture& p = b.picture;
    p.width = c.width;
    p.height = c.height;
    p.depth = c.depth;
    p.colourType = c.colourType;
    p.interlace = c.interlace;
    Random random{seed};
    // For palettes the limit is the last entry, not the depth's maximum: 11 entries at depth 4
    // give indices 0 to 10, although 4 bits could hold 15.
    const unsigned maxValue = c.colourType == 3 ? c.paletteSize - 1 : (1u << c.depth) - 1;
    const unsigned channels = p.channels();
    // Samples lie row by row with their channels interleaved: channel ch of pixel (x, y) is at (y
    // * width + x) * channels + ch.
    p.samples.resize(std::size_t(p.width) * p.height * channels);
    // Noise in some rows, runs and repeats in others, so that the streams hold
    // literals and short and long back-references.
    for (unsigned y = 0; y < p.height; ++y) {
        for (unsigned x = 0; x < p.width; ++x) {
            for (unsigned ch = 0; ch < channels; ++ch) {
                unsigned v;
                // Rows repeat in threes: row 0 is noise, row 1 holds runs of three equal pixels
                // because of x / 3, and row 2 climbs by 5 per pixel.
                if (y % 3 == 0) v = random.next();
                else if (y % 3 == 1) v = (x / 3 + ch * 7) * 37;
                else v = x * 5 + y;
                // The remainder brings each value into the legal range. At depth 16 the divisor is
                // 65536, so the full range remains.
                p.samples[(std::size_t(y) * p.width + x) * channels + ch] = std::uint16_t(v % (maxValue + 1));
            }
        }
    }
    PngOptions options;
    options.deflate = c.deflate;
    options.filter = c.filter;
    options.blockSize = c.blockSize;
    options.idatPieces = c.idatPieces;
    // Every table picture carries an ancillary text chunk ahead of its image data, so every decode
    // must also step over a chunk it does not need.
    options.beforeImage.push_back({"tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'}});
    if (c.colourType == 3) {
        // Green rises by 3 per entry, wrapping past 255, and blue falls by 1. With at most 256
        // entries the blue values are distinct, so a wrong index shows up as a wrong colour.
        for (unsigned i = 0; i < c.paletteSize; ++i)
            b.palette.rgb.insert(b.palette.rgb.end(), {std::uint8_t(random.next()), std::uint8_t(i * 3), std::uint8_t(255 - i)});
        // PLTE goes in before tRNS because the decoder checks the tRNS length against the palette
        // read so far; the reverse order is one of the error cases below.
        options.beforeImage.push_back({"PLTE", b.palette.rgb});
        if (c.transparency >= 0) {
            for (int i = 0; i < c.transparency; ++i) b.palette.alpha.push_back(std::uint8_t(random.next()));
            options.beforeImage.push_back({"tRNS", b.palette.alpha});
        }
    } else if (c.transparency > 0) {
        // The key is pixel 0's colour; in 16 bits pixel 1 differs from it only
        // in a low byte, so it must stay opaque.
        b.key.defined = true;
        // The samples must already be filled in here, since the key is copied from them.
        b.key.r = p.sample(0, 0, 0);
        if (c.colourType == 2) {
            b.key.g = p.sample(0, 0, 1);
            b.key.b = p.sample(0, 0, 2);
        } else {
            // Only r is written to the file for grey; g and b are set just to keep the key
            // uniform.
            b.key.g = b.key.b = b.key.r;
        }
        // Plants the key colour in other pixels. Pixel 1 gets it too, except at 16 bits, where its
        // first channel has the lowest bit flipped: 0x1234 becomes 0x1235. Pixels 7, 18, 29 and so
        // on get the exact key. The size checks keep small pictures from being written past their
        // end.
        for (unsigned ch = 0; ch < channels; ++ch) {
            const unsigned v = p.samples[ch];
            if (p.samples.size() > channels + ch)
                p.samples[channels + ch] = std::uint16_t(c.depth == 16 && ch == 0 ? v ^ 1 : v);
            // A few more pixels with the key colour.
            for (std::size_t at = 7 * channels; at + ch < p.samples.size(); at += 11 * channels)
                p.samples[at + ch] = std::uint16_t(v);
        }
        // Each key channel takes two bytes, high byte first, whatever the depth: a 4-bit key of 5
        // is written as 0, 5. Grey therefore has 2 bytes and RGB 6.
        Bytes trns;
        const unsigned keys[3] = {b.key.r, b.key.g, b.key.b};
        for (unsigned ch = 0; ch < (c.colourType == 2 ? 3u : 1u); ++ch) trns.insert(trns.end(), {std::uint8_t(keys[ch] >> 8), std::uint8_t(keys[ch])});
        options.beforeImage.push_back({"tRNS", trns});
    }
    // Encoding comes last, after the key pixels have been planted; otherwise the file and the
    // reference would hold different samples.
    b.png = encodePng(p, options);
    return b;
}

// The first differing pixel, or an empty text.
std::string firstDifference(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want, unsigned width) {
    // Sizes are compared first, so the loop can index both vectors. Returning text instead of a
    // bool lets a failed comparison with the empty string print where the images part.
    if (got.size() != want.size()) return "size " + std::to_string(got.size()) + " instead of " + std::to_string(want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] != want[i]) {
            // Four bytes make a pixel. In a picture 12 wide, byte 53 belongs to pixel 13, which is
            // (1, 1), and is its byte 1, green.
            const std::size_t pixel = i / 4;
            return "pixel (" + std::to_string(pixel % width) + ", " + std::to_string(pixel / width) + ") byte " +
                   std::to_string(i % 4) + ": " + std::to_string(got[i]) + " instead of " + std::to_string(want[i]);
        }
    }
    return "";
}

// Values follow the field order of ImageCase: type, depth, width, height, interlace, deflate,
// filter, palette size, transparency, then optionally block size and IDAT pieces. The "one-byte
// IDAT chunks" row thus has 30 entries, 10 tRNS bytes, block size 0 and 100000 pieces. A row's
// position sets its seed, so a row inserted in the middle changes the noise of the rows after it.
const ImageCase kImages[] = {
    // Every colour type and bit depth.
    {"grey 1", 0, 1, 13, 5, 0, Deflate::Dynamic, -1, 0, -1},
    {"grey 2", 0, 2, 11, 6, 0, Deflate::Fixed, -1, 0, -1},
    {"grey 4", 0, 4, 9, 7, 0, Deflate::Stored, -1, 0, -1},
    {"grey 8", 0, 8, 17, 9, 0, Deflate::Dynamic, -1, 0, -1},
    {"grey 16", 0, 16, 7, 6, 0, Deflate::Fixed, -1, 0, -1},
    {"RGB 8", 2, 8, 12, 10, 0, Deflate::Dynamic, -1, 0, -1},
    {"RGB 16", 2, 16, 6, 5, 0, Deflate::Stored, -1, 0, -1},
    {"palette 1", 3, 1, 19, 4, 0, Deflate::Fixed, -1, 2, -1},
    {"palette 2", 3, 2, 10, 5, 0, Deflate::Dynamic, -1, 4, -1},
    {"palette 4", 3, 4, 9, 6, 0, Deflate::Stored, -1, 16, -1},
    {"palette 8", 3, 8, 33, 8, 0, Deflate::Dynamic, -1, 256, -1},
    {"grey-alpha 8", 4, 8, 8, 8, 0, Deflate::Fixed, -1, 0, -1},
    {"grey-alpha 16", 4, 16, 5, 9, 0, Deflate::Dynamic, -1, 0, -1},
    {"RGBA 8", 6, 8, 15, 11, 0, Deflate::Dynamic, -1, 0, -1},
    {"RGBA 16", 6, 16, 7, 7, 0, Deflate::Fixed, -1, 0, -1},
    // Palettes with tRNS: as long as the palette, shorter, empty; a short palette.
    {"palette 8, full tRNS", 3, 8, 16, 4, 0, Deflate::Dynamic, -1, 200, 200},
    {"palette 8, short tRNS", 3, 8, 16, 4, 0, Deflate::Fixed, -1, 40, 7},
    {"palette 4, empty tRNS", 3, 4, 8, 4, 0, Deflate::Stored, -1, 16, 0},
    {"palette 2, short tRNS", 3, 2, 9, 3, 0, Deflate::Dynamic, -1, 3, 2},
    {"palette 1, full tRNS", 3, 1, 9, 3, 1, Deflate::Dynamic, -1, 2, 2},
    {"palette 8, one entry", 3, 8, 4, 4, 0, Deflate::Fixed, -1, 1, -1},
    // Colour keys.
    {"grey 1 key", 0, 1, 9, 3, 0, Deflate::Fixed, -1, 0, 1},
    {"grey 2 key", 0, 2, 9, 3, 0, Deflate::Fixed, -1, 0, 1},
    {"grey 4 key", 0, 4, 9, 3, 0, Deflate::Dynamic, -1, 0, 1},
    {"grey 8 key", 0, 8, 12, 5, 0, Deflate::Dynamic, -1, 0, 1},
    {"grey 16 key", 0, 16, 12, 5, 0, Deflate::Stored, -1, 0, 1},
    {"RGB 8 key", 2, 8, 12, 5, 0, Deflate::Dynamic, -1, 0, 1},
    {"RGB 16 key", 2, 16, 12, 5, 1, Deflate::Fixed, -1, 0, 1},
    // Adam7, tiny sizes and sizes with empty passes.
    {"Adam7 1x1 RGBA", 6, 8, 1, 1, 1, Deflate::Dynamic, -1, 0, -1},
    {"Adam7 1x1 grey 1", 0, 1, 1, 1, 1, Deflate::Stored, -1, 0, -1},
    {"Adam7 2x2 grey 2", 0, 2, 2, 2, 1, Deflate::Fixed, -1, 0, -1},
    {"Adam7 3x3 palette 4", 3, 4, 3, 3, 1, Deflate::Dynamic, -1, 11, 5},
    {"Adam7 3x3 RGB 16", 2, 16, 3, 3, 1, Deflate::Fixed, -1, 0, -1},
    {"Adam7 4x1", 0, 8, 4, 1, 1, Deflate::Stored, -1, 0, -1},
    {"Adam7 5x1 grey 4", 0, 4, 5, 1, 1, Deflate::Fixed, -1, 0, -1},
    {"Adam7 1x5", 4, 8, 1, 5, 1, Deflate::Dynamic, -1, 0, -1},
    {"Adam7 1x9 grey-alpha 16", 4, 16, 1, 9, 1, Deflate::Dynamic, -1, 0, -1},
    {"Adam7 9x1 palette 1", 3, 1, 9, 1, 1, Deflate::Fixed, -1, 2, -1},
    {"Adam7 8x8 RGBA 16", 6, 16, 8, 8, 1, Deflate::Dynamic, -1, 0, -1},
    {"Adam7 13x11 RGBA", 6, 8, 13, 11, 1, Deflate::Mixed, -1, 0, -1, 97},
    {"Adam7 17x23 grey 1", 0, 1, 17, 23, 1, Deflate::Dynamic, -1, 0, -1},
    {"Adam7 10x6 grey 8 key", 0, 8, 10, 6, 1, Deflate::Fixed, -1, 0, 1},
    // Each filter type alone, at 1, 3, 4 and 6 bytes per pixel and below a byte.
    {"filter none", 6, 8, 9, 6, 0, Deflate::Dynamic, 0, 0, -1},
    {"filter sub", 6, 8, 9, 6, 0, Deflate::Dynamic, 1, 0, -1},
    {"filter up", 2, 8, 9, 6, 0, Deflate::Dynamic, 2, 0, -1},
    {"filter average", 2, 16, 9, 6, 0, Deflate::Dynamic, 3, 0, -1},
    {"filter Paeth", 6, 8, 9, 6, 0, Deflate::Dynamic, 4, 0, -1},
    {"filter average grey 4", 0, 4, 9, 6, 0, Deflate::Fixed, 3, 0, -1},
    {"filter Paeth grey 1", 0, 1, 21, 6, 0, Deflate::Fixed, 4, 0, -1},
    {"filter Paeth grey 8", 0, 8, 21, 6, 0, Deflate::Fixed, 4, 0, -1},
    {"filter sub Adam7", 4, 8, 11, 9, 1, Deflate::Dynamic, 1, 0, -1},
    {"filter Paeth Adam7", 2, 16, 11, 9, 1, Deflate::Dynamic, 4, 0, -1},
    // Streams of many blocks and many IDAT chunks.
    {"stored blocks of 64 KiB", 6, 8, 200, 100, 0, Deflate::Stored, -1, 0, -1},
    {"small stored blocks", 2, 8, 20, 10, 0, Deflate::Stored, -1, 0, -1, 37},
    {"fixed blocks", 6, 8, 30, 20, 0, Deflate::Fixed, -1, 0, -1, 300},
    {"dynamic blocks", 6, 8, 30, 20, 0, Deflate::Dynamic, -1, 0, -1, 500},
    {"mixed blocks", 2, 16, 30, 20, 0, Deflate::Mixed, -1, 0, -1, 211},
    {"one-byte IDAT chunks", 3, 8, 10, 10, 0, Deflate::Dynamic, -1, 30, 10, 0, 100000},
    {"larger RGBA", 6, 8, 160, 120, 0, Deflate::Dynamic, -1, 0, -1, 0, 9},
};

TEST(Png, DecodesEveryKindOfImagePixelByPixel) {
    // The next test also starts at 1 and steps once per row, so both decode identical files and a
    // failure in only one of them points at the conversion.
    std::uint32_t seed = 1;
    for (const ImageCase& c : kImages) {
        SCOPED_TRACE(c.what);
        const Built b = build(c, seed++);
        std::vector<unsigned char> out;
        unsigned w = 0, h = 0;
        // The final argument asks for RGBA output. A nonzero result ends the whole test here,
        // because the checks below would compare an empty image; the size and pixel checks let
        // later rows run.
        ASSERT_EQ(Zarvex::decodePngImage(out, w, h, b.png.data(), b.png.size(), true), 0);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(firstDifference(out, referenceRgba(b.picture, b.palette, b.key), c.width), "");
    }
}

TEST(Png, WithoutConversionGivesTheImagesOwnSamplesDeinterlaced) {
    std::uint32_t seed = 1;
    for (const ImageCase& c : kImages) {
        SCOPED_TRACE(c.what);
        const Built b = build(c, seed++);
        std::vector<unsigned char> out;
        unsigned w = 0, h = 0;
        // With false the output keeps the file's colour type and depth, so palette indices are
        // expected as they are and neither the palette nor the key enters the comparison.
        ASSERT_EQ(Zarvex::decodePngImage(out, w, h, b.png.data(), b.png.size(), false), 0);
        EXPECT_TRUE(out == packedRows(b.picture));
    }
}

Picture greyRamp(unsigned depth, unsigned width) {
    Picture p;
    p.width = width;
    p.height = 1;
    p.depth = depth;
    p.colourType = 0;
    // Counts up from 0 and wraps at the depth's range: depth 2 and width 4 give 0, 1, 2, 3.
    for (unsigned x = 0; x < width; ++x) p.samples.push_back(std::uint16_t(x % (1u << depth)));
    return p;
}

std::vector<unsigned char> decodeOk(const Bytes& png) {
    std::vector<unsigned char> out;
    unsigned w = 0, h = 0;
    // EXPECT is used because ASSERT can only return from a function without a result. After a
    // failure the caller still receives the vector and its own comparison fails too.
    EXPECT_EQ(Zarvex::decodePngImage(out, w, h, png.data(), png.size(), true), 0);
    return out;
}

TEST(Png, LowBitGreyScalesToTheFullRange) {
    const std::vector<unsigned char> one = decodeOk(encodePng(greyRamp(1, 2), {}));
    EXPECT_EQ(one, (std::vector<unsigned char>{0, 0, 0, 255, 255, 255, 255, 255}));
    const std::vector<unsigned char> two = decodeOk(encodePng(greyRamp(2, 4), {}));
    // The size is asserted before indexing. Offsets 0, 4, 8 and 12 are the red bytes of the four
    // pixels, which step by 85.
    ASSERT_EQ(two.size(), 16u);
    EXPECT_EQ(two[0], 0);
    EXPECT_EQ(two[4], 85);
    EXPECT_EQ(two[8], 170);
    EXPECT_EQ(two[12], 255);
}

TEST(Png, SixteenBitSamplesKeepTheHighByte) {
    Picture p;
    p.width = 1;
    p.height = 1;
    p.depth = 16;
    p.colourType = 6;
    // 0x12FF tells truncation from scaling: dividing by 257 and rounding would give 0x13, whereas
    // the high byte is 0x12.
    p.samples = {0x12FF, 0x3400, 0x56AB, 0x78CD};
    EXPECT_EQ(decodeOk(encodePng(p, {})), (std::vector<unsigned char>{0x12, 0x34, 0x56, 0x78}));
}

TEST(Png, ShortTransparencyLeavesTheRestOfThePaletteOpaque) {
    Picture p;
    p.width = 3;
    p.height = 1;
    p.depth = 8;
    p.colourType = 3;
    p.samples = {0, 1, 2};
    PngOptions o;
    // Three palette entries but one tRNS byte: entry 0 gets alpha 7, entries 1 and 2 get 255.
    o.beforeImage = {{"PLTE", {10, 20, 30, 40, 50, 60, 70, 80, 90}}, {"tRNS", {7}}};
    EXPECT_EQ(decodeOk(encodePng(p, o)), (std::vector<unsigned char>{10, 20, 30, 7, 40, 50, 60, 255, 70, 80, 90, 255}));
}

// ---------------------------------------------------------------------------
// Damaged inputs, each with its number.

// A 1x1 8-bit grey image around a zlib stream (2 bytes of scanline needed).
Bytes greyPixelPng(const Bytes& zlib, std::vector<Chunk> extra = {}) {
    // The extra chunks go between the header and the image data, where the decoder meets them
    // before it has to inflate anything. The two scanline bytes are the filter type and the single
    // sample.
    std::vector<Chunk> chunks{{"IHDR", ihdr(1, 1, 8, 0, 0)}};
    chunks.insert(chunks.end(), extra.begin(), extra.end());
    chunks.push_back({"IDAT", zlib});
    chunks.push_back({"IEND", {}});
    return pngFile(chunks);
}

// Filter type 0 and sample 128, so a correct decode is the one pixel 128, 128, 128, 255.
Bytes minimalPng() { return greyPixelPng(zlibCompress({0, 128}, Deflate::Fixed)); }

// Works on a copy, so one good file can serve many cases. at() throws if the offset lies outside
// the data, so a wrong offset in a case cannot write past the end.
Bytes withByte(Bytes b, std::size_t at, std::uint8_t value) {
    b.at(at) = value;
    return b;
}
// n must not exceed the size of b, since the end iterator is computed without a check.
Bytes firstBytes(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + std::ptrdiff_t(n)); }
Bytes withIhdr(std::uint32_t w, std::uint32_t h, unsigned depth, unsigned type, unsigned interlace) {
    // There is no IDAT, so a header that passes every check still fails, but later, with
    // kPngZlibHeaderCut. The case for the largest sizes uses this: 2^24 by 2^4 is exactly 2^28
    // pixels and is still accepted by the header check.
    return pngFile({{"IHDR", ihdr(w, h, depth, type, interlace)}, {"IEND", {}}});
}

// A zlib header with these method and flag bits and correct check bits.
Bytes zlibHeader(std::uint8_t cmf, std::uint8_t flags) {
    // The two bytes read as one big-endian number must be divisible by 31. For 0x78 and 0 the
    // number is 30720, remainder 30, so 1 is added. For 0x78 and 0x20 it is 30752, remainder 0,
    // and the outer remainder turns the 31 into 0.
    return {cmf, std::uint8_t(flags + (31 - (cmf * 256 + flags) % 31) % 31)};
}
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// zlib header and deflate bits written by hand.
Bytes zlibBits(const std::function<void(BitWriter&)>& write) {
    // No Adler-32 follows the written bits. Cases that should fail on a bad value append spare
    // zero bits, so that the decoder meets the bad value before it runs out of input.
    BitWriter w;
    write(w);
    Bytes z{0x78, 0x01};
    z.insert(z.end(), w.bytes.begin(), w.bytes.end());
    return z;
}

// A dynamic block header whose code-length code gives every one of the 19
// symbols a code (lengths 4 and 5), followed by the given code-length symbols.
struct ClSymbol { unsigned symbol, extra; };
// The caller writes the three block-header bits first; bits(5, 3) means final block, type 2. The
// symbols must supply hlit + hdist lengths for a valid header, and the error cases deliberately
// give too few, too many or unusable ones.
void dynamicHeader(BitWriter& w, unsigned hlit, unsigned hdist, const std::vector<ClSymbol>& symbols) {
    static const unsigned kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::vector<std::uint8_t> lengths(19);
    // Thirteen codes of 4 bits and six of 5 fill the code space exactly: 13/16 + 6/32 = 1. The
    // code-length code is therefore valid, and any error comes from the symbols that follow.
    for (unsigned s = 0; s < 19; ++s) lengths[s] = s < 13 ? 4 : 5;
    const std::vector<std::uint32_t> codes = canonicalCodes(lengths);
    // The counts are stored less their minimum: 257 literal lengths as 0, 1 distance length as 0,
    // and 19 code-length lengths as 15.
    w.bits(hlit - 257, 5);
    w.bits(hdist - 1, 5);
    w.bits(19 - 4, 4);
    // Lengths are sent in deflate's fixed order, not by symbol number. The codes themselves were
    // computed by symbol number above.
    for (unsigned i = 0; i < 19; ++i) w.bits(lengths[kOrder[i]], 3);
    for (const ClSymbol& s : symbols) {
        w.code(codes[s.symbol], lengths[s.symbol]);
        // The extra value is what is left after the symbol's smallest count: 3 for symbols 16 and
        // 17, 11 for symbol 18. An extra of 0 on symbol 16 thus repeats three times.
        if (s.symbol == 16) w.bits(s.extra, 2);
        if (s.symbol == 17) w.bits(s.extra, 3);
        if (s.symbol == 18) w.bits(s.extra, 7);
    }
}

void fixedHeader(BitWriter& w) {
    // One bit marks the final block, two more select type 1, the fixed codes.
    w.bits(1, 1);
    w.bits(1, 2);
}

// Writes filler literals until the stream's last byte leaves fewer than
// maxPadding bits after what end() writes, so the input really ends there.
Bytes endingInside(const std::function<void(BitWriter&)>& start, const std::function<void(BitWriter&)>& end,
                   unsigned maxPadding, const std::function<void(BitWriter&)>& filler) {
    // Each filler shifts the end by its length modulo 8. Fillers of 5 or 9 bits reach all eight
    // alignments within eight steps, so 16 attempts are enough for the callers here.
    for (unsigned fillers = 0; fillers < 16; ++fillers) {
        BitWriter w;
        start(w);
        for (unsigned k = 0; k < fillers; ++k) filler(w);
        end(w);
        // Unused bits in the last byte: 19 bits written leave 5, and a multiple of 8 leaves 0. The
        // decoder could read these as data, so they must be fewer than the bits it still needs.
        const unsigned padding = unsigned((8 - w.bitCount() % 8) % 8);
        if (padding < maxPadding) {
            Bytes z{0x78, 0x01};
            z.insert(z.end(), w.bytes.begin(), w.bytes.end());
            return z;
        }
    }
    // Records a failure without stopping, and the empty result then also fails the caller's check.
    ADD_FAILURE() << "no filler count ends the stream as wanted";
    return {};
}

std::vector<ClSymbol> zeros(unsigned n) {
    std::vector<ClSymbol> s;
    // Symbol 18 covers 11 to 138 zeros, so long runs are cut into pieces and a rest below 11 is
    // sent one by one. zeros(255) gives runs of 138 and 117, with extras 127 and 106; zeros(140)
    // gives one run and two single zeros.
    while (n >= 11) {
        const unsigned r = std::min(n, 138u);
        s.push_back({18, r - 11});
        n -= r;
    }
    for (; n; --n) s.push_back({0, 0});
    return s;
}
// Lets a case spell out its list of code lengths as a sum, with runs from zeros() between single
// symbols.
std::vector<ClSymbol> operator+(std::vector<ClSymbol> a, const std::vector<ClSymbol>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A scanline stream made of the given filtered bytes, stored.
Bytes stored(const Bytes& scanlineBytes) { return zlibCompress(scanlineBytes, Deflate::Stored); }

// The chunks are placed exactly in the order given, so a case can leave out PLTE or put tRNS ahead
// of it. scanlineBytes must include the filter byte of each row.
Bytes palettePng(unsigned depth, std::vector<Chunk> chunks, const Bytes& scanlineBytes, unsigned width = 1, unsigned height = 1) {
    std::vector<Chunk> all{{"IHDR", ihdr(width, height, depth, 3, 0)}};
    all.insert(all.end(), chunks.begin(), chunks.end());
    all.push_back({"IDAT", stored(scanlineBytes)});
    all.push_back({"IEND", {}});
    return pngFile(all);
}

int decodeError(const Bytes& input) {
    std::vector<unsigned char> out;
    unsigned w = 0, h = 0;
    return Zarvex::decodePngImage(out, w, h, input.data(), input.size(), true);
}

struct Case {
    const char* what;
    Bytes input;
    int error;
};

TEST(Png, ReportsEachDamageWithItsNumber) {
    // Offsets used by the cases: the signature is 0 to 7, the IHDR type starts at 12, depth is 24,
    // colour type 25, compression 26, filter 27, interlace 28, the CRC 29 to 32, and the IDAT
    // length 33 to 36. Setting byte 33 to 0x80 thus makes the length at least 2^31.
    const Bytes ok = minimalPng();
    // An IEND chunk is 12 bytes: length, type and CRC, with no data.
    const Bytes noIend = firstBytes(ok, ok.size() - 12);
    // An expected 0 marks input that must be accepted, often beside a near miss. Adam7 at 3x3
    // needs 15 bytes: 9 samples plus 6 filter bytes over five non-empty passes, so 14 is short. In
    // the last case row 0 has a bad index and row 1 a bad filter; the filter error is expected, so
    // all rows are unfiltered before any index is looked up.
    const std::vector<Case> cases = {
        {"empty input", {}, kPngNoInput},
        {"header only", firstBytes(ok, 28), kPngTooShort},
        {"bad signature", withByte(ok, 1, 'Q'), kPngBadSignature},
        {"first chunk not IHDR", withByte(ok, 12, 'J'), kPngNoHeader},
        {"compression method 1", withByte(ok, 26, 1), kPngBadCompressionMethod},
        {"filter method 1", withByte(ok, 27, 1), kPngBadFilterMethod},
        {"interlace method 2", withByte(ok, 28, 2), kPngBadInterlaceMethod},
        {"grey at depth 3", withIhdr(1, 1, 3, 0, 0), kPngBadBitDepth},
        {"RGB at depth 4", withIhdr(1, 1, 4, 2, 0), kPngBadBitDepth},
        {"palette at depth 16", withIhdr(1, 1, 16, 3, 0), kPngBadBitDepth},
        {"grey-alpha at depth 1", withIhdr(1, 1, 1, 4, 0), kPngBadBitDepth},
        {"RGBA at depth 2", withIhdr(1, 1, 2, 6, 0), kPngBadBitDepth},
        {"colour type 1", withIhdr(1, 1, 8, 1, 0), kPngBadColourType},
        {"colour type 5", withIhdr(1, 1, 8, 5, 0), kPngBadColourType},
        {"colour type 7", withIhdr(1, 1, 8, 7, 0), kPngBadColourType},
        {"width 0", withIhdr(0, 1, 8, 0, 0), kPngZeroSize},
        {"height 0", withIhdr(1, 0, 8, 0, 0), kPngZeroSize},
        {"width above 2^24", withIhdr((1u << 24) + 1, 1, 8, 0, 0), kPngTooLarge},
        {"height above 2^24", withIhdr(1, (1u << 24) + 1, 8, 0, 0), kPngTooLarge},
        {"more than 2^28 pixels", withIhdr(1u << 15, (1u << 13) + 1, 8, 0, 0), kPngTooLarge},
        {"largest sizes pass the header", withIhdr(1u << 24, 1u << 4, 1, 0, 0), kPngZlibHeaderCut},
        {"no IEND", noIend, kPngChunkHeaderCut},
        {"8 bytes at a chunk start", firstBytes(ok, ok.size() - 4), kPngChunkHeaderCut},
        {"chunk length 2^31", withByte(ok, 33, 0x80), kPngChunkTooLong},
        {"chunk past the input", withByte(ok, 35, 0x7F), kPngChunkCut},
        {"palette of 257 entries", palettePng(8, {{"PLTE", Bytes(771, 9)}}, {0, 0}), kPngPaletteTooLong},
        {"tRNS longer than the palette", palettePng(8, {{"PLTE", Bytes(6, 9)}, {"tRNS", {1, 2, 3}}}, {0, 0}), kPngTransparencyTooLong},
        {"tRNS before any palette", palettePng(8, {{"tRNS", {1}}, {"PLTE", Bytes(6, 9)}}, {0, 0}), kPngTransparencyTooLong},
        {"grey tRNS of 4 bytes", greyPixelPng(stored({0, 0}), {{"tRNS", {0, 0, 0, 0}}}), kPngBadGreyKey},
        {"RGB tRNS of 2 bytes",
         pngFile({{"IHDR", ihdr(1, 1, 8, 2, 0)}, {"tRNS", {0, 0}}, {"IDAT", stored({0, 1, 2, 3})}, {"IEND", {}}}), kPngBadColourKey},
        {"tRNS in RGBA",
         pngFile({{"IHDR", ihdr(1, 1, 8, 6, 0)}, {"tRNS", {0, 0}}, {"IDAT", stored({0, 1, 2, 3, 4})}, {"IEND", {}}}), kPngUnexpectedTransparency},
        {"tRNS in grey-alpha",
         pngFile({{"IHDR", ihdr(1, 1, 8, 4, 0)}, {"tRNS", {0, 0}}, {"IDAT", stored({0, 1, 2})}, {"IEND", {}}}), kPngUnexpectedTransparency},
        {"unknown critical chunk", greyPixelPng(stored({0, 0}), {{"ABCD", {1, 2}}}), kPngUnknownCriticalChunk},
        {"a second IHDR", greyPixelPng(stored({0, 0}), {{"IHDR", ihdr(1, 1, 8, 0, 0)}}), kPngUnknownCriticalChunk},
        {"unknown ancillary chunk skipped", greyPixelPng(stored({0, 0}), {{"abCD", {1, 2}}}), 0},
        // zlib
        {"no IDAT", pngFile({{"IHDR", ihdr(1, 1, 8, 0, 0)}, {"IEND", {}}}), kPngZlibHeaderCut},
        {"one byte of zlib", greyPixelPng({0x78}), kPngZlibHeaderCut},
        {"zlib check bits", greyPixelPng({0x78, 0x02}), kPngZlibCheck},
        {"zlib method 7", greyPixelPng(zlibHeader(0x77, 0)), kPngZlibMethod},
        {"zlib window 8", greyPixelPng(zlibHeader(0x88, 0)), kPngZlibMethod},
        {"zlib preset dictionary", greyPixelPng(zlibHeader(0x78, 0x20)), kPngZlibDictionary},
        {"zlib window 7 accepted", greyPixelPng(zlibHeader(0x78, 0) + Bytes{0x01, 0x02, 0x00, 0xFD, 0xFF, 0, 0}), 0},
        {"block type 3", greyPixelPng(zlibBits([](BitWriter& w) { w.bits(1, 1); w.bits(3, 2); })), kPngBadBlockType},
        {"no block header", greyPixelPng({0x78, 0x01}), kPngBlockHeaderCut},
        {"no final block", greyPixelPng(zlibBits([](BitWriter& w) {
             // A stored block that is not final. It delivers both scanline bytes in full, yet the
             // stream is still an error because another block header has to follow.
             w.bits(0, 3);
             w.alignToByte();
             w.bits(2, 16);
             // The one's complement of the length 2, as a stored block requires.
             w.bits(0xFFFD, 16);
             w.bits(0, 16);
         })), kPngBlockHeaderCut},
        {"stored LEN and NLEN cut", greyPixelPng(zlibBits([](BitWriter& w) { w.bits(1, 3); w.alignToByte(); w.bits(2, 16); w.bits(0xFD, 8); })), kPngBlockHeaderCut},
        {"stored NLEN wrong", greyPixelPng(zlibBits([](BitWriter& w) { w.bits(1, 3); w.alignToByte(); w.bits(2, 16); w.bits(0xFFFC, 16); w.bits(0, 16); })), kPngStoredLengthMismatch},
        {"stored data cut", greyPixelPng(zlibBits([](BitWriter& w) { w.bits(1, 3); w.alignToByte(); w.bits(3, 16); w.bits(0xFFFC, 16); w.bits(0, 16); })), kPngStoredDataCut},
        {"dynamic header cut", greyPixelPng(zlibBits([](BitWriter& w) { w.bits(1, 1); w.bits(2, 2); w.bits(0, 13); })), kPngDynamicHeaderCut},
        {"dynamic code-length lengths cut", greyPixelPng(zlibBits([](BitWriter& w) { w.bits(1, 1); w.bits(2, 2); w.bits(0, 10); w.bits(15, 4); w.bits(0, 7); })), kPngCodeLengthLengthsCut},
        {"code-length code oversubscribed", greyPixelPng(zlibBits([](BitWriter& w) {
             w.bits(1, 1); w.bits(2, 2); w.bits(0, 10); w.bits(0, 4);
             // Only four lengths are sent, for symbols 16, 17, 18 and 0. Three codes of 1 bit need
             // 3/2 of the code space. The trailing zeros keep the input from ending first.
             w.bits(1, 3); w.bits(1, 3); w.bits(1, 3); w.bits(0, 3); w.bits(0, 32);
         })), kPngOversubscribedCode},
        {"code outside an incomplete code-length code", greyPixelPng(zlibBits([](BitWriter& w) {
             // Only symbols 0 and 8 have codes (00, 01); 11 leads nowhere.
             w.bits(1, 1); w.bits(2, 2); w.bits(0, 10); w.bits(1, 4);
             // The five lengths belong to symbols 16, 17, 18, 0 and 8. Two codes of 2 bits use
             // half the code space, which leaves 10 and 11 without a symbol.
             w.bits(0, 3); w.bits(0, 3); w.bits(0, 3); w.bits(2, 3); w.bits(2, 3);
             w.code(3, 2); w.bits(0, 16);
         })), kPngInvalidCode},
        {"code-length code exhausted", greyPixelPng(zlibBits([](BitWriter& w) {
             w.bits(1, 1); w.bits(2, 2); w.bits(0, 10); w.bits(1, 4);
             w.bits(0, 3); w.bits(0, 3); w.bits(0, 3); w.bits(2, 3); w.bits(2, 3);
             // The header fills exactly 32 bits and these codes add 6, so the last byte has room
             // for only one more code. The block needs 257 + 1 = 258 lengths.
             w.code(1, 2); w.code(1, 2); w.code(0, 2);  // then the input ends
         })), kPngCodeCut},
        {"repeat 16 first", greyPixelPng(zlibBits([](BitWriter& w) { w.bits(5, 3); dynamicHeader(w, 257, 1, {{16, 0}}); w.bits(0, 16); })), kPngRepeatFirst},
        {"repeat 16 past the end", greyPixelPng(zlibBits([](BitWriter& w) {
             // One length plus 255 zeros makes 256 of the 258 expected. The shortest repeat adds 3
             // and reaches 259.
             w.bits(5, 3); dynamicHeader(w, 257, 1, std::vector<ClSymbol>{{8, 0}} + zeros(255) + std::vector<ClSymbol>{{16, 0}}); w.bits(0, 16);
         })), kPngRepeatPastEnd},
        {"repeat 17 past the end", greyPixelPng(zlibBits([](BitWriter& w) {
             // The same position as above, 256 of 258, but with a run of at least 3 zeros, which
             // has its own error number.
             w.bits(5, 3); dynamicHeader(w, 257, 1, std::vector<ClSymbol>{{8, 0}} + zeros(255) + std::vector<ClSymbol>{{17, 0}}); w.bits(0, 16);
         })), kPngZeroRunPastEnd},
        {"repeat 18 past the end", greyPixelPng(zlibBits([](BitWriter& w) {
             // 1 + 240 = 241 lengths, and an extra of 10 means 21 more zeros: 262, past the 258
             // expected.
             w.bits(5, 3); dynamicHeader(w, 257, 1, std::vector<ClSymbol>{{8, 0}} + zeros(240) + std::vector<ClSymbol>{{18, 10}}); w.bits(0, 16);
         })), kPngLongZeroRunPastEnd},
        {"no end-of-block code", greyPixelPng(zlibBits([](BitWriter& w) {
             // All 258 lengths are zero, so symbol 256 has no code and the block could never end.
             w.bits(5, 3); dynamicHeader(w, 257, 1, zeros(258)); w.bits(0, 16);
         })), kPngNoEndCode},
        {"literal lengths oversubscribed", greyPixelPng(zlibBits([](BitWriter& w) {
             // Literals 0, 1 and 2 and symbol 256 each get a 1-bit code, twice what fits. The last
             // {1, 0} is the distance length, since 3 + 253 + 1 already makes 257.
             w.bits(5, 3); dynamicHeader(w, 257, 1, std::vector<ClSymbol>{{1, 0}, {1, 0}, {1, 0}} + zeros(253) + std::vector<ClSymbol>{{1, 0}, {1, 0}}); w.bits(0, 16);
         })), kPngOversubscribedCode},
        {"distance lengths oversubscribed", greyPixelPng(zlibBits([](BitWriter& w) {
             // The literal code is complete with two 1-bit codes, for symbols 0 and 256. The
             // remaining three 1-bit lengths are distances and need 3/2 of the space, so the error
             // comes from the distance code.
             w.bits(5, 3); dynamicHeader(w, 257, 3, std::vector<ClSymbol>{{1, 0}} + zeros(255) + std::vector<ClSymbol>{{1, 0}, {1, 0}, {1, 0}, {1, 0}}); w.bits(0, 16);
         })), kPngOversubscribedCode},
        {"literal code cut", greyPixelPng(zlibBits([](BitWriter& w) { fixedHeader(w); w.code(0x3, 4); })), kPngCodeCut},
        {"distance 30", greyPixelPng(zlibBits([](BitWriter& w) { fixedHeader(w); writeFixedSymbol(w, 'a'); writeFixedSymbol(w, 257); writeFixedDistance(w, 30); w.bits(0, 16); })), kPngBadDistanceSymbol},
        {"distance 31", greyPixelPng(zlibBits([](BitWriter& w) { fixedHeader(w); writeFixedSymbol(w, 'a'); writeFixedSymbol(w, 257); writeFixedDistance(w, 31); w.bits(0, 16); })), kPngBadDistanceSymbol},
        {"distance extra bits cut", greyPixelPng(zlibBits([](BitWriter& w) { fixedHeader(w); writeFixedSymbol(w, 'a'); writeFixedSymbol(w, 257); writeFixedDistance(w, 29); })), kPngExtraBitsCut},
        {"back-reference before the start", greyPixelPng(zlibBits([](BitWriter& w) { fixedHeader(w); writeFixedSymbol(w, 257); writeFixedDistance(w, 0); w.bits(0, 16); })), kPngDistanceTooFar},
        {"back-reference too far", greyPixelPng(zlibBits([](BitWriter& w) { fixedHeader(w); writeFixedSymbol(w, 'a'); writeFixedSymbol(w, 'b'); writeFixedSymbol(w, 257); writeFixedDistance(w, 2); w.bits(0, 16); })), kPngDistanceTooFar},
        {"length symbol 286", greyPixelPng(zlibBits([](BitWriter& w) { fixedHeader(w); writeFixedSymbol(w, 'a'); writeFixedSymbol(w, 286); w.bits(0, 16); })), kPngBadLiteralSymbol},
        {"length symbol 287", greyPixelPng(zlibBits([](BitWriter& w) { fixedHeader(w); writeFixedSymbol(w, 287); w.bits(0, 16); })), kPngBadLiteralSymbol},
        // Scanlines
        {"scanline data short", greyPixelPng(stored({0})), kPngDataShort},
        {"Adam7 passes short", pngFile({{"IHDR", ihdr(3, 3, 8, 0, 1)}, {"IDAT", stored(Bytes(14, 0))}, {"IEND", {}}}), kPngDataShort},
        {"Adam7 passes complete", pngFile({{"IHDR", ihdr(3, 3, 8, 0, 1)}, {"IDAT", stored(Bytes(15, 0))}, {"IEND", {}}}), 0},
        {"filter type 5", greyPixelPng(stored({5, 0})), kPngBadFilterType},
        {"palette index past the end", palettePng(8, {{"PLTE", Bytes(6, 9)}}, {0, 2}), kPngPaletteIndexTooLarge},
        {"palette index without a palette", palettePng(8, {}, {0, 0}), kPngPaletteIndexTooLarge},
        {"low-bit palette index past the end", palettePng(2, {{"PLTE", Bytes(3, 9)}}, {0, 0x40}), kPngLowBitPaletteIndexTooLarge},
        {"bad filter in a later row wins", palettePng(8, {{"PLTE", Bytes(6, 9)}}, {0, 2, 7, 0}, 1, 2), kPngBadFilterType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A mismatch is recorded and the loop goes on, so one run lists every wrong number.
        EXPECT_EQ(decodeError(c.input), c.error);
    }
    std::vector<unsigned char> out;
    unsigned w = 0, h = 0;
    // A null pointer with a nonzero size cannot be expressed as Bytes, so it is checked apart from
    // the table.
    EXPECT_EQ(Zarvex::decodePngImage(out, w, h, nullptr, 100, true), kPngNoInput);
}

// Input ending inside the extra bits of a repeat code or a length: filler codes
// move the last code so that the final byte's padding cannot supply the bits.
TEST(Png, ReportsExtraBitsBeyondTheInput) {
    std::vector<std::uint8_t> lengths(19);
    // These must be the same lengths that dynamicHeader() declares; otherwise the codes written
    // below would decode as other symbols.
    for (unsigned s = 0; s < 19; ++s) lengths[s] = s < 13 ? 4 : 5;
    const std::vector<std::uint32_t> codes = canonicalCodes(lengths);
    // The filler is symbol 13, a plain code length, so the decoder reads ordinary lengths until it
    // meets symbol 18 and finds at most 6 of its 7 extra bits. Even 15 fillers stay far below the
    // 258 lengths expected, so no other error comes first.
    const Bytes repeatCut = endingInside(
        [](BitWriter& w) { w.bits(5, 3); dynamicHeader(w, 257, 1, {{8, 0}}); },
        [&](BitWriter& w) { w.code(codes[18], lengths[18]); },  // 7 extra bits
        7, [&](BitWriter& w) { w.code(codes[13], lengths[13]); });  // 5 bits each
    EXPECT_EQ(decodeError(greyPixelPng(repeatCut)), kPngRepeatCut);

    // Literal 200 lies in the range of 9-bit fixed codes, so each filler moves the end by one bit.
    // Length symbol 284 then finds at most 4 of its 5 extra bits.
    const Bytes lengthCut = endingInside(
        [](BitWriter& w) { fixedHeader(w); },
        [](BitWriter& w) { writeFixedSymbol(w, 284); },  // 5 extra bits
        5, [](BitWriter& w) { writeFixedSymbol(w, 200); });  // 9 bits each
    EXPECT_EQ(decodeError(greyPixelPng(lengthCut)), kPngExtraBitsCut);
}

TEST(Png, IgnoresChecksums) {
    Bytes png = minimalPng();
    png[29] ^= 0xFF;                  // the IHDR CRC
    // IEND takes the last 12 bytes, so this is the end of the IDAT chunk. Its CRC is the 4 bytes
    // before this point and the Adler-32 the 4 before those.
    const std::size_t idatEnd = png.size() - 12;
    png[idatEnd - 5] ^= 0xFF;         // the Adler-32
    png[idatEnd - 1] ^= 0xFF;         // the IDAT CRC
    EXPECT_EQ(decodeOk(png), (std::vector<unsigned char>{128, 128, 128, 255}));
}

TEST(Png, IgnoresWhatFollowsIend) {
    Bytes png = minimalPng();
    // The tail includes a chunk type name, which must not be taken for more image data once IEND
    // has been read.
    png.insert(png.end(), {1, 2, 3, 'I', 'D', 'A', 'T', 9, 9});
    EXPECT_EQ(decodeOk(png), (std::vector<unsigned char>{128, 128, 128, 255}));
}

// ---------------------------------------------------------------------------
// Every damaged byte and every truncation returns (the sanitizers catch reads
// outside the input or the output).

TEST(Png, SurvivesEveryDamagedByteAndEveryTruncation) {
    // Small pictures keep the work bearable, since each byte of each file is tried with 256
    // values. Together they cover the three deflate block types, interlacing, a palette with tRNS
    // and a colour key.
    const ImageCase samples[] = {
        {"palette Adam7", 3, 2, 5, 4, 1, Deflate::Dynamic, -1, 3, 2},
        {"RGBA fixed", 6, 8, 3, 3, 0, Deflate::Fixed, -1, 0, -1},
        {"RGB 16 key stored", 2, 16, 2, 2, 0, Deflate::Stored, -1, 0, 1},
    };
    unsigned successes = 0;
    for (const ImageCase& c : samples) {
        SCOPED_TRACE(c.what);
        const Bytes png = build(c, 7).png;
        // Reused for every decode on purpose: after a success it holds pixels, so the check for
        // emptiness after an error also proves that the decoder clears old output.
        std::vector<unsigned char> out;
        unsigned w, h;
        for (std::size_t at = 0; at < png.size(); ++at) {
            // A fresh copy for each position, so exactly one byte can differ from the good file.
            // One of the 256 values is the original byte, which leaves the file intact.
            Bytes damaged = png;
            for (unsigned v = 0; v < 256; ++v) {
                damaged[at] = std::uint8_t(v);
                // Exactly sized copies, so that a read past the end is caught.
                const std::unique_ptr<unsigned char[]> copy(new unsigned char[damaged.size()]);
                std::copy(damaged.begin(), damaged.end(), copy.get());
                const int e = Zarvex::decodePngImage(out, w, h, copy.get(), damaged.size(), true);
                if (e == 0) {
                    ++successes;
                    // The size is checked against the w and h just returned, not against the case,
                    // because damage in the header can give a valid picture of another size. The
                    // cast makes the product be computed in size_t.
                    ASSERT_EQ(out.size(), std::size_t(w) * h * 4);
                } else {
                    ASSERT_TRUE(out.empty());
                }
            }
        }
        // Without the last 4 bytes IEND has no room; with 1 to 3 fewer its CRC is merely short.
        for (std::size_t n = 0; n < png.size(); ++n) {
            const std::unique_ptr<unsigned char[]> copy(new unsigned char[n + 1]);
            std::copy(png.begin(), png.begin() + std::ptrdiff_t(n), copy.get());
            const int e = Zarvex::decodePngImage(out, w, h, copy.get(), n, true);
            // Written as a sum because png.size() - 4 in unsigned arithmetic would wrap for a very
            // short file.
            if (n + 4 <= png.size()) {
                EXPECT_NE(e, 0) << n;
            }
        }
    }
    // Guards against a decoder that rejects everything, which would pass all the checks on failed
    // decodes.
    EXPECT_GT(successes, 0u);
}

// ---------------------------------------------------------------------------
// Image

TEST(Image, ThrowsForWhatItCannotDecode) {
    // Shorter than the 8-byte signature, though the bytes present are right.
    const unsigned char three[] = {0x89, 'P', 'N'};
    EXPECT_THROW(Zarvex::Image(three, 3), Zarvex::Image::Exception);
    const std::string text = "GIF89a, or anything else that is not a PNG file at all";
    EXPECT_THROW(Zarvex::Image(text.data(), unsigned(text.size())), Zarvex::Image::Exception);
    // Byte 25 is the colour type, and 9 is not a valid one. The signature and chunk structure stay
    // intact, so this exception comes from the decoder's header check.
    const Bytes damaged = withByte(minimalPng(), 25, 9);
    EXPECT_THROW(Zarvex::Image(damaged.data(), unsigned(damaged.size())), Zarvex::Image::Exception);
    const Bytes signatureOnly = firstBytes(minimalPng(), 8);
    EXPECT_THROW(Zarvex::Image(signatureOnly.data(), unsigned(signatureOnly.size())), Zarvex::Image::Exception);
    EXPECT_THROW(Zarvex::Image(nullptr, 100), Zarvex::Image::Exception);
}

TEST(Image, PacksEachPixelAsAlphaRedGreenBlue) {
    Picture p;
    p.width = 2;
    p.height = 2;
    p.depth = 8;
    p.colourType = 6;
    // All samples differ, so a swapped channel or pixel cannot go unnoticed. The first pixel 11,
    // 22, 33, 44 in RGBA order must become 0x44112233.
    p.samples = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00};
    const Bytes png = encodePng(p, {});
    const Zarvex::Image image(png.data(), unsigned(png.size()));
    ASSERT_EQ(image.width, 2u);
    ASSERT_EQ(image.height, 2u);
    EXPECT_EQ(image.pixels[0], 0x44112233u);
    EXPECT_EQ(image.pixels[1], 0x88556677u);
    EXPECT_EQ(image.pixels[2], 0xCC99AABBu);
    EXPECT_EQ(image.pixels[3], 0x00DDEEFFu);
    // Reading through unsigned char is allowed for any object. It checks the byte order in memory,
    // which depends on the machine, whereas the word values above do not.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(image.pixels);
    EXPECT_EQ(bytes[0], 0x33);  // B, G, R, A in memory on a little-endian machine
    EXPECT_EQ(bytes[3], 0x44);
}

TEST(Image, LoadsNothingForANullOrUnknownName) {
    // A missing picture is reported by a null pointer, not by the exception the constructor
    // throws, so callers must test the result.
    EXPECT_EQ(Zarvex::Image::loadImageResource(nullptr), nullptr);
    EXPECT_EQ(Zarvex::Image::loadImageResource("NoSuchPicture"), nullptr);
}

// Each embedded picture: 8-bit RGBA, not interlaced, ancillary chunks and
// several IDAT chunks, decoding to its size.
void checkEmbeddedPicture(const char* name, unsigned width, unsigned height) {
    SCOPED_TRACE(name);
    Platform::Resource resource;
    ASSERT_TRUE(Platform::findResource("PNG", name, resource));
    const unsigned char* d = resource.data;
    // 8 signature bytes and a 25-byte IHDR chunk make 33, so the header reads below stay inside
    // the data and offset 33 is the first chunk after it.
    ASSERT_GT(resource.size, 33u);
    EXPECT_EQ(d[24], 8);
    EXPECT_EQ(d[25], 6);
    EXPECT_EQ(d[28], 0);
    unsigned idat = 0, ancillary = 0;
    // Each chunk takes 12 bytes beyond its data, so the condition ensures that length and type can
    // be read. The walk ends once fewer than 12 bytes remain.
    for (std::size_t pos = 33; pos + 12 <= resource.size;) {
        // The length is big-endian. Each shifted byte is widened first, since a high byte shifted
        // by 24 as an int could overflow.
        const std::size_t length = std::size_t(d[pos]) << 24 | std::size_t(d[pos + 1]) << 16 | std::size_t(d[pos + 2]) << 8 | d[pos + 3];
        if (std::equal(d + pos + 4, d + pos + 8, "IDAT")) ++idat;
        // Bit 32 is the lower-case bit of an ASCII letter. In the first letter of a chunk type it
        // marks the chunk as ancillary.
        if (d[pos + 4] & 32) ++ancillary;
        pos += 12 + length;
    }
    // More than one IDAT means the decoder has to join the pieces into one stream, so these
    // pictures test that with real data.
    EXPECT_GT(idat, 1u);
    EXPECT_GT(ancillary, 0u);

    std::vector<unsigned char> rgba;
    unsigned w = 0, h = 0;
    ASSERT_EQ(Zarvex::decodePngImage(rgba, w, h, d, resource.size, true), 0);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    // The caller owns the returned image, and the smart pointer frees it even when an assertion
    // leaves the function early.
    const std::unique_ptr<Zarvex::Image> image(Zarvex::Image::loadImageResource(name));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, width);
    ASSERT_EQ(image->height, height);
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
        // Moves alpha from the last byte to the top of the word, matching the packing tested
        // above. The widening casts keep an alpha of 128 or more from overflowing a signed int
        // when shifted.
        const std::uint32_t want = std::uint32_t(rgba[4 * i + 3]) << 24 | std::uint32_t(rgba[4 * i]) << 16 |
                                   std::uint32_t(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
        ASSERT_EQ(image->pixels[i], want) << i;
    }
}

TEST(Image, DecodesTheEmbeddedPictures) {
    // Hides the Case of the error table inside this test; the two are unrelated.
    struct Case {
        const char* name;
        // The expected sizes scale with the name's suffix: 560 by 110 becomes 840 by 165 at 150
        // and 1120 by 220 at 200.
        unsigned width, height;
    };
    // Each editor size has its own pair, drawn at that size.
    const Case cases[] = {
        {"Texture", 560, 110},          {"commonTextures", 600, 480},
        {"Texture_150", 840, 165},      {"commonTextures_150", 900, 720},
        {"Texture_200", 1120, 220},     {"commonTextures_200", 1200, 960},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed assertion returns only from the helper, so the remaining pictures are still
        // checked.
        checkEmbeddedPicture(c.name, c.width, c.height);
    }
}

}  // namespace

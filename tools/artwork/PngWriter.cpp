#include "PngWriter.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace Artwork {
namespace {

constexpr std::size_t kIdatChunkBytes = 8192;

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v >> 24));
    out.push_back(std::uint8_t(v >> 16));
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

void putChunk(std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data, std::size_t size) {
    putU32(out, std::uint32_t(size));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    // The CRC covers the type and the data.
    const uLong crc = crc32(0L, out.data() + typeAt, uInt(4 + size));
    putU32(out, std::uint32_t(crc));
}

void putChunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data) {
    putChunk(out, type, data.data(), data.size());
}

std::vector<std::uint8_t> deflateBytes(const std::vector<std::uint8_t>& raw) {
    z_stream z{};
    // Level 9, 32 KiB window, default memory and strategy: fixed, so that the
    // bytes depend only on the input and the zlib release.
    if (deflateInit2(&z, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::vector<std::uint8_t> out(deflateBound(&z, uLong(raw.size())));
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = uInt(raw.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int result = deflate(&z, Z_FINISH);
    const std::size_t produced = z.total_out;
    deflateEnd(&z);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
    out.resize(produced);
    return out;
}

std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return std::uint8_t(a);
    if (pb <= pc) return std::uint8_t(b);
    return std::uint8_t(c);
}

// Filters every row with each of the five filters and keeps the one whose
// bytes, read as signed, have the smallest sum of magnitudes; ties go to the
// lower filter number.
std::vector<std::uint8_t> filterRows(const Picture& picture) {
    const std::size_t rowBytes = std::size_t(picture.width) * 4;
    const std::vector<std::uint8_t> zeros(rowBytes, 0);
    std::vector<std::uint8_t> out;
    out.reserve((rowBytes + 1) * picture.height);
    std::vector<std::uint8_t> candidate[5];
    for (auto& c : candidate) c.resize(rowBytes);
    for (unsigned y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = picture.rgba.data() + y * rowBytes;
        const std::uint8_t* up = y ? row - rowBytes : zeros.data();
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const int a = i >= 4 ? row[i - 4] : 0;
            const int b = up[i];
            const int c = i >= 4 ? up[i - 4] : 0;
            candidate[0][i] = row[i];
            candidate[1][i] = std::uint8_t(row[i] - a);
            candidate[2][i] = std::uint8_t(row[i] - b);
            candidate[3][i] = std::uint8_t(row[i] - ((a + b) >> 1));
            candidate[4][i] = std::uint8_t(row[i] - paeth(a, b, c));
        }
        int best = 0;
        unsigned long bestSum = ~0ul;
        for (int f = 0; f < 5; ++f) {
            unsigned long sum = 0;
            for (std::uint8_t v : candidate[f]) sum += v < 128 ? v : 256 - v;
            if (sum < bestSum) {
                bestSum = sum;
                best = f;
            }
        }
        out.push_back(std::uint8_t(best));
        out.insert(out.end(), candidate[best].begin(), candidate[best].end());
    }
    return out;
}

// A minimal display profile: the 128-byte header, a tag table and one
// media white point tag. Decoders of the plug-in skip it; viewers that read
// it find an sRGB-like monitor profile with a D50 connection space.
std::vector<std::uint8_t> iccProfile() {
    std::vector<std::uint8_t> p;
    const std::uint32_t size = 128 + 4 + 12 + 20;
    putU32(p, size);
    p.insert(p.end(), {'n', 'k', 'f', 't'});   // preferred CMM
    putU32(p, 0x02100000);                   // version 2.1
    p.insert(p.end(), {'m', 'n', 't', 'r'});   // display device
    p.insert(p.end(), {'R', 'G', 'B', ' '});
    p.insert(p.end(), {'X', 'Y', 'Z', ' '});
    const std::uint16_t date[6] = {2024, 1, 1, 0, 0, 0};  // fixed: no clock
    for (std::uint16_t d : date) {
        p.push_back(std::uint8_t(d >> 8));
        p.push_back(std::uint8_t(d));
    }
    p.insert(p.end(), {'a', 'c', 's', 'p'});
    p.insert(p.end(), {'A', 'P', 'P', 'L'});   // primary platform
    putU32(p, 0);                            // flags
    p.insert(p.end(), {'n', 'k', 'f', 't'});   // device manufacturer
    putU32(p, 0);                            // device model
    putU32(p, 0);                            // attributes
    putU32(p, 0);
    putU32(p, 0);                            // perceptual intent
    putU32(p, 0x0000F6D6);                   // D50 illuminant, s15.16
    putU32(p, 0x00010000);
    putU32(p, 0x0000D32D);
    p.insert(p.end(), {'n', 'k', 'f', 't'});   // creator
    p.resize(128, 0);                        // profile ID and reserved bytes
    putU32(p, 1);                            // tag count
    p.insert(p.end(), {'w', 't', 'p', 't'});
    putU32(p, 128 + 4 + 12);
    putU32(p, 20);
    p.insert(p.end(), {'X', 'Y', 'Z', ' '});
    putU32(p, 0);
    putU32(p, 0x0000F6D6);
    putU32(p, 0x00010000);
    putU32(p, 0x0000D32D);
    return p;
}

}  // namespace

std::vector<std::uint8_t> encodePng(const Picture& picture) {
    if (picture.rgba.size() != std::size_t(picture.width) * picture.height * 4)
        throw std::runtime_error("picture size does not match its pixels");
    std::vector<std::uint8_t> out = {137, 80, 78, 71, 13, 10, 26, 10};

    std::vector<std::uint8_t> ihdr;
    putU32(ihdr, picture.width);
    putU32(ihdr, picture.height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, adaptive filters, no interlace
    putChunk(out, "IHDR", ihdr);

    std::vector<std::uint8_t> gama;
    putU32(gama, 45455);  // 1 / 2.2
    putChunk(out, "gAMA", gama);

    std::vector<std::uint8_t> chrm;
    for (std::uint32_t v : {31270u, 32900u, 64000u, 33000u, 30000u, 60000u, 15000u, 6000u}) putU32(chrm, v);
    putChunk(out, "cHRM", chrm);

    const char profileName[] = "Norvekraft display";
    std::vector<std::uint8_t> iccp(profileName, profileName + sizeof profileName);  // with its terminator
    iccp.push_back(0);  // compression method: deflate
    const std::vector<std::uint8_t> profile = deflateBytes(iccProfile());
    iccp.insert(iccp.end(), profile.begin(), profile.end());
    putChunk(out, "iCCP", iccp);

    std::vector<std::uint8_t> phys;
    putU32(phys, 3780);  // 96 dots per inch, in dots per metre
    putU32(phys, 3780);
    phys.push_back(1);
    putChunk(out, "pHYs", phys);

    const std::vector<std::uint8_t> data = deflateBytes(filterRows(picture));
    for (std::size_t at = 0; at < data.size(); at += kIdatChunkBytes) {
        const std::size_t n = data.size() - at < kIdatChunkBytes ? data.size() - at : kIdatChunkBytes;
        putChunk(out, "IDAT", data.data() + at, n);
    }

    const char text[] = "Software\0Norvekraft artwork generator";
    putChunk(out, "tEXt", reinterpret_cast<const std::uint8_t*>(text), sizeof text - 1);
    putChunk(out, "IEND", nullptr, 0);
    return out;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

}  // namespace Artwork

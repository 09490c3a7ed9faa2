// Writes small PNG files of every colour type, bit depth, interlace method and
// deflate block type into a folder, as the fuzzer's seed corpus.
#include <cstdio>
#include <string>

#include "tests/render/PngTestEncoder.h"

using namespace PngTestEncoder;

// Writes 15 kinds times 2 interlace settings times 4 deflate modes, 120 files. The first failed
// write ends the run with 1 and leaves the earlier files in place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    struct Kind { unsigned type, depth; };
    const Kind kinds[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1}, {3, 2},
                          {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    const Deflate modes[] = {Deflate::Stored, Deflate::Fixed, Deflate::Dynamic, Deflate::Mixed};
    // The fixed start value makes every run produce the same samples.
    unsigned count = 0, state = 12345;
    for (const Kind& k : kinds) {
        for (unsigned interlace = 0; interlace < 2; ++interlace) {
            for (unsigned m = 0; m < 4; ++m) {
                Picture p;
                // Sizes cycle through widths 1 to 7 and heights 1 to 6: count 3 gives 3 by 4.
                p.width = 1 + (count * 3) % 7;
                p.height = 1 + (count * 5) % 6;
                p.depth = k.depth;
                p.colourType = k.type;
                p.interlace = interlace;
                const unsigned range = k.type == 3 ? 4u : 1u << k.depth;
                for (unsigned i = 0; i < p.width * p.height * p.channels(); ++i) {
                    state = state * 1103515245u + 12345u;
                    // Every third sample is its own index, the others the generator's upper bits,
                    // as its low bits repeat quickly.
                    p.samples.push_back(std::uint16_t((i % 3 ? state >> 16 : i) % range));
                }
                PngOptions o;
                o.deflate = modes[m];
                o.blockSize = modes[m] == Deflate::Mixed ? 7 : 0;
                o.idatPieces = 1 + count % 3;
                if (k.type == 3) {
                    o.beforeImage.push_back({"PLTE", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}});
                    // Two alphas cover palette entries 0 and 1; the PNG standard makes the rest
                    // opaque.
                    if (m % 2) o.beforeImage.push_back({"tRNS", {0, 128}});
                } else if (k.type == 0 && m % 2) {
                    // Sample 0 is always 0, from its index, so the first pixel has the transparent
                    // grey.
                    o.beforeImage.push_back({"tRNS", {0, std::uint8_t(p.samples[0])}});
                } else if (k.type == 2 && m % 2) {
                    o.beforeImage.push_back({"tRNS", {0, 1, 0, 2, 0, 3}});
                }
                // Big-endian 177 * 256 + 143 = 45455, a gamma of 0.45455.
                if (m == 3) o.beforeImage.push_back({"gAMA", {0, 0, 177, 143}});
                const Bytes png = encodePng(p, o);
                const std::string name = std::string(argv[1]) + "/seed" + std::to_string(count++) + ".png";
                std::FILE* f = std::fopen(name.c_str(), "wb");
                // fclose is checked as well, since buffered bytes may fail to reach the disk only
                // then.
                if (!f || std::fwrite(png.data(), 1, png.size(), f) != png.size() || std::fclose(f) != 0) {
                    std::fprintf(stderr, "cannot write %s\n", name.c_str());
                    return 1;
                }
            }
        }
    }
    std::printf("%u seeds\n", count);
    return 0;
}

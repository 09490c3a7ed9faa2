// compare-raw A.raw B.raw: compares two renders (little-endian doubles, as
// brisolen-testhost writes them). Prints "samples N, bit-identical M, largest
// difference D" and fails when the lengths differ or D reaches 1e-5 of full
// scale: the two C run-times may differ in the last bit of pow and friends
// during coefficient design, nothing more.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kTolerance = 1e-5;

bool readRaw(const char* path, std::vector<std::uint64_t>& words) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "compare-raw: cannot read %s\n", path);
        return false;
    }
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() % 8 != 0) {
        std::fprintf(stderr, "compare-raw: %s is %zu bytes, not a whole number of doubles\n", path, bytes.size());
        return false;
    }
    words.assign(bytes.size() / 8, 0);
    for (std::size_t i = 0; i < words.size(); ++i)
        for (int b = 0; b < 8; ++b) words[i] |= static_cast<std::uint64_t>(bytes[8 * i + b]) << (8 * b);
    return true;
}

double valueOf(std::uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: compare-raw A.raw B.raw\n");
        return 2;
    }
    std::vector<std::uint64_t> a, b;
    if (!readRaw(argv[1], a) || !readRaw(argv[2], b)) return 2;
    if (a.size() != b.size()) {
        std::printf("sizes differ: %zu and %zu samples\n", a.size(), b.size());
        return 1;
    }
    std::size_t identical = 0, worstAt = 0;
    double largest = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) {
            ++identical;
            continue;
        }
        const double d = std::fabs(valueOf(a[i]) - valueOf(b[i]));
        // Also 0.0 against -0.0, which differ in bits only.
        const double diff = std::isnan(d) ? std::numeric_limits<double>::infinity() : d;
        if (diff > largest) {
            largest = diff;
            worstAt = i;
        }
    }
    std::printf("samples %zu, bit-identical %zu, largest difference %.3g", a.size(), identical, largest);
    if (largest > 0.0) std::printf(" (frame %zu, %s)", worstAt / 2, worstAt % 2 ? "right" : "left");
    std::printf("\n");
    return largest >= kTolerance ? 1 : 0;
}

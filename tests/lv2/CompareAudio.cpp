// compare-audio A B: the sample data of two audio files, read as floats by
// libsndfile. Prints "frames N, channels C, differing D" and fails unless the
// two have the same shape and every sample is bit-identical.
#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool read(const char* path, SF_INFO& info, std::vector<float>& samples) {
    info = SF_INFO{};
    SNDFILE* f = sf_open(path, SFM_READ, &info);
    if (!f) {
        std::fprintf(stderr, "compare-audio: %s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    samples.resize(std::size_t(info.frames) * std::size_t(info.channels));
    const sf_count_t got = sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    return got == info.frames;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: compare-audio A B\n");
        return 2;
    }
    SF_INFO a, b;
    std::vector<float> x, y;
    if (!read(argv[1], a, x) || !read(argv[2], b, y)) return 1;
    if (a.frames != b.frames || a.channels != b.channels) {
        std::fprintf(stderr, "compare-audio: %lld frames x %d against %lld x %d\n", (long long)a.frames, a.channels,
                     (long long)b.frames, b.channels);
        return 1;
    }
    std::size_t differing = 0, first = x.size();
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::memcmp(&x[i], &y[i], sizeof(float)) != 0 && differing++ == 0) first = i;
    double peak = 0;
    for (float v : x) peak = v > peak ? v : (-v > peak ? -v : peak);
    std::printf("frames %lld, channels %d, differing %zu, peak %.4f\n", (long long)a.frames, a.channels, differing,
                peak);
    if (differing) std::printf("first difference at sample %zu: %.9g against %.9g\n", first, x[first], y[first]);
    return differing == 0 && peak > 0 ? 0 : 1;
}

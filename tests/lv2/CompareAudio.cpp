// compare-audio [--drop N] A B: the sample data of two audio files, read as
// floats by libsndfile. Prints "frames N, channels C, differing D" and fails
// unless the two have the same shape and every sample is bit-identical.
// --drop N: B's first N frames are left out (a render of an input that had N
// frames of silence put before it).
#include <sndfile.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool read(const char* path, SF_INFO& info, std::vector<float>& samples, sf_count_t drop = 0) {
    info = SF_INFO{};
    SNDFILE* f = sf_open(path, SFM_READ, &info);
    if (!f) {
        std::fprintf(stderr, "compare-audio: %s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    samples.resize(std::size_t(info.frames) * std::size_t(info.channels));
    const sf_count_t got = sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    if (got != info.frames) return false;
    if (drop > info.frames) {
        std::fprintf(stderr, "compare-audio: %s: %lld frames, fewer than the %lld to drop\n", path,
                     (long long)info.frames, (long long)drop);
        return false;
    }
    samples.erase(samples.begin(), samples.begin() + std::ptrdiff_t(drop) * info.channels);
    info.frames -= drop;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    sf_count_t drop = 0;
    if (argc == 5 && std::strcmp(argv[1], "--drop") == 0) {
        char* end = nullptr;
        drop = std::strtoll(argv[2], &end, 10);
        if (*end || drop < 0) {
            std::fprintf(stderr, "compare-audio: --drop takes a count of frames\n");
            return 2;
        }
        argv += 2;
        argc -= 2;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: compare-audio [--drop N] A B\n");
        return 2;
    }
    SF_INFO a, b;
    std::vector<float> x, y;
    if (!read(argv[1], a, x) || !read(argv[2], b, y, drop)) return 1;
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

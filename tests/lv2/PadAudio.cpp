// pad-audio IN OUT FRAMES: writes OUT, a 32-bit float WAV of IN's rate and
// channels holding FRAMES frames of silence and then IN's samples (read as
// floats by libsndfile, so a float input is copied exactly). Prints IN's
// frame count.
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: pad-audio IN OUT FRAMES\n");
        return 2;
    }
    char* end = nullptr;
    const long long silence = std::strtoll(argv[3], &end, 10);
    if (*end || silence < 0) {
        std::fprintf(stderr, "pad-audio: FRAMES must be a count of frames\n");
        return 2;
    }
    SF_INFO info{};
    SNDFILE* in = sf_open(argv[1], SFM_READ, &info);
    if (!in) {
        std::fprintf(stderr, "pad-audio: %s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    std::vector<float> samples(std::size_t(info.frames) * std::size_t(info.channels));
    const sf_count_t got = sf_readf_float(in, samples.data(), info.frames);
    sf_close(in);
    if (got != info.frames) {
        std::fprintf(stderr, "pad-audio: %s: read %lld of %lld frames\n", argv[1], (long long)got,
                     (long long)info.frames);
        return 1;
    }
    SF_INFO outInfo{};
    outInfo.samplerate = info.samplerate;
    outInfo.channels = info.channels;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(argv[2], SFM_WRITE, &outInfo);
    if (!out) {
        std::fprintf(stderr, "pad-audio: %s: %s\n", argv[2], sf_strerror(nullptr));
        return 1;
    }
    const std::vector<float> zeros(std::size_t(silence) * std::size_t(info.channels), 0.0f);
    const bool written = sf_writef_float(out, zeros.data(), silence) == silence &&
                         sf_writef_float(out, samples.data(), info.frames) == info.frames;
    sf_close(out);
    if (!written) {
        std::fprintf(stderr, "pad-audio: %s: write failed\n", argv[2]);
        return 1;
    }
    std::printf("%lld\n", (long long)info.frames);
    return 0;
}

// brisolen-demo-signal OUTPUT.wav: the demo's dry signal, made here so that
// the demo needs no downloaded audio. Four drum hits, then a held chord that
// stops, leaving the reverb's tail on its own. Stereo, 48 kHz, 32-bit float.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr double kPi = 3.141592653589793;

struct Noise {
    // An xorshift generator: zero would repeat for ever, so the start must be non-zero. The fixed
    // start gives the same signal on each run.
    std::uint32_t state = 0x2545F491u;
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return double(state) / 2147483648.0 - 1.0;
    }
};

// Adds a mono voice at start seconds, panned (-1 left .. 1 right).
void mix(std::vector<float>& out, double start, const std::vector<double>& voice, double pan) {
    // Constant-power panning: the squares of the two gains add up to 1. The centre gives about
    // 0.707 on both sides, -1 gives 1 and 0.
    const double left = std::cos((pan + 1) * kPi / 4), right = std::sin((pan + 1) * kPi / 4);
    const std::size_t first = std::size_t(start * kRate);
    // Samples alternate left and right, and the test uses the right one's index, so a voice
    // running past the end is cut at a whole frame.
    for (std::size_t i = 0; i < voice.size() && 2 * (first + i) + 1 < out.size(); ++i) {
        out[2 * (first + i)] += float(voice[i] * left);
        out[2 * (first + i) + 1] += float(voice[i] * right);
    }
}

std::vector<double> kick() {
    std::vector<double> v(std::size_t(0.4 * kRate));
    double phase = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double t = double(i) / kRate;
        // The phase is summed step by step because the frequency falls, from 135 Hz towards 45 Hz;
        // multiplying the current frequency by t would bend the pitch differently.
        phase += 2 * kPi * (45 + 90 * std::exp(-t / 0.03)) / kRate;  // the pitch drop of a kick
        v[i] = 0.9 * std::sin(phase) * std::exp(-t / 0.12);
    }
    return v;
}

std::vector<double> snare(Noise& noise) {
    std::vector<double> v(std::size_t(0.3 * kRate));
    double low = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double t = double(i) / kRate;
        const double n = noise.next();
        low += 0.3 * (n - low);
        v[i] = 0.5 * (n - low) * std::exp(-t / 0.07) + 0.4 * std::sin(2 * kPi * 190 * t) * std::exp(-t / 0.04);
    }
    return v;
}

std::vector<double> hat(Noise& noise) {
    std::vector<double> v(std::size_t(0.08 * kRate));
    double previous = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double n = noise.next();
        v[i] = 0.3 * (n - previous) * std::exp(-double(i) / kRate / 0.015);  // differenced: bright
        previous = n;
    }
    return v;
}

// A soft sawtooth of a few harmonics with attack and release.
std::vector<double> note(double frequency, double seconds) {
    // The release is added to the length: 1.5 s makes 1.65 s, and at t = 1.575 the release factor
    // is 0.5.
    std::vector<double> v(std::size_t((seconds + 0.15) * kRate));
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double t = double(i) / kRate;
        double s = 0;
        for (int h = 1; h <= 8; ++h) s += std::sin(2 * kPi * frequency * h * t) / h;
        const double attack = std::min(1.0, t / 0.01);
        const double release = t < seconds ? 1.0 : std::max(0.0, 1.0 - (t - seconds) / 0.15);
        v[i] = 0.08 * s * attack * release;
    }
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brisolen-demo-signal OUTPUT.wav\n");
        return 2;
    }
    const std::string path = argv[1];
    std::vector<float> out(std::size_t(4.0 * kRate) * 2, 0.0f);
    // One generator serves the snare and hat hits, so repeated hits differ, and changing the order
    // of the calls changes the samples.
    Noise noise;
    mix(out, 0.0, kick(), 0.0);
    mix(out, 0.25, hat(noise), 0.4);
    mix(out, 0.5, snare(noise), -0.2);
    mix(out, 0.75, hat(noise), 0.4);
    mix(out, 1.0, kick(), 0.0);
    mix(out, 1.5, snare(noise), -0.2);
    // C major seventh, spread across the stereo field.
    const double chord[] = {130.81, 164.81, 196.00, 246.94, 329.63};
    // Pans run from -0.6 to 0.6 in steps of 0.3. The notes end at 3.65 s, leaving 0.35 s of the 4
    // s silent.
    for (int k = 0; k < 5; ++k) mix(out, 2.0, note(chord[k], 1.5), -0.6 + 0.3 * k);

    // The file takes its final name only after a complete write and close, so a failure does not
    // leave a half-written file under path.
    const std::string temporary = path + ".partial";
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = kRate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(temporary.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "brisolen-demo-signal: %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return 1;
    }
    const sf_count_t frames = sf_count_t(out.size() / 2);
    const bool ok = sf_writef_float(file, out.data(), frames) == frames;
    // sf_close comes first so that the file is closed even when the write fell short; rename is
    // reached only if both went well.
    if (sf_close(file) != 0 || !ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "brisolen-demo-signal: %s: write error\n", path.c_str());
        return 1;
    }
    return 0;
}

/*
 * Pushes the input, or a single impulse, through the plug-in block by block and writes what comes
 * out until the tail has ended. render picks the sample type and run does the work: a silent
 * preroll, then a loop of read, process, drop latency, trim to the end and write. Input and output
 * frames are counted on one time line once the latency is dropped, so the last loud input frame
 * also marks where the decay curve begins. Ctrl-C sets a flag that the loop checks once per block.
 */
#include "tools/render/Render.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <vector>

namespace Render {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kSilence = 3.1622776601683794e-5;  // -90 dBFS
// Without a given tail, this much is kept after the last output frame above kSilence.
constexpr double kQuietSeconds = 0.1;
// Caps a tail that does not fall silent by itself; a tail given in the options is not capped.
constexpr double kMaxTailSeconds = 60.0;
// At 48 kHz one envelope point covers about 5.3 ms.
constexpr int kEnvelopeStep = 256;

// A signal handler may do very little, so it just sets this flag; volatile makes the loop read it
// afresh.
volatile std::sig_atomic_t interrupted = 0;
void onSignal(int) { interrupted = 1; }

// Ctrl-C ends the render through the normal error path, which removes the
// temporary output.
struct SignalGuard {
    // The former handlers, put back by the destructor, also when a Failure leaves run.
    struct sigaction oldInt {}, oldTerm {};
    SignalGuard() {
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &oldInt);
        sigaction(SIGTERM, &sa, &oldTerm);
    }
    ~SignalGuard() {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGTERM, &oldTerm, nullptr);
    }
};

// One status line on stderr, rewritten in place and wiped by the destructor, so that messages
// printed later start on a clean line.
class Progress {
public:
    Progress(bool enabled, double rate, std::int64_t total) : enabled(enabled), rate(rate), total(total) {}
    ~Progress() {
        if (shown) std::fprintf(stderr, "\r\033[K");
    }
    void update(std::int64_t done, bool inTail) {
        if (!enabled) return;
        const Clock::time_point now = Clock::now();
        // At most ten updates a second, as the loop may pass far more blocks than that. The first
        // one is shown at once.
        if (shown && now - last < std::chrono::milliseconds(100)) return;
        last = now;
        shown = true;
        // A total of 0 means the length is unknown, so no bar can be drawn.
        if (total > 0 && !inTail) {
            const double f = std::min(1.0, double(done) / double(total));
            char bar[31];
            for (int i = 0; i < 30; ++i) bar[i] = i < int(f * 30) ? '#' : '.';
            bar[30] = 0;
            std::fprintf(stderr, "\r\033[Krendering [%s] %3d%%  %.1f / %.1f s", bar, int(f * 100), done / rate,
                         total / rate);
        } else {
            std::fprintf(stderr, "\r\033[Krendering the tail, %.1f s written", done / rate);
        }
        std::fflush(stderr);
    }

private:
    bool enabled;
    double rate;
    std::int64_t total;
    bool shown = false;
    Clock::time_point last{};
};

// Frames of the input, or the unit impulse.
class Source {
public:
    Source(InputFile* file) : file(file) {}
    int channels() const { return file ? file->channels() : 1; }
    std::int64_t frames() const { return file ? file->frames() : 1; }
    template <class S>
    std::int64_t read(S* frames, std::int64_t count) {
        // run takes fewer frames than asked as the end of the input. The impulse is one frame of
        // 1, followed by 0 frames on later calls.
        if (file) return file->read(frames, count);
        if (impulseDone || count < 1) return 0;
        impulseDone = true;
        frames[0] = S(1);
        return 1;
    }

private:
    InputFile* file;
    bool impulseDone = false;
};

// S is the sample type, float or double. r.rate must be set beforehand; peak, times, counts and,
// when analysing, the plot data are filled here.
template <class S>
void run(Host& host, Source& source, OutputFile& output, const Options& o, bool analyse, RenderResult& r) {
    const AEffect* fx = host.effect();
    const int B = o.block;
    const int fileCh = source.channels();
    const int inCh = fx->numInputs;
    const int outCh = fx->numOutputs;
    const double rate = r.rate;

    // The files hold interleaved frames while the plug-in wants one plane per channel, hence two
    // sets of buffers.
    std::vector<S> readBuf(std::size_t(B) * fileCh), writeBuf(std::size_t(B) * outCh);
    std::vector<S> inPlanes(std::size_t(B) * fileCh), outPlanes(std::size_t(B) * std::max(outCh, 1));
    std::vector<S*> inPtr(std::size_t(std::max(inCh, 1))), outPtr(std::size_t(std::max(outCh, 1)));
    // A mono file feeds every input from one plane.
    for (int c = 0; c < inCh; ++c) inPtr[c] = inPlanes.data() + std::size_t(c % fileCh) * B;
    for (int c = 0; c < outCh; ++c) outPtr[c] = outPlanes.data() + std::size_t(c) * B;

    std::vector<OctaveBand> bands;
    // One filter per output channel. The filtered signal feeds the decay energy; peak, envelope
    // and the written file use the plain output.
    if (analyse && o.band > 0) bands.assign(std::size_t(outCh), OctaveBand(o.band, rate));
    std::vector<double> energy;
    PlotData& plot = r.plot;
    plot.rate = rate;
    plot.envelopeStep = kEnvelopeStep;
    float envLow = 0, envHigh = 0;
    int envCount = 0;

    // -1 stands for "until silent". A tail of 2 s at 48 kHz is 96000 frames.
    const std::int64_t tailFrames = o.tail >= 0 ? std::int64_t(std::llround(o.tail * rate)) : -1;
    const std::int64_t quietFrames = std::int64_t(kQuietSeconds * rate);
    const std::int64_t maxTailFrames = std::int64_t(kMaxTailSeconds * rate);

    SignalGuard signals;
    const bool terminal = !o.quiet && isatty(2);
    Progress progress(terminal, rate, source.frames() > 0 ? source.frames() + std::max<std::int64_t>(0, tailFrames) : 0);

    host.start(rate, B);
    if (o.preroll > 0) {
        // Silence first, its output dropped: the plug-in's glides settle before the input starts.
        std::vector<S> zeros(std::size_t(B) * std::max(inCh, 1), S(0));
        std::vector<S*> zeroPtr(std::size_t(std::max(inCh, 1)));
        for (int c = 0; c < inCh; ++c) zeroPtr[c] = zeros.data() + std::size_t(c) * B;
        // The last call may be shorter than a block: 0.5 s at 48 kHz is 24000 frames, 46 blocks of
        // 512 and then 448.
        for (std::int64_t left = std::llround(o.preroll * rate); left > 0; left -= B)
            host.process(zeroPtr.data(), outPtr.data(), int(std::min<std::int64_t>(left, B)));
    }
    std::int64_t skip = std::max<VstInt32>(0, fx->initialDelay);  // latency: drop its frames in front
    std::int64_t inputFrames = 0, written = 0;
    std::int64_t lastLoudIn = -1, lastLoudOut = -1;
    bool inputDone = false, planesZero = false;
    double pluginSeconds = 0;
    const Clock::time_point begin = Clock::now();

    for (;;) {
        if (interrupted) throw Failure("interrupted; no output written");
        std::int64_t got = 0;
        if (!inputDone) {
            got = source.read(readBuf.data(), B);
            // If the input ends exactly on a block, the next read returns 0 and ends it then.
            if (got < B) inputDone = true;
            const S* p = readBuf.data();
            for (std::int64_t f = 0; f < got; ++f)
                for (int c = 0; c < fileCh; ++c, ++p) {
                    inPlanes[std::size_t(c) * B + std::size_t(f)] = *p;
                    // Counts every channel of the file, even those beyond the plug-in's inputs.
                    if (std::fabs(*p) > kSilence) lastLoudIn = inputFrames + f;
                }
            inputFrames += got;
        }
        // Clears what the last read left in the planes. The first block without any input clears
        // them whole; after that they stay zero and need no more work.
        if (got < B && !planesZero) {
            for (int c = 0; c < fileCh; ++c)
                for (std::int64_t f = got; f < B; ++f) inPlanes[std::size_t(c) * B + std::size_t(f)] = 0;
            planesZero = got == 0;
        }

        const Clock::time_point t0 = Clock::now();
        host.process(inPtr.data(), outPtr.data(), B);
        pluginSeconds += std::chrono::duration<double>(Clock::now() - t0).count();

        // A latency of 700 frames with blocks of 512 drops 512 frames from the first block and 188
        // from the second.
        const std::int64_t start = std::min<std::int64_t>(skip, B);
        skip -= start;
        // Scans the whole block before it is trimmed, because the end computed below depends on
        // the last loud frame.
        for (std::int64_t f = start; f < B; ++f)
            for (int c = 0; c < outCh; ++c)
                if (std::fabs(outPtr[c][f]) > kSilence) lastLoudOut = written + (f - start);

        std::int64_t keep = B - start;
        std::int64_t end = -1;
        if (inputDone) {
            if (tailFrames >= 0) {
                end = inputFrames + tailFrames;
            } else {
                // Recomputed for each block, so sound that goes on moves the end along. With 48000
                // input frames at 48 kHz and the last loud output at frame 95999, the end is 96000
                // + 4800 = 100800. The next line keeps the output at least as long as the input.
                end = std::min(lastLoudOut + 1 + quietFrames, inputFrames + maxTailFrames);
                end = std::max(end, inputFrames);
            }
            keep = std::max<std::int64_t>(0, std::min(keep, end - written));
        }

        S* w = writeBuf.data();
        for (std::int64_t f = start; f < start + keep; ++f) {
            const std::int64_t index = written + (f - start);
            double e = 0;
            for (int c = 0; c < outCh; ++c) {
                const S y = outPtr[c][f];
                *w++ = y;
                const double a = std::fabs(double(y));
                if (a > r.peak) r.peak = a;
                if (analyse) {
                    const double v = bands.empty() ? double(y) : bands[std::size_t(c)].run(double(y));
                    e += v * v;
                    envLow = std::min(envLow, float(y));
                    envHigh = std::max(envHigh, float(y));
                }
            }
            if (analyse) {
                // A quiet passage within the input starts collecting too, and is thrown away when
                // the input turns loud again. What remains begins at frame lastLoudIn + 1, the
                // same frame tailStart names.
                if (index > lastLoudIn) energy.push_back(e);
                else if (!energy.empty()) energy.clear();
                if (++envCount == kEnvelopeStep) {
                    plot.low.push_back(envLow);
                    plot.high.push_back(envHigh);
                    envLow = envHigh = 0;
                    envCount = 0;
                }
            }
        }
        if (keep > 0) output.write(writeBuf.data(), keep);
        written += keep;
        progress.update(written, inputDone && written >= inputFrames);
        // end is still -1 while input remains, so inputDone has to be tested first.
        if (inputDone && written >= end) break;
    }
    host.stop();

    r.wallSeconds = std::chrono::duration<double>(Clock::now() - begin).count();
    r.pluginSeconds = pluginSeconds;
    r.inputFrames = inputFrames;
    r.outputFrames = written;
    r.inputSilent = lastLoudIn < 0;
    if (analyse) {
        // The last envelope point may cover fewer than kEnvelopeStep frames.
        if (envCount > 0) {
            plot.low.push_back(envLow);
            plot.high.push_back(envHigh);
        }
        plot.tailStart = double(lastLoudIn + 1) / rate;
        plot.curve = decayCurve(energy);
        plot.fit = fitDecay(plot.curve, rate);
        char band[64];
        if (o.band > 0) std::snprintf(band, sizeof band, "%g Hz octave", o.band);
        else std::snprintf(band, sizeof band, "broadband");
        plot.band = band;
    }
}

}  // namespace

// The rate comes from the input file if there is one. plot.title is left for the caller to fill.
RenderResult render(Host& host, InputFile* input, OutputFile& output, const Options& options, bool analyse) {
    RenderResult r;
    r.rate = input ? input->rate() : options.impulseRate;
    Source source(input);
    if (options.useDouble) run<double>(host, source, output, options, analyse, r);
    else run<float>(host, source, output, options, analyse, r);
    return r;
}

}  // namespace Render

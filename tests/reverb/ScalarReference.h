// The reverb's per-frame equations written out plainly, one channel and one
// operation at a time, with its own noise source and delay regions. Tests run
// it beside the engine and expect the same numbers.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "reverb/DampingSection.h"
#include "reverb/DelayRegion.h"
#include "reverb/DiffuserPair.h"
#include "reverb/NormalizedSection.h"
#include "reverb/Smoother.h"

namespace ScalarReference {

// A second-order filter with one set of coefficients and separate states for the two channels.
struct Section {
    NormalizedCoefs c;
    double s1[2] = {}, s2[2] = {};
    double step(int ch, double x) {
        // The order of the updates matters: v and y both need the old s1 and s2, so the states
        // change only after y is known, and s2 takes the new v.
        const double v = c.p * s1[ch] + c.k * (x - s2[ch]);
        const double y = c.b0 * v + c.b1 * s1[ch] + c.b2 * s2[ch];
        s2[ch] = s2[ch] + c.k * v;
        s1[ch] = v;
        return y;
    }
};

// A ring inside the shared memory. start is absolute, while write is relative to it and stays
// within 0 to length - 1; it marks the oldest frame, the next to be overwritten.
struct Region {
    int start = 0, length = 0, write = 0;
};

// Holds the target and the result of the previous frame.
struct Smoothed {
    double in = 0.0, out = 0.0;
};

// Computes the expected output frame by frame. Call cook before the first frame and after each
// parameter change; it sets only coefficients and targets, so running states survive it. reset
// takes over the current targets and therefore needs an earlier cook.
class Engine {
public:
    explicit Engine(double sampleRate) : fs(sampleRate) {
        DelayLayout layout;
        // The result is not checked, so the rate must be one that the layout serves.
        layoutForRate(fs, layout);
        for (int r = 0; r < kRegionCount; ++r) regions[r] = {layout.regions[r].start, layout.regions[r].length, 0};
        memory.assign(std::size_t(layout.totalFrames) * 2, 0.0);
        const SmootherCoefs s = designSmoother(fs);
        sb = s.b;
        sa = s.a;
        // The time constant is a float widened to double. A double literal would differ slightly
        // and break the bitwise comparison.
        dcR = std::exp(-1.0 / (fs * double(0.025f)));
    }

    void cook(const float* x) {
        constexpr double kPi = 3.141592653589793;
        // Rates below 44100 are converted as if they were 44100, which also keeps the fixed 16 kHz
        // low-pass below half the rate.
        const double f = fs < 44100.0 ? 44100.0 : fs;
        const double rt = 0.25 * std::pow(10.0, 2.0 * x[5]);
        // The loss per frame as a power of ten: over rt * f frames it adds up to -3, a factor of
        // 0.001 or -60 dB. kHF subtracts a further loss, so high frequencies always die sooner.
        const double kRT = -3.0 / (rt * f);
        const double kHF = kRT - 3.0 / (std::pow(2.0, 2.0 * x[6]) * f);
        const double fH = 1000.0 * std::pow(2.0, 4.0 * x[3]), fL = 40.0 * std::pow(5.0, 2.0 * x[2]);
        for (int k = 0; k < 2; ++k) {
            // The loops and the lines get their gains from two different functions. Using one for
            // both could change the last bits.
            const RegionLoss g = regionLossViaDecibels(regions[kLoopA + k].length, kRT, kHF);
            loopDamping[k].c = designDamping(g.lowGain, g.highGain, fH / f, fL / f);
        }
        // One factor per pair of lines. Where it is 0 the angle is 0, so the line's rotation
        // reduces to exchanging its two channels.
        const double sigma[8] = {1, -1, 1, -1, 0, 1, -1, 0};
        for (int i = 0; i < 16; ++i) {
            const int L = regions[i].length;
            const RegionLoss g = regionLoss(L, kRT, kHF);
            damping[i].c = designDamping(g.lowGain, g.highGain, fH / f, fL / f);
            const double angle = L * sigma[i / 2] * 4 * kPi / f;
            cs[i] = std::cos(angle);
            // The odd line of each pair turns the opposite way from the even one.
            sn[i] = (i % 2) ? -std::sin(angle) : std::sin(angle);
            junction[i] = designJunction(L, i < 8 ? 0.5 : 0.7);
        }
        // The exponent is computed in float and only then widened, and the exact match depends on
        // it. A longer reverb gets less input: x[5] = 0.5 gives about 2.08, against 4.47 at 0.
        inputGainTarget = std::sqrt(20.0) * std::pow(10.0, double(x[5] * (-2.0f / 3.0f)));
        const double wh = 2 * kPi * 40 / f, wl = 2 * kPi * 16000 / f;
        highPass.c = cookbookHighPass(wh, std::sin(wh) * 0.8976660682226211);
        lowPass.c = cookbookLowPass(wl, std::sin(wl) / (2 * 0.6));
        increment = double(std::pow(10.0f, 2.0f * x[7]) * 0.01f) / f;
        depthTarget = std::pow(x[7] + 0.01f, 0.1f) * 0.05f;
        // The read also touches the frame after t, so t may reach length - 2 at most: with 4800
        // frames it uses 4798 and 4799.
        preDelayTarget = (1.0f - x[4]) * (float(regions[kPreDelay].length) - 2.0f);
        dry = x[0] >= 0.5f ? 1.0 : 0.0;
        outputGainTarget = x[1] * x[1] * 4.0f;
    }

    // What resetState does: memory, positions and states cleared, smoothers
    // resting on their targets, LFO restarted; the noise source runs on.
    void reset() {
        for (double& m : memory) m = 0.0;
        for (Region& r : regions) r.write = 0;
        for (Section& s : damping) clear(s);
        for (Section* s : {&loopDamping[0], &loopDamping[1], &highPass, &lowPass}) clear(*s);
        for (int i = 0; i < 16; ++i) vp[i][0] = vp[i][1] = rp[i][0] = rp[i][1] = 0;
        dcOut[0] = dcOut[1] = dcIn[0] = dcIn[1] = 0;
        inputGain = {inputGainTarget, inputGainTarget};
        outputGain = {outputGainTarget, outputGainTarget};
        preDelay = {preDelayTarget, preDelayTarget};
        depth = {depthTarget, depthTarget};
        phase = 0;
    }

    // One frame, under the engine's floating-point setting (the caller's job).
    void frame(double xL, double xR, double& yL, double& yR) {
        // Each call advances the generator, so both the order of the draws and their assignment to
        // the channels are part of the result.
        const double n1 = noise(), n2 = noise(), n3 = noise(), n4 = noise();
        const double g = smooth(inputGain, inputGainTarget);
        double c[2] = {(xL + (n3 + n4) * 0x1p-23) * g * 0.25, (xR + (n1 + n2) * 0x1p-23) * g * 0.25};
        for (int ch = 0; ch < 2; ++ch) c[ch] = lowPass.step(ch, highPass.step(ch, c[ch]));
        double t = smooth(preDelay, preDelayTarget);
        if (t < 0) t = 0;
        double e[2];
        // The pre-delay is read before this frame is written to it, so t = 0 yields the frame from
        // one full length ago.
        read(regions[kPreDelay], t, e);
        const double n5 = noise();
        // The jitter scales the step by 1.000 to 1.002. One subtraction is enough to wrap as long
        // as a step stays below 1.
        phase = phase + (n5 * 0.001 + 1.001) * increment;
        if (phase > 1) phase = phase - 1;
        const double D = smooth(depth, depthTarget);
        const double X = 4 * phase;
        // Two triangle waves a quarter period apart: at X = 0, u is 1 and w is 0; at X = 1, u is 0
        // and w is 1. The cubic below flattens their peaks to 0.5, close to a sine.
        const double u = std::fabs(X - 2) - 1, w = std::fabs(2 - std::fabs(X - 1)) - 1;
        const double m0 = D * ((0.75 - 0.25 * (w * w)) * w), m1 = D * ((0.75 - 0.25 * (u * u)) * u);
        const double m[4] = {m0, m1, -m0, -m1};
        const double ca = 0.5000000000000001, sa = 0.8660254037844386;
        // The input is rotated by 60 degrees one way for the first pair and the other way for the
        // second.
        double pair[2][2] = {{ca * c[0] + sa * c[1], -sa * c[0] + ca * c[1]}, {ca * c[0] - sa * c[1], sa * c[0] + ca * c[1]}};
        // line replaces its pair in place, so the even lines form one chain and the odd lines
        // another, each feeding the next.
        for (int i = 0; i < 8; ++i) line(i, pair[i % 2], m[i % 4], 1.0, 1.0500000007450581);
        for (int k = 0; k < 2; ++k) {
            Region& r = regions[kLoopA + k];
            // The oldest frame is taken before the loops are written below, which makes the delay
            // the full length of the region.
            const double* oldest = &memory[2 * std::size_t(r.start + r.write)];
            const double fl = loopDamping[k].step(0, oldest[0]), fr = loopDamping[k].step(1, oldest[1]);
            // The loops return crossed, left into right and right into left, which helps a
            // one-sided signal to spread.
            pair[k][0] = pair[k][0] + fr;
            pair[k][1] = pair[k][1] + fl;
        }
        for (int i = 8; i < 16; ++i) line(i, pair[i % 2], m[i % 4], 0.5, 1.025000000372529);
        double d[2];
        for (int ch = 0; ch < 2; ++ch) {
            // Removes DC from the pre-delay's output e, not from the network's sum, which enters
            // the pre-delay only below.
            d[ch] = dcR * dcOut[ch] + (e[ch] - dcIn[ch]);
            dcIn[ch] = e[ch];
            dcOut[ch] = d[ch];
        }
        write(regions[kPreDelay], pair[0][0] + pair[1][0], pair[0][1] + pair[1][1]);
        // The squares of the two factors add up to 1 within rounding, so mixing the pairs into the
        // loops is a rotation that keeps their energy.
        const double cb = 0.7141423761034396, sb2 = 0.7000004761807905;
        write(regions[kLoopA], cb * pair[0][0] - sb2 * pair[1][0], cb * pair[0][1] - sb2 * pair[1][1]);
        write(regions[kLoopB], sb2 * pair[0][0] + cb * pair[1][0], sb2 * pair[0][1] + cb * pair[1][1]);
        const double o = smooth(outputGain, outputGainTarget);
        // The reverb is scaled by the output gain and once more by the input gain g of this frame.
        // The cast to float rounds as the active floating-point setting says.
        yL = double(float(xL * dry + o * d[0] * g));
        yR = double(float(xR * dry + o * d[1] * g));
    }

    // Frame f of the delay memory, channel ch.
    double memoryAt(std::size_t f, int ch) const { return memory[2 * f + std::size_t(ch)]; }

private:
    static void clear(Section& s) { s.s1[0] = s.s1[1] = s.s2[0] = s.s2[1] = 0; }
    double noise() {
        noiseCounter += 1;
        // Every 4096 draws the step is set afresh: at draw 4096 it becomes 1 / (1 + 2). The phase
        // stays in [0, 1), so the results lie in [-1, 1).
        if ((noiseCounter & 0xFFF) == 0) noiseStep = 1.0 / (double((noiseCounter >> 12) & 0xFFF) + 2.0);
        const double s = noisePhase + noiseStep;
        noiseStep = s;
        const double x = s * noisePhase + 0.5;
        noisePhase = x - std::floor(x);
        return noisePhase * 2 - 1;
    }
    double smooth(Smoothed& s, double target) {
        // A one-pole filter fed with the sum of this target and the last, so a jump takes effect
        // over two frames.
        const double y = (target + s.in) * sb + sa * s.out;
        s.in = target;
        s.out = y;
        return y;
    }
    void read(const Region& r, double t, double out[2]) {
        // t must not be negative and must stay below the region's length, because each index is
        // wrapped only once. Larger values of t reach newer frames.
        const int n = int(t);
        int i0 = r.write + n, i1 = r.write + n + 1;
        if (i0 >= r.length) i0 -= r.length;
        if (i1 >= r.length) i1 -= r.length;
        const double f = t - n;
        for (int ch = 0; ch < 2; ++ch) {
            const double A = memory[2 * std::size_t(r.start + i0) + ch], B = memory[2 * std::size_t(r.start + i1) + ch];
            out[ch] = A + (B - A) * f;
        }
    }
    void write(Region& r, double left, double right) {
        memory[2 * std::size_t(r.start + r.write)] = left;
        memory[2 * std::size_t(r.start + r.write) + 1] = right;
        r.write += 1;
        if (r.write == r.length) r.write = 0;
    }
    void line(int i, double x[2], double m, double q, double base) {
        Region& region = regions[i];
        // The modulation moves the read point only towards newer frames. Negative swings are
        // clamped to 0, the full length of the line.
        double t = region.length * m * q + base;
        if (t < 0) t = 0;
        double dl[2];
        read(region, t, dl);
        const double r[2] = {dl[0] * sn[i] + dl[1] * cs[i], dl[0] * cs[i] - dl[1] * sn[i]};
        const JunctionCoefs& j = junction[i];
        double v[2], damped[2];
        for (int ch = 0; ch < 2; ++ch) {
            v[ch] = x[ch] - j.a * vp[i][ch] - j.cA * r[ch] - j.cB * rp[i][ch];
            const double out = j.cB * v[ch] + j.cA * vp[i][ch] + j.a * r[ch] + rp[i][ch];
            // The damping filter takes the previous v, so this has to run before vp is
            // overwritten; out above needs the old vp and rp as well.
            damped[ch] = damping[i].step(ch, vp[i][ch]);
            vp[i][ch] = v[ch];
            rp[i][ch] = r[ch];
            x[ch] = out;
        }
        write(region, damped[0], damped[1]);
    }

    double fs;
    std::vector<double> memory;
    Region regions[kRegionCount];
    Section loopDamping[2], damping[16], highPass, lowPass;
    JunctionCoefs junction[16];
    double cs[16] = {}, sn[16] = {};
    double vp[16][2] = {}, rp[16][2] = {};
    double sb = 0, sa = 0, dcR = 0, dcOut[2] = {}, dcIn[2] = {};
    Smoothed inputGain, outputGain, preDelay, depth;
    double inputGainTarget = 0, outputGainTarget = 0, preDelayTarget = 0, depthTarget = 0;
    double phase = 0, increment = 0, dry = 0;
    double noisePhase = 0, noiseStep = 0;
    std::uint32_t noiseCounter = 0;
};

}  // namespace ScalarReference

#include "reverb/Reverb.h"

#include <cstring>
#include <new>

#include "reverb/FloatControl.h"

namespace {

constexpr std::align_val_t kMemoryAlignment{64};

// The rotations into and out of the network, as the double values of
// cos(pi/3), sin(pi/3), cos(pi/4 - 0.01) and sin(pi/4 - 0.01), written out so
// that both systems' libraries give the same numbers.
constexpr double kSpreadCos = 0.5000000000000001;
constexpr double kSpreadSin = 0.8660254037844386;
constexpr double kLoopCos = 0.7141423761034396;
constexpr double kLoopSin = 0.7000004761807905;

// Read-offset bases of the two diffuser stages, in frames; the second stage
// also scales the modulation by 0.5.
constexpr double kFirstStageBase = 1.0500000007450581;
constexpr double kSecondStageBase = 1.025000000372529;

constexpr double kDitherScale = 0x1p-23;

}  // namespace

Reverb::Reverb(audioMasterCallback audioMaster)
    : Plug(audioMaster, kProgramCount, kParamCount, "Brisolen Caverns"), engine{} {
    describeParameters();
    loadFactoryBank();
    loadDefaults();
    memory = nullptr;
    engine.gainTargets = zeroStereo();
    engine.offsetTargets = zeroStereo();
}

Reverb::~Reverb() { freeMemory(); }

void Reverb::freeMemory() noexcept {
    if (memory) ::operator delete(static_cast<void*>(memory), kMemoryAlignment);
    memory = nullptr;
}

void Reverb::setupForSampleRate() {
    freeMemory();
    const double fs = getSampleRate();
    if (!layoutForRate(fs, layout)) return;

    ReverbEngine& e = engine;
    e.lanes.place(layout);
    for (int k = 0; k < kDiffuserLineCount / 2; ++k)
        e.pairLengths[k] = stereo(layout.regions[2 * k].length, layout.regions[2 * k + 1].length);
    const SmootherCoefs smoother = designSmoother(fs);
    e.smootherB = both(smoother.b);
    e.smootherA = both(smoother.a);
    e.dcBlocker.r = both(designDcBlocker(fs));

    const std::size_t bytes = std::size_t(layout.totalFrames) * kFrameBytes;
    void* block = ::operator new(bytes, kMemoryAlignment, std::nothrow);
    if (!block) return;
    std::memset(block, 0, bytes);
    memory = static_cast<Stereo*>(block);
}

void Reverb::resetState() {
    if (!memory) return;
    std::memset(static_cast<void*>(memory), 0, std::size_t(layout.totalFrames) * kFrameBytes);
    ReverbEngine& e = engine;
    e.lanes.rewind();
    for (DiffuserLine& line : e.lines) line.clear();
    for (NormalizedSection& loop : e.loopDamping) loop.clear();
    e.highPass.clear();
    e.lowPass.clear();
    e.dcBlocker.clear();
    e.gains.restOn(e.gainTargets);
    e.offsets.restOn(e.offsetTargets);
    e.lfo.phase = 0.0;
}

bool Reverb::processBlock(bool changed, const PlugCore::TransportInfo&, double** inputs, double** outputs,
                          std::int32_t frames) noexcept {
    if (!memory) {
        for (std::int32_t j = 0; j < frames; ++j) outputs[0][j] = outputs[1][j] = 0.0;
        return true;
    }
    if (changed) cookParameters();
    const EngineFloatScope scope;
    runFrames(inputs[0], inputs[1], outputs[0], outputs[1], frames);
    return true;
}

// The whole network, one stereo frame per pass. Every line's step is inlined
// so the loop holds no calls but the base's inline noise source.
[[gnu::noinline]] void Reverb::runFrames(const double* inL, const double* inR, double* outL, double* outR,
                                         std::int32_t frames) noexcept {
    ReverbEngine& e = engine;
    char* const mem = reinterpret_cast<char*>(memory);
    const Stereo zero = zeroStereo();
    const Stereo half = both(0.5);
    const Stereo firstBase = both(kFirstStageBase);
    const Stereo secondBase = both(kSecondStageBase);
    const Stereo spreadLeft0 = stereo(kSpreadCos, -kSpreadSin), spreadRight0 = stereo(kSpreadSin, kSpreadCos);
    const Stereo spreadLeft1 = stereo(kSpreadCos, kSpreadSin), spreadRight1 = stereo(-kSpreadSin, kSpreadCos);
    const Stereo loopCos = both(kLoopCos), loopSin = both(kLoopSin);

    Stereo fraction[kDiffuserLineCount + 1];  // lines, then the pre-delay

    for (std::int32_t j = 0; j < frames; ++j) {
        // The input first: the output arrays may be the input arrays. Then all
        // five draws of the frame at once, which keeps the noise state in
        // registers; nothing else draws in between.
        const Stereo x = stereo(inL[j], inR[j]);
        const double n1 = noise();
        const double n2 = noise();
        const double n3 = noise();
        const double n4 = noise();
        const double n5 = noise();

        // Input gain (lane 0) and output gain (lane 1) glide together.
        const Stereo gains = e.gains.step(e.gainTargets, e.smootherB, e.smootherA);
        const Stereo g = leftInBoth(gains);
        const Stereo u = (x + stereo(n3 + n4, n1 + n2) * both(kDitherScale)) * g * both(0.25);
        const Stereo c = e.lowPass.step(e.highPass.step(u));

        // Pre-delay offset (lane 0) and modulation depth (lane 1); the depth
        // is never negative, so one clamp serves both lanes.
        const Stereo offsets = e.offsets.step(e.offsetTargets, e.smootherB, e.smootherA);
        const Stereo m01 = e.lfo.step(n5, rightOf(offsets));
        const Stereo m23 = -m01;

        // Read offsets of all lines, two lines per register: t = L m q + base,
        // clamped at 0, split into whole frames and a fraction.
        __m128i whole[kDiffuserLineCount / 2];
#pragma GCC unroll 8
        for (int k = 0; k < kDiffuserLineCount / 2; ++k) {
            Stereo t = e.pairLengths[k] * ((k & 1) ? m23 : m01);
            if (k >= 4) t = t * half;
            t = _mm_max_pd(t + (k >= 4 ? secondBase : firstBase), zero);
            whole[k] = _mm_cvttpd_epi32(t);
            const Stereo f = t - _mm_cvtepi32_pd(whole[k]);
            fraction[2 * k] = leftInBoth(f);
            fraction[2 * k + 1] = rightInBoth(f);
        }
        const Stereo tPre = _mm_max_pd(offsets, zero);
        const __m128i wholePre = _mm_cvttpd_epi32(tPre);  // lanes: pre-delay, depth (0)
        fraction[kDiffuserLineCount] = leftInBoth(tPre - _mm_cvtepi32_pd(wholePre));
        e.lanes.readOffsets(0, _mm_unpacklo_epi64(whole[0], whole[1]));
        e.lanes.readOffsets(1, _mm_unpacklo_epi64(whole[2], whole[3]));
        e.lanes.readOffsets(2, _mm_unpacklo_epi64(whole[4], whole[5]));
        e.lanes.readOffsets(3, _mm_unpacklo_epi64(whole[6], whole[7]));
        // Group 4 is loop A, loop B, pre-delay, unused: only the pre-delay moves.
        e.lanes.readOffsets(4, _mm_slli_si128(wholePre, 8));

        // Rotation of the conditioned input into two stereo pairs.
        const Stereo cl = leftInBoth(c), cr = rightInBoth(c);
        Stereo pair0 = cl * spreadLeft0 + cr * spreadRight0;
        Stereo pair1 = cl * spreadLeft1 + cr * spreadRight1;

        const auto line = [&](int i, Stereo& pair) {
            const Stereo delayed = interpolate(frameAt(mem, e.lanes.at[i]), frameAt(mem, e.lanes.next[i]), fraction[i]);
            Stereo toRegion;
            pair = e.lines[i].step(pair, delayed, toRegion);
            // Finish the junction's output here: left alone, the compiler sinks
            // that sum past the region write below and must spill coefficients
            // it loaded before the store.
            asm("" : "+x"(pair));
            storeFrame(mem, e.lanes.write[i], toRegion);
        };
#pragma GCC unroll 4
        for (int i = 0; i < 8; i += 2) {
            line(i, pair0);
            line(i + 1, pair1);
        }
        // Loop returns, channel-swapped, between the stages.
        pair0 = pair0 + swapped(e.loopDamping[0].step(frameAt(mem, e.lanes.write[kLoopA])));
        pair1 = pair1 + swapped(e.loopDamping[1].step(frameAt(mem, e.lanes.write[kLoopB])));
#pragma GCC unroll 4
        for (int i = 8; i < 16; i += 2) {
            line(i, pair0);
            line(i + 1, pair1);
        }

        const Stereo wet = e.dcBlocker.step(interpolate(frameAt(mem, e.lanes.at[kPreDelay]),
                                                        frameAt(mem, e.lanes.next[kPreDelay]),
                                                        fraction[kDiffuserLineCount]));
        storeFrame(mem, e.lanes.write[kPreDelay], pair0 + pair1);
        storeFrame(mem, e.lanes.write[kLoopA], loopCos * pair0 - loopSin * pair1);
        storeFrame(mem, e.lanes.write[kLoopB], loopSin * pair0 + loopCos * pair1);
        e.lanes.advance();

        const Stereo y = x * both(e.dryGain) + rightInBoth(gains) * wet * g;
        // Rounded to single precision under the engine's rounding toward zero.
        const Stereo rounded = _mm_cvtps_pd(_mm_cvtpd_ps(y));
        _mm_storel_pd(outL + j, rounded);
        _mm_storeh_pd(outR + j, rounded);
    }
}

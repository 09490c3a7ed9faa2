#include "reverb/Reverb.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "reverb/FloatControl.h"
#include "ui/PlugEditVST.h"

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

// Byte offsets of a diffuser line's fields, and of a lane's read offsets from
// its write position, as the line's instructions below spell them out.
#define BC_CA "0"
#define BC_CB "16"
#define BC_A "32"
#define BC_SMS "48"
#define BC_CC "64"
#define BC_VP "80"
#define BC_RP "96"
#define BC_K "112"
#define BC_P "128"
#define BC_B0 "144"
#define BC_B1 "160"
#define BC_B2 "176"
#define BC_S1 "192"
#define BC_S2 "208"
#define BC_AT "240"
#define BC_NEXT "320"
static_assert(offsetof(DiffuserLine, cA) == 0 && offsetof(DiffuserLine, cB) == 16 && offsetof(DiffuserLine, a) == 32 &&
              offsetof(DiffuserLine, sinMinusSin) == 48 && offsetof(DiffuserLine, cosCos) == 64 &&
              offsetof(DiffuserLine, vp) == 80 && offsetof(DiffuserLine, rp) == 96);
static_assert(offsetof(DiffuserLine, damping) == 112 && offsetof(NormalizedSection, k) == 0 &&
              offsetof(NormalizedSection, p) == 16 && offsetof(NormalizedSection, b0) == 32 &&
              offsetof(NormalizedSection, b1) == 48 && offsetof(NormalizedSection, b2) == 64 &&
              offsetof(NormalizedSection, s1) == 80 && offsetof(NormalizedSection, s2) == 96);
static_assert(offsetof(RegionLanes, at) - offsetof(RegionLanes, write) == 240 &&
              offsetof(RegionLanes, next) - offsetof(RegionLanes, write) == 320);
#define BC_LINE(field) "%c[line]+" field "(%[e])"
#define BC_LANE(field) "%c[write]+" field "(%[e])"

// Line I's frame: the fractional read of its region, DiffuserLine::step and
// the write of the damped frame, the same operations in the same order (up
// to the operands of sums and products, which commute exactly). Written out
// because this way every coefficient and state is a memory operand of the
// instruction that uses it, which the compiler's allocation does not find:
// 49 instructions.
//
// B, the frame after A, is read from just after A ("adjacent") when no read
// of the group reaches its region's last frame, and from the lane's next
// offset otherwise.
#define BC_READ_ADJACENT                  \
    "movl " BC_LANE(BC_AT) ", %k[ra]\n\t" \
    "movapd 16(%[mem],%[ra]), %[d]\n\t"
#define BC_READ_NEXT                        \
    "movl " BC_LANE(BC_AT) ", %k[ra]\n\t"   \
    "movl " BC_LANE(BC_NEXT) ", %k[rb]\n\t" \
    "movapd (%[mem],%[rb]), %[d]\n\t"
#define BC_LINE_STEP                                                        \
    /* delayed = A + (B - A) f */                                           \
    "subpd (%[mem],%[ra]), %[d]\n\t"                                        \
    "mulpd %[f], %[d]\n\t"                                                  \
    "addpd (%[mem],%[ra]), %[d]\n\t"                                        \
    /* r = delayed (sn, -sn) + swapped(delayed) (cs, cs) */                 \
    "pshufd $0x4e, %[d], %[t]\n\t"                                          \
    "mulpd " BC_LINE(BC_CC) ", %[t]\n\t"                                    \
    "mulpd " BC_LINE(BC_SMS) ", %[d]\n\t"                                   \
    "addpd %[t], %[d]\n\t"                                                  \
    /* v = x - a vp - cA r - cB rp, in x */                                 \
    "movapd " BC_LINE(BC_A) ", %[t]\n\t"                                    \
    "mulpd " BC_LINE(BC_VP) ", %[t]\n\t"                                    \
    "subpd %[t], %[x]\n\t"                                                  \
    "movapd " BC_LINE(BC_CA) ", %[t]\n\t"                                   \
    "mulpd %[d], %[t]\n\t"                                                  \
    "subpd %[t], %[x]\n\t"                                                  \
    "movapd " BC_LINE(BC_CB) ", %[t]\n\t"                                   \
    "mulpd " BC_LINE(BC_RP) ", %[t]\n\t"                                    \
    "subpd %[t], %[x]\n\t"                                                  \
    /* cA vp and the damping's k (vp - s2) while vp is the previous v; */  \
    /* then vp = v. */                                                      \
    "movapd " BC_LINE(BC_CA) ", %[o]\n\t"                                   \
    "mulpd " BC_LINE(BC_VP) ", %[o]\n\t"                                    \
    "movapd " BC_LINE(BC_VP) ", %[t]\n\t"                                   \
    "subpd " BC_LINE(BC_S2) ", %[t]\n\t"                                    \
    "mulpd " BC_LINE(BC_K) ", %[t]\n\t"                                     \
    "movapd %[x], " BC_LINE(BC_VP) "\n\t"                                   \
    /* out = cB v + cA vp + a r + rp, in x; then rp = r. */                 \
    "mulpd " BC_LINE(BC_CB) ", %[x]\n\t"                                    \
    "addpd %[o], %[x]\n\t"                                                  \
    "movapd " BC_LINE(BC_A) ", %[o]\n\t"                                    \
    "mulpd %[d], %[o]\n\t"                                                  \
    "addpd %[o], %[x]\n\t"                                                  \
    "addpd " BC_LINE(BC_RP) ", %[x]\n\t"                                    \
    "movapd %[d], " BC_LINE(BC_RP) "\n\t"                                   \
    /* The damping on the previous vp: v' = p s1 + k (vp - s2), in d; */    \
    /* y = b0 v' + b1 s1 + b2 s2, in o; s1 = v'; s2 = s2 + k v'. */         \
    "movapd " BC_LINE(BC_P) ", %[d]\n\t"                                    \
    "mulpd " BC_LINE(BC_S1) ", %[d]\n\t"                                    \
    "addpd %[t], %[d]\n\t"                                                  \
    "movapd " BC_LINE(BC_B0) ", %[o]\n\t"                                   \
    "mulpd %[d], %[o]\n\t"                                                  \
    "movapd " BC_LINE(BC_B1) ", %[t]\n\t"                                   \
    "mulpd " BC_LINE(BC_S1) ", %[t]\n\t"                                    \
    "addpd %[t], %[o]\n\t"                                                  \
    "movapd " BC_LINE(BC_B2) ", %[t]\n\t"                                   \
    "mulpd " BC_LINE(BC_S2) ", %[t]\n\t"                                    \
    "addpd %[t], %[o]\n\t"                                                  \
    "movapd %[d], " BC_LINE(BC_S1) "\n\t"                                   \
    "mulpd " BC_LINE(BC_K) ", %[d]\n\t"                                     \
    "addpd " BC_LINE(BC_S2) ", %[d]\n\t"                                    \
    "movapd %[d], " BC_LINE(BC_S2) "\n\t"                                   \
    /* The damped frame into the region. */                                 \
    "movl " BC_LANE("0") ", %k[ra]\n\t"                                     \
    "movapd %[o], (%[mem],%[ra])"
#define BC_LINE_OUTPUTS [x] "+x"(pair), [o] "=&x"(o), [d] "=&x"(d), [t] "=&x"(t), [ra] "=&r"(ra)
#define BC_LINE_INPUTS                                                   \
    [e] "r"(&e), [mem] "r"(mem), [f] "x"(fraction),                      \
        [line] "i"(offsetof(ReverbEngine, lines) + I * sizeof(DiffuserLine)), \
        [write] "i"(offsetof(ReverbEngine, lanes) + offsetof(RegionLanes, write) + I * sizeof(std::uint32_t))
template <int I, bool adjacent>
inline Stereo runLine(ReverbEngine& e, char* mem, Stereo pair, Stereo fraction) noexcept {
    Stereo o, d, t;
    std::uintptr_t ra;
    if constexpr (adjacent) {
        asm volatile(BC_READ_ADJACENT BC_LINE_STEP : BC_LINE_OUTPUTS : BC_LINE_INPUTS : "memory");
    } else {
        std::uintptr_t rb;
        asm volatile(BC_READ_NEXT BC_LINE_STEP : BC_LINE_OUTPUTS, [rb] "=&r"(rb) : BC_LINE_INPUTS : "memory");
    }
    return pair;
}
#undef BC_READ_ADJACENT
#undef BC_READ_NEXT
#undef BC_LINE_STEP
#undef BC_LINE_OUTPUTS
#undef BC_LINE_INPUTS
#undef BC_LINE
#undef BC_LANE
#undef BC_CA
#undef BC_CB
#undef BC_A
#undef BC_SMS
#undef BC_CC
#undef BC_VP
#undef BC_RP
#undef BC_K
#undef BC_P
#undef BC_B0
#undef BC_B1
#undef BC_B2
#undef BC_S1
#undef BC_S2
#undef BC_AT
#undef BC_NEXT

}  // namespace

Reverb::Reverb(audioMasterCallback audioMaster)
    : Plug(audioMaster, kProgramCount, kParamCount, "Brisolen Caverns"), engine{} {
    describeParameters();
    new Zarvex::PlugEditVST(this, this, &editorDesc);  // attaches itself as the editor
    loadFactoryBank();
    loadDefaults();
    // The delay memory is left as it is: a host may have resumed the effect
    // from inside the automation that the loads send.
    engine.gainTargets = zeroStereo();
    engine.offsetTargets = zeroStereo();
}

Reverb::~Reverb() {
    // The base would delete the editor only after the parameter table is gone.
    AEffEditor* ownEditor = getEditor();
    setEditor(nullptr);
    delete ownEditor;
    freeMemory();
}

void Reverb::freeMemory() noexcept {
    if (memory) ::operator delete(static_cast<void*>(memory), kMemoryAlignment);
    memory = nullptr;
}

void Reverb::setSampleRate(float newRate) {
    Plug::setSampleRate(newRate);
    rateServable.store(servableRate(newRate), std::memory_order_relaxed);
}

void Reverb::setupForSampleRate() {
    freeMemory();
    const double fs = getSampleRate();
    if (!layoutForRate(fs, layout)) return;

    ReverbEngine& e = engine;
    e.lanes.place(layout);
    // The resume rests the pre-delay smoother on its target, which the last
    // conversion made for the old line: the same setting for the new one.
    const std::int32_t preDelayFrames = layout.regions[kPreDelay].length;
    const float preDelay = param(kPreDelayTime).cookedValue;
    if (preDelay >= 0.0f)
        e.offsetTargets = stereo(preDelayOffsetTarget(preDelay, preDelayFrames), rightOf(e.offsetTargets));
    // Targets stay within 0..N - 2 frames; the half frame more leaves room for
    // the smoother's rounding and keeps the read's second frame within one wrap.
    e.preDelayLimit = both(double(preDelayFrames) - 1.5);
    // The second stage's lengths carry its scale 0.5: (L / 2) m is (L m) / 2
    // exactly, as scaling by a power of two never rounds (and a result too
    // small for a normal number is flushed to zero either way).
    for (int k = 0; k < kDiffuserLineCount / 2; ++k)
        e.pairLengths[k] = stereo(layout.regions[2 * k].length, layout.regions[2 * k + 1].length) *
                           both(k >= kDiffuserLineCount / 4 ? 0.5 : 1.0);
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
    if (!memory || !rateServable.load(std::memory_order_relaxed)) {
        for (std::int32_t j = 0; j < frames; ++j) outputs[0][j] = outputs[1][j] = 0.0;
        return true;
    }
    if (changed) cookParameters();
    const EngineFloatScope scope;
    runFrames(inputs[0], inputs[1], outputs[0], outputs[1], frames);
    return true;
}

// The whole network, one stereo frame per pass. Every line's step is inlined
// so the loop holds no calls but the base's inline noise source and, in the
// frames where a write position wraps, RegionLanes::stepsToWrap.
[[gnu::noinline]] void Reverb::runFrames(const double* inL, const double* inR, double* outL, double* outR,
                                         std::int32_t frames) noexcept {
    ReverbEngine& e = engine;
    char* const mem = reinterpret_cast<char*>(memory);
    const Stereo zero = zeroStereo();
    const Stereo firstBase = both(kFirstStageBase);
    const Stereo secondBase = both(kSecondStageBase);
    const Stereo spreadLeft0 = stereo(kSpreadCos, -kSpreadSin), spreadRight0 = stereo(kSpreadSin, kSpreadCos);
    const Stereo spreadLeft1 = stereo(kSpreadCos, kSpreadSin), spreadRight1 = stereo(-kSpreadSin, kSpreadCos);
    const Stereo loopCos = both(kLoopCos), loopSin = both(kLoopSin);

    // The write positions wrap only in the frames that need it.
    std::int32_t stepsToWrap = e.lanes.stepsToWrap();

    for (std::int32_t j = 0; j < frames; ++j) {
        // The input first: the output arrays may be the input arrays. Then all
        // five draws of the frame at once, which keeps the noise state in
        // registers; nothing else draws in between.
        const Stereo x = stereo(inL[j], inR[j]);
        const FrameNoise n = frameNoise();

        // Input gain (lane 0) and output gain (lane 1) glide together.
        const Stereo gains = e.gains.step(e.gainTargets, e.smootherB, e.smootherA);
        const Stereo g = leftInBoth(gains);
        const Stereo u = (x + (n.n31 + n.n42) * both(kDitherScale)) * g * both(0.25);
        const Stereo c = e.lowPass.step(e.highPass.step(u));

        // Pre-delay offset (lane 0) and modulation depth (lane 1); the depth
        // is never negative, so one clamp serves both lanes.
        const Stereo offsets = e.offsets.step(e.offsetTargets, e.smootherB, e.smootherA);
        const Stereo m01 = e.lfo.step(n.n5, rightInBoth(offsets));
        const Stereo m23 = -m01;

        const Stereo tPre = _mm_min_pd(_mm_max_pd(offsets, zero), e.preDelayLimit);
        const __m128i wholePre = _mm_cvttpd_epi32(tPre);  // lanes: pre-delay, depth (0)
        const Stereo fractionPre = tPre - _mm_cvtepi32_pd(wholePre);
        // Group 4 is loop A, loop B, pre-delay, unused: only the pre-delay moves.
        const bool preDelayAtEnd = e.lanes.readAt(4, _mm_slli_si128(wholePre, 8)) & (1 << (kPreDelay - 16));

        // Rotation of the conditioned input into two stereo pairs.
        const Stereo cl = leftInBoth(c), cr = rightInBoth(c);
        Stereo pair0 = cl * spreadLeft0 + cr * spreadRight0;
        Stereo pair1 = cl * spreadLeft1 + cr * spreadRight1;

        // Four lines per lane group: their read offsets, two lines per
        // register (t = L m q + base, clamped at 0, split into whole frames
        // and a fraction), then the lines, so that only two fractions at a
        // time wait for their lines.
        const auto group = [&](auto groupNumber) {
            constexpr int g = decltype(groupNumber)::value;
            Stereo fraction[2];
            __m128i whole[2];
            for (int h = 0; h < 2; ++h) {
                const int k = 2 * g + h;
                const Stereo base = k >= 4 ? secondBase : firstBase;
                const Stereo t = _mm_max_pd(e.pairLengths[k] * ((k & 1) ? m23 : m01) + base, zero);
                whole[h] = _mm_cvttpd_epi32(t);
                fraction[h] = t - _mm_cvtepi32_pd(whole[h]);
            }
            const auto lines = [&](auto adjacent) {
                constexpr bool a = decltype(adjacent)::value;
                pair0 = runLine<4 * g, a>(e, mem, pair0, leftInBoth(fraction[0]));
                pair1 = runLine<4 * g + 1, a>(e, mem, pair1, rightInBoth(fraction[0]));
                pair0 = runLine<4 * g + 2, a>(e, mem, pair0, leftInBoth(fraction[1]));
                pair1 = runLine<4 * g + 3, a>(e, mem, pair1, rightInBoth(fraction[1]));
            };
            // A read that reaches its region's last frame is rare: for the
            // modulation depths of the parameter's range, in a few frames of
            // a hundred for a group.
            const __m128i n = _mm_unpacklo_epi64(whole[0], whole[1]);
            if (__builtin_expect(e.lanes.readInside(g, n) == 0, 1)) {
                lines(std::true_type());
            } else {
                e.lanes.readOffsets(g, n);
                lines(std::false_type());
            }
        };
        group(std::integral_constant<int, 0>());
        group(std::integral_constant<int, 1>());
        // Loop returns, channel-swapped, between the stages.
        pair0 = pair0 + swapped(e.loopDamping[0].step(frameAt(mem, e.lanes.write[kLoopA])));
        pair1 = pair1 + swapped(e.loopDamping[1].step(frameAt(mem, e.lanes.write[kLoopB])));
        group(std::integral_constant<int, 2>());
        group(std::integral_constant<int, 3>());

        std::uint32_t preDelayNext = e.lanes.at[kPreDelay] + kFrameBytes;
        if (__builtin_expect(preDelayAtEnd, 0)) preDelayNext -= e.lanes.length[kPreDelay];
        const Stereo wet = e.dcBlocker.step(
            interpolate(frameAt(mem, e.lanes.at[kPreDelay]), frameAt(mem, preDelayNext), leftInBoth(fractionPre)));
        storeFrame(mem, e.lanes.write[kPreDelay], pair0 + pair1);
        storeFrame(mem, e.lanes.write[kLoopA], loopCos * pair0 - loopSin * pair1);
        storeFrame(mem, e.lanes.write[kLoopB], loopSin * pair0 + loopCos * pair1);
        e.lanes.step();
        if (--stepsToWrap == 0) {
            e.lanes.wrap();
            stepsToWrap = e.lanes.stepsToWrap();
        }

        const Stereo y = x * e.dryGain + rightInBoth(gains) * wet * g;
        // Rounded to single precision under the engine's rounding toward zero.
        const Stereo rounded = _mm_cvtps_pd(_mm_cvtpd_ps(y));
        _mm_storel_pd(outL + j, rounded);
        _mm_storeh_pd(outR + j, rounded);
    }
}

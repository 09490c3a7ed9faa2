// The per-frame network over a block, compiled once per instruction set
// (FrameLoopSse2.cpp, FrameLoopSse41.cpp, FrameLoopAvx.cpp, FrameLoopAvx2.cpp)
// from this one template. Each set performs the same IEEE operations in the
// same order; the later ones only encode them better, and SSE4.1 truncates
// with roundsd. Include it only from those files.
//
// Isa names the set's truncation (PlugCore::Sse2Truncate or Sse41Truncate) and
// its register type for PairLanes (SplitLanes, or AvxLanes with AVX).
//
// A block is cut into chunks of up to kChunkFrames frames, and each chunk runs
// through the network one stage at a time: the input stage (with the loop
// returns) for every frame of the chunk, then (with AVX) the lines' read
// offsets, then the diffuser lines four at a time (their reads in one loop,
// both pairs' recurrences in the next), then the output stage. A stage keeps
// its states and coefficients in registers for the whole chunk, and stages
// hand their frames on in arrays on the stack (the Chunk, about 38 KB).
// The order of every stage's own operations is that of the frame-by-frame
// equations, and each stage reads only delay memory that earlier frames
// wrote, so the results are the same.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/NoiseSource.h"
#include "reverb/EnginePaths.h"
#include "reverb/PairLanes.h"
#include "reverb/ReverbEngine.h"

namespace FrameLoop {

// Whole part of t for t in [0, 2^31), as an integer and as a double.
template <class Truncate>
[[gnu::always_inline]] inline Stereo wholePart(Stereo t, __m128i& whole) noexcept {
    whole = _mm_cvttpd_epi32(t);
    return Truncate::whole(t);
}

struct Chunk {
    // The two pairs, as the line stages keep them (keepFrames, PairLanes.h).
    PairLanes pairs[kChunkFrames];
    alignas(16) Stereo input[kChunkFrames];
    alignas(16) Stereo gains[kChunkFrames];        // input gain, output gain
    alignas(16) Stereo offsets[kChunkFrames + 1];  // pre-delay offset, modulation depth; the last again after them
    PairLanes modulation[kChunkFrames];            // m0, m1, m2 = -m0, m3 = -m1
    PairLanes loopReturns[kChunkFrames];           // into pair 0, into pair 1, kept as in registers
    PairLanes reflections[kChunkFrames];           // the second line pair's reflected reads
    Stereo largestModulation;                      // the largest |m0| and |m1| of the chunk
    // Where a pair is one register: the read offsets of each group of four
    // lines (2k to 2k + 3 in group k / 2) as the byte distances of their
    // whole frames from the chunk's first write positions, and fractions.
    // Once a group has read, its fractions' room holds its first pair's
    // reflections, which keeps the chunk smaller for the cache.
    alignas(16) std::uint32_t readAhead[kDiffuserLineCount / 4][kChunkFrames][4];
    PairLanes offsetFractions[kDiffuserLineCount / 4][kChunkFrames];
};

// Two stereo sections side by side as the lanes of one register type:
// coefficients in C, states in V (the same type but where a pair's step
// shares its coefficients between channels).
template <class C, class V>
struct SectionPair {
    C k, p, b0, b1, b2;
    V s1, s2;

    [[gnu::always_inline]] SectionPair(const NormalizedSection& a, const NormalizedSection& b) noexcept {
        fromFrames(k, a.k, b.k);
        fromFrames(p, a.p, b.p);
        fromFrames(b0, a.b0, b.b0);
        fromFrames(b1, a.b1, b.b1);
        fromFrames(b2, a.b2, b.b2);
        fromFrames(s1, a.s1, b.s1);
        fromFrames(s2, a.s2, b.s2);
    }
    [[gnu::always_inline]] V step(V x) noexcept { return normalizedStep(k, p, b0, b1, b2, s1, s2, x); }
    [[gnu::always_inline]] void storeStates(NormalizedSection& a, NormalizedSection& b) const noexcept {
        toFrames(s1, a.s1, b.s1);
        toFrames(s2, a.s2, b.s2);
    }
};

// Read-offset bases of the two stages of lines, in frames.
[[gnu::always_inline]] inline Stereo readOffsetBase(int group) noexcept {
    return both(group >= kDiffuserLineCount / 8 ? 1.025000000372529 : 1.0500000007450581);
}

// The read offsets of the four lines 2k to 2k + 3 (group k / 2) for frame j,
// in frames: t = L m q + base, at least 0.
template <class Lanes>
struct GroupOffsets {
    Lanes lengths, base;

    GroupOffsets() = default;
    [[gnu::always_inline]] GroupOffsets(const ReverbEngine& e, int group) noexcept {
        fromFrames(lengths, e.pairLengths[2 * group], e.pairLengths[2 * group + 1]);
        fromFrames(base, readOffsetBase(group), readOffsetBase(group));
    }
    [[gnu::always_inline]] Lanes at(const Chunk& c, std::int32_t j) const noexcept {
        Lanes m;
        load(m, c.modulation[j]);
        return forModulation(m);
    }
    // The same from the frame's modulation, as Chunk::modulation holds it.
    [[gnu::always_inline]] Lanes forModulation(Lanes m) const noexcept { return atLeastZero(lengths * m + base); }
};

// Where a pair is one register: every group's read offsets for the chunk,
// t = L m q + base, at least 0, in whole frames and fractions, in a pass of
// their own. The reads then find them ready, and their loads wait for no
// conversion.
//
// Beside them, a noise draw per frame for the next chunk into `drawn` (and
// moves it on): the pass has room for the draws' chain of dependent operations.
template <class Isa>
[[gnu::always_inline]] inline void groupReadOffsets(const ReverbEngine& e, Chunk& c, std::int32_t frames,
                                                    PlugCore::NoiseSource& noiseSource, double*& drawn) noexcept {
    using Lanes = typename Isa::Lanes;
    constexpr int kGroups = kDiffuserLineCount / 4;
    GroupOffsets<Lanes> offsets[kGroups];
    for (int g = 0; g < kGroups; ++g) offsets[g] = GroupOffsets<Lanes>(e, g);
    PlugCore::NoiseSource noise = noiseSource;
    double* d = drawn;
    __m128i frame = _mm_setzero_si128();
    for (std::int32_t j = 0; j < frames; ++j) {
        Lanes m;
        load(m, c.modulation[j]);
        for (int g = 0; g < kGroups; ++g) {
            const Lanes t = offsets[g].forModulation(m);
            store(c.offsetFractions[g][j], t - wholePartsAhead(t, frame, c.readAhead[g][j]));
        }
        frame = _mm_add_epi32(frame, _mm_set1_epi32(1));
        d[j] = noise.drawPhase<typename Isa::Truncate>();
    }
    noiseSource = noise;
    drawn += frames;
}

// Input filter, gains, modulation, the rotation into two pairs, and the
// loop returns.
template <class Isa>
[[gnu::always_inline]] inline void inputStage(ReverbEngine& e, const char* mem, const FrameArrays& io, Chunk& c,
                                              std::int32_t frames) noexcept {
    // cos(pi/3) and sin(pi/3) as their doubles, the same on both systems.
    constexpr double kCos = 0.5000000000000001, kSin = 0.8660254037844386;
    const Stereo spreadLeft0 = stereo(kCos, -kSin), spreadRight0 = stereo(kSin, kCos);
    const Stereo spreadLeft1 = stereo(kCos, kSin), spreadRight1 = stereo(-kSin, kCos);
    const Stereo ditherScale = both(0x1p-23), quarter = both(0.25);
    const Stereo gainTargets = e.gainTargets, offsetTargets = e.offsetTargets;
    const Stereo b = e.smootherB, a = e.smootherA;
    SmootherPair gains = e.gains, offsets = e.offsets;
    NormalizedSection highPass = e.highPass, lowPass = e.lowPass;
    Lfo lfo = e.lfo;
    // The loop delays' damped returns, channel-swapped, which enter between
    // the two stages of lines. They read the oldest frames, which only the
    // output stage of this chunk overwrites (a chunk is never longer than a
    // loop delay), so they are ready here, beside the input's own work.
    // Both sections side by side, as the lanes of a pair of lines.
    // (In the register types of a pair's step: with SSE, channel by channel.)
    using Lanes = typename Isa::Lanes;
    using DampingLanes = typename PairStepTypes<Lanes>::V;
    SectionPair<typename PairStepTypes<Lanes>::Shared, DampingLanes> damping(e.loopDamping[0], e.loopDamping[1]);
    const RegionCursor loopA = e.cursors[kLoopA], loopB = e.cursors[kLoopB];
    // Two loops, each with fewer values to keep than the two together: the
    // modulation and the loop returns, then the input's own work.
    const double* n = e.noise.values + e.noise.first;
    Stereo largest = zeroStereo();
    for (std::int32_t j = 0; j < frames; ++j) {
        const Stereo o = offsets.step(offsetTargets, b, a);
        c.offsets[j] = o;
        const Stereo m = lfo.step(PlugCore::NoiseSource::value(n[kDrawsPerFrame * j + 4]), rightInBoth(o));
        _mm_store_pd(c.modulation[j].lane, m);
        _mm_store_pd(c.modulation[j].lane + 2, -m);
        largest = _mm_max_pd(largest, absolute(m));
        DampingLanes delayed;
        const std::uint32_t oldest = std::uint32_t(j) * kFrameBytes;
        fromFrames(delayed, frameAt(mem, loopA.writeAt(oldest)), frameAt(mem, loopB.writeAt(oldest)));
        keep(c.loopReturns[j], otherChannel(damping.step(delayed)));
    }
    // The input with its dither and gain, before the filters.
    const auto conditioned = [&](std::int32_t j) __attribute__((always_inline)) {
        const Stereo x = stereo(io.inL[j], io.inR[j]);
        c.input[j] = x;
        const double* nj = n + kDrawsPerFrame * j;
        const Stereo n12 = PlugCore::NoiseSource::values(_mm_loadu_pd(nj));
        const Stereo n34 = PlugCore::NoiseSource::values(_mm_loadu_pd(nj + 2));
        // (n3 + n4, n1 + n2): the dither of the left and of the right channel.
        const Stereo dither = _mm_unpacklo_pd(n34, n12) + _mm_unpackhi_pd(n34, n12);
        const Stereo g = gains.step(gainTargets, b, a);
        c.gains[j] = g;
        return (x + dither * ditherScale) * leftInBoth(g) * quarter;
    };
    // The rotation of the filtered input into the two pairs.
    const auto rotated = [&](std::int32_t j, Stereo filtered) __attribute__((always_inline)) {
        const Stereo cl = leftInBoth(filtered), cr = rightInBoth(filtered);
        keepFrames<Lanes>(c.pairs[j], cl * spreadLeft0 + cr * spreadRight0, cl * spreadLeft1 + cr * spreadRight1);
    };
    // The high-pass of frame j runs beside the low-pass of frame j - 2, which
    // takes what the high-pass gave two frames before, as the lanes of a
    // pair: the low-pass waits for no value of the frame before.
    // The high-pass of frames j - 2 and j - 1.
    Stereo earlier = highPass.step(conditioned(0));
    Stereo later = frames > 1 ? highPass.step(conditioned(1)) : zeroStereo();
    {
        SectionPair<Lanes, Lanes> filters(highPass, lowPass);
        for (std::int32_t j = 2; j < frames; ++j) {
            Lanes in;
            fromFrames(in, conditioned(j), earlier);
            Stereo lowPassed;
            earlier = later;
            toFrames(filters.step(in), later, lowPassed);
            rotated(j - 2, lowPassed);
        }
        filters.storeStates(highPass, lowPass);
    }
    if (frames > 1) {
        rotated(frames - 2, lowPass.step(earlier));
        rotated(frames - 1, lowPass.step(later));
    } else {
        rotated(0, lowPass.step(earlier));
    }
    damping.storeStates(e.loopDamping[0], e.loopDamping[1]);
    // The output stage works out its offsets one frame ahead.
    c.offsets[frames] = c.offsets[frames - 1];
    c.largestModulation = largest;
    // Only the states moved.
    e.gains = gains;
    e.offsets = offsets;
    e.highPass.s1 = highPass.s1;
    e.highPass.s2 = highPass.s2;
    e.lowPass.s1 = lowPass.s1;
    e.lowPass.s2 = lowPass.s2;
    e.lfo.phase = lfo.phase;
}

// Frame j's write position in a region, with the wrap or (where no end is
// in reach) without.
template <bool wrap>
[[gnu::always_inline]] inline std::size_t writeOffset(const RegionCursor& r, std::int32_t j) noexcept {
    if constexpr (wrap)
        return r.writeAt(std::uint32_t(j) * kFrameBytes);
    else
        return r.insideAt(std::size_t(j) * kFrameBytes);
}

// The byte distance of a read n frames after frame j's write position from
// the chunk's first.
[[gnu::always_inline]] inline std::uint32_t readDistance(std::uint32_t n, std::int32_t j) noexcept {
    return (n + std::uint32_t(j)) * kFrameBytes;
}

// Lines 2k and 2k + 1 through a chunk: their step and cursors.
template <class Isa, int k>
struct PairRun {
    static constexpr int kIndex = k;
    using Truncate = typename Isa::Truncate;
    using V = typename PairStepTypes<typename Isa::Lanes>::V;
    DiffuserPairStep<V, typename PairStepTypes<typename Isa::Lanes>::Shared> pair;
    RegionCursor first, second;
    std::uint32_t reach0, reach1;  // the furthest frame each line's reads reach in the chunk

    // The step is taken from the engine only by start, where the chunk's form
    // needs it here. Without the chunk, for a stage that needs no reach.
    [[gnu::always_inline]] explicit PairRun(const ReverbEngine& e) noexcept
        : first(e.cursors[2 * k]), second(e.cursors[2 * k + 1]), reach0(0), reach1(0) {}
    [[gnu::always_inline]] PairRun(const ReverbEngine& e, const Chunk& c, std::int32_t frames) noexcept : PairRun(e) {
        // The lines' whole read offsets are at most those of the chunk's
        // largest modulation (the operations are monotonic).
        __m128i largestWhole;
        wholePart<Truncate>(e.pairLengths[k] * c.largestModulation + base(), largestWhole);
        reach0 = std::uint32_t(frames + _mm_cvtsi128_si32(largestWhole));
        reach1 = std::uint32_t(frames + _mm_cvtsi128_si32(_mm_shuffle_epi32(largestWhole, 1)));
    }
    [[gnu::always_inline]] void start(const ReverbEngine& e) noexcept { pair = decltype(pair)(e.lines[k]); }
    // After the chunk's frames (from start on).
    [[gnu::always_inline]] void finish(ReverbEngine& e, std::int32_t frames) const noexcept {
        pair.storeStates(e.lines[k]);
        e.cursors[2 * k].skip(frames);
        e.cursors[2 * k + 1].skip(frames);
    }
    // Read-offset bases of the two stages, in frames.
    [[gnu::always_inline]] static Stereo base() noexcept { return readOffsetBase(k / 2); }
    // Whether a read or write of either line reaches its region's end within the chunk.
    [[gnu::always_inline]] bool wraps() const noexcept {
        return first.reachesEndWithin(reach0) || second.reachesEndWithin(reach1);
    }
    // How many of the chunk's first frames read and write both lines without
    // reaching either region's end.
    [[gnu::always_inline]] std::int32_t framesBeforeEnds(std::int32_t frames) const noexcept {
        const std::uint32_t a = first.framesBeforeEnd(reach0 - std::uint32_t(frames)),
                            b = second.framesBeforeEnd(reach1 - std::uint32_t(frames));
        const std::uint32_t n = a < b ? a : b;
        return n < std::uint32_t(frames) ? std::int32_t(n) : frames;
    }
    // Whether every read of the chunk finds a frame written before the chunk.
    [[gnu::always_inline]] bool readsOnlyEarlierFrames() const noexcept {
        return first.seesOnlyEarlierFramesWithin(reach0) && second.seesOnlyEarlierFramesWithin(reach1);
    }
    // The junctions for frame j with the values x entering them and the
    // reflections r; writes both regions and returns the junction outputs.
    template <bool wrap>
    [[gnu::always_inline]] V junctions(char* mem, const Chunk& c, std::int32_t j, V x, V r) noexcept {
        if constexpr (k == kDiffuserLineCount / 4) {
            V returns;
            takeKept(returns, c.loopReturns[j]);
            x = x + returns;
        }
        V toRegion;
        const V out = pair.step(x, r, toRegion);
        Stereo toFirst, toSecond;
        toFrames(toRegion, toFirst, toSecond);
        storeFrame(mem, writeOffset<wrap>(first, j), toFirst);
        storeFrame(mem, writeOffset<wrap>(second, j), toSecond);
        return out;
    }
    // Whether a write of either line reaches its region's end within the chunk.
    [[gnu::always_inline]] bool writesWrap(std::int32_t frames) const noexcept {
        return first.reachesEndWithin(std::uint32_t(frames)) || second.reachesEndWithin(std::uint32_t(frames));
    }
};

// Two lines' fractional reads, A + (B - A) f per lane, of the frames at the
// byte distances ahead0 and ahead1 (readDistance) from the chunk's first
// write positions of a and b and the frames after them.
template <class Lanes, bool wrap, class F>
[[gnu::always_inline]] inline Lanes fractionalReads(const char* mem, const RegionCursor& a, const RegionCursor& b,
                                                    std::uint32_t ahead0, std::uint32_t ahead1, F f) noexcept {
    Lanes A, B;
    if constexpr (wrap) {
        // Each read's frames stay side by side unless the first is its
        // region's last, or (rarely) lies a second region length on.
        const std::uint32_t at0 = a.wrapped(a.write + ahead0), at1 = b.wrapped(b.write + ahead1);
        if (__builtin_expect(at0 < a.last && at1 < b.last, 1)) {
            adjacentFrames(A, B, mem, at0, at1);
        } else {
            std::uint32_t first0, next0, first1, next1;
            a.readAt(ahead0, first0, next0);
            b.readAt(ahead1, first1, next1);
            fromFrames(A, frameAt(mem, first0), frameAt(mem, first1));
            fromFrames(B, frameAt(mem, next0), frameAt(mem, next1));
        }
    } else {
        adjacentFrames(A, B, mem, a.insideAt(ahead0), b.insideAt(ahead1));
    }
    return A + (B - A) * f;
}

// A pair's reads through a chunk where they find only frames written before
// it (the SSE paths): the reflections of frame j into reflected[j + 1], and
// beside them, where `draw`, a noise draw per frame, whose chain is long. A
// function of its own, as is each loop below, so that the compiler gives
// the loop's few values all the registers.
template <class Isa, bool wrap, bool draw, int half>
[[gnu::noinline]] void pairReads(const char* mem, const Chunk& c, std::int32_t frames, const DiffuserPair& line,
                                 RegionCursor a, RegionCursor b, Stereo lengths, Stereo base, PairLanes* reflected,
                                 PlugCore::NoiseSource& noiseSource, double*& drawn) noexcept {
    using Truncate = typename Isa::Truncate;
    const DiffuserPairStep<ChannelLanes, PerLine> step(line);
    PlugCore::NoiseSource noise = noiseSource;
    double* d = drawn;
    for (std::int32_t j = 0; j < frames; ++j) {
        // t = L m q + base, at least 0, in whole frames and a fraction.
        const Stereo m = _mm_load_pd(c.modulation[j].lane + 2 * half);
        const Stereo t = _mm_max_pd(lengths * m + base, zeroStereo());
        __m128i whole;
        const PerLine fraction{t - wholePart<Truncate>(t, whole)};
        const auto n0 = std::uint32_t(_mm_cvtsi128_si32(whole)),
                   n1 = std::uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 1)));
        keep(reflected[j + 1], step.reflection(fractionalReads<ChannelLanes, wrap>(mem, a, b, readDistance(n0, j),
                                                                                   readDistance(n1, j), fraction)));
        if constexpr (draw) *d++ = noise.template drawPhase<Truncate>();
    }
    noiseSource = noise;
    drawn = d;
}

// One channel of a pair's step: each line's left or right lane, with the
// coefficients, which both channels share.
template <class Step>
[[gnu::always_inline]] inline DiffuserPairStep<PerLine> channelOf(const Step& s,
                                                                  Stereo ChannelLanes::*channel) noexcept {
    DiffuserPairStep<PerLine> h;
    h.cA = s.cA, h.cB = s.cB, h.a = s.a, h.k = s.k, h.p = s.p, h.b0 = s.b0, h.b1 = s.b1, h.b2 = s.b2;
    h.vp = {s.vp.*channel}, h.s1 = {s.s1.*channel}, h.s2 = {s.s2.*channel};
    return h;
}

// A pair's recurrences through a chunk, channel by channel, with the
// reflections of frame j in reflected[j + 1] and the previous rp in
// reflected[0]: each channel's rp is taken back from there rather than held,
// and only one channel's intermediate values are live at a time, so that
// the states and coefficients stay in the sixteen registers.
template <class Isa, bool wrap, bool withReturns>
[[gnu::noinline]] void pairRecurrences(char* mem, Chunk& c, std::int32_t frames, DiffuserPair& line,
                                       RegionCursor& firstCursor, RegionCursor& secondCursor,
                                       const PairLanes* reflected) noexcept {
    DiffuserPairStep<ChannelLanes, PerLine> pair(line);
    DiffuserPairStep<PerLine> left = channelOf(pair, &ChannelLanes::left),
                              right = channelOf(pair, &ChannelLanes::right);
    RegionCursor first = firstCursor, second = secondCursor;
    // One channel (0 left, 1 right) of ChannelLanes kept as they are in registers.
    const auto channelIn = [](const PairLanes& m, int channel) __attribute__((always_inline)) {
        return PerLine{_mm_load_pd(m.lane + 2 * channel)};
    };
    // Each channel's values are loaded where its step uses them.
    const auto channelStep = [&](DiffuserPairStep<PerLine> & step, std::int32_t j, int channel, PerLine& toRegion)
        __attribute__((always_inline)) {
        PerLine x = channelIn(c.pairs[j], channel);
        if constexpr (withReturns) x = x + channelIn(c.loopReturns[j], channel);
        step.rp = channelIn(reflected[j], channel);
        return step.step(x, channelIn(reflected[j + 1], channel), toRegion);
    };
    for (std::int32_t j = 0; j < frames; ++j) {
        PerLine toLeft, toRight;
        const PerLine outLeft = channelStep(left, j, 0, toLeft);
        _mm_store_pd(c.pairs[j].lane, outLeft.v);
        const PerLine outRight = channelStep(right, j, 1, toRight);
        _mm_store_pd(c.pairs[j].lane + 2, outRight.v);
        Stereo toFirst, toSecond;
        toFrames(ChannelLanes{toLeft.v, toRight.v}, toFirst, toSecond);
        storeFrame(mem, writeOffset<wrap>(first, j), toFirst);
        storeFrame(mem, writeOffset<wrap>(second, j), toSecond);
    }
    first.skip(frames);
    second.skip(frames);
    pair.vp = {left.vp.v, right.vp.v};
    takeKept(pair.rp, reflected[frames]);
    pair.s1 = {left.s1.v, right.s1.v};
    pair.s2 = {left.s2.v, right.s2.v};
    pair.storeStates(line);
    firstCursor.write = first.write;
    secondCursor.write = second.write;
}

// Lines 2k to 2k + 3 where a pair takes two registers (the SSE paths), in
// ChannelLanes, with which one pair's recurrence nearly fits in the sixteen
// registers (two pairs' would not), so each pair runs in a loop of its own.
// Where every read of the chunk finds frames written before it, each pair's
// reads run first, in a loop of their own, and each loop is a function of
// its own with the form its own reads or writes need.
template <class Isa, int draws, class P, class Q, class Lanes>
[[gnu::always_inline]] inline void pairsByChannel(ReverbEngine& e, char* mem, Chunk& c, std::int32_t frames, P& p, Q& q,
                                                  PlugCore::NoiseSource& noise, double*& d,
                                                  const GroupOffsets<Lanes>& offsets) noexcept {
    using Truncate = typename Isa::Truncate;
    using V = ChannelLanes;
    if (p.readsOnlyEarlierFrames() && q.readsOnlyEarlierFrames()) {
        // Frame j's reflections in slot j + 1, the previous ones in slot 0.
        // The lines, states and cursors are taken from the engine and go back to it there.
        constexpr int k = P::kIndex;
        PairLanes reflected[2][kChunkFrames + 1];
        for (int i = 0; i < 2; ++i) {
            V rp;
            load(rp, e.lines[k + i].rp);
            keep(reflected[i][0], rp);
        }
        RegionCursor* cursors = e.cursors + 2 * k;
        // Each loop takes the form without wrap checks unless its own reads
        // or writes come within reach of a region's end.
        const auto wrapping = [](bool wraps, auto f) __attribute__((always_inline)) {
            if (wraps)
                f(std::true_type());
            else
                f(std::false_type());
        };
        wrapping(
            p.wraps(), [&](auto w) __attribute__((always_inline)) {
                pairReads<Isa, decltype(w)::value, true, 0>(mem, c, frames, e.lines[k], cursors[0], cursors[1],
                                                            offsets.lengths.first, offsets.base.first, reflected[0],
                                                            noise, d);
            });
        wrapping(
            q.wraps(), [&](auto w) __attribute__((always_inline)) {
                pairReads<Isa, decltype(w)::value, draws == 2, 1>(mem, c, frames, e.lines[k + 1], cursors[2],
                                                                  cursors[3], offsets.lengths.second,
                                                                  offsets.base.second, reflected[1], noise, d);
            });
        wrapping(
            p.writesWrap(frames), [&](auto w) __attribute__((always_inline)) {
                pairRecurrences<Isa, decltype(w)::value, k == kDiffuserLineCount / 4>(
                    mem, c, frames, e.lines[k], cursors[0], cursors[1], reflected[0]);
            });
        wrapping(
            q.writesWrap(frames), [&](auto w) __attribute__((always_inline)) {
                pairRecurrences<Isa, decltype(w)::value, false>(mem, c, frames, e.lines[k + 1], cursors[2], cursors[3],
                                                                reflected[1]);
            });
        return;
    }
    // Each frame's reads between the writes of the frames before and its own,
    // a pair at a time: its lines' offsets in `lanes` of the group's.
    p.start(e);
    q.start(e);
    const auto interleaved = [&](auto& pair, Stereo Lanes::*lanes, int lane, bool draw) __attribute__((always_inline)) {
        for (std::int32_t j = 0; j < frames; ++j) {
            std::uint32_t n[4];
            const Lanes t = offsets.at(c, j);
            const PerLine f{(t - wholeParts<Truncate>(t, n)).*lanes};
            V x;
            takeKept(x, c.pairs[j]);
            const V r = pair.pair.reflection(fractionalReads<V, true>(
                mem, pair.first, pair.second, readDistance(n[lane], j), readDistance(n[lane + 1], j), f));
            keep(c.pairs[j], pair.template junctions<true>(mem, c, j, x, r));
            if (draw) *d++ = noise.drawPhase<Truncate>();
        }
    };
    interleaved(p, &Lanes::first, 0, true);
    interleaved(q, &Lanes::second, 2, draws == 2);
    p.finish(e, frames);
    q.finish(e, frames);
}

// Lines 2k to 2k + 3 through a chunk where a pair is one register and every
// read finds frames written before the chunk: their reads first, in a loop
// of their own (the frames from `inside` on may reach a region's end), then
// both pairs' recurrences side by side in one loop, where no read lengthens
// their chains of dependent operations: pair k + 1 one frame behind pair k,
// so that both start each frame from values already made. Beside the
// recurrences, a noise draw per frame into `drawn`. The pairs' states and
// cursors are taken from the engine and go back to it here. A function of
// its own, so that the compiler gives the loops' values all the registers.
template <class Isa, int k, bool writesWrap>
[[gnu::noinline]] void readsThenRecurrences(ReverbEngine& e, char* mem, Chunk& c, std::int32_t frames,
                                            std::int32_t inside, PlugCore::NoiseSource& noiseSource,
                                            double*& drawn) noexcept {
    using Lanes = typename Isa::Lanes;
    using Truncate = typename Isa::Truncate;
    PairRun<Isa, k> p(e);
    PairRun<Isa, k + 1> q(e);
    p.start(e);
    q.start(e);
    // Pair k's reflections of frame j where the group's fractions of it were.
    PairLanes* const reflections0 = c.offsetFractions[k / 2];
    const auto readFrames = [&](std::int32_t from, std::int32_t to, auto wrapping) __attribute__((always_inline)) {
        constexpr bool wrap = decltype(wrapping)::value;
        for (std::int32_t j = from; j < to; ++j) {
            const std::uint32_t* ahead = c.readAhead[k / 2][j];
            Lanes fractions, f0, f1;
            load(fractions, c.offsetFractions[k / 2][j]);
            spreadOverChannels(fractions, f0, f1);
            store(reflections0[j],
                  p.pair.reflection(fractionalReads<Lanes, wrap>(mem, p.first, p.second, ahead[0], ahead[1], f0)));
            store(c.reflections[j],
                  q.pair.reflection(fractionalReads<Lanes, wrap>(mem, q.first, q.second, ahead[2], ahead[3], f1)));
        }
    };
    readFrames(0, inside, std::false_type());
    readFrames(inside, frames, std::true_type());

    PlugCore::NoiseSource noise = noiseSource;
    double* d = drawn;
    Lanes between;
    {
        Lanes x, r0;
        load(x, c.pairs[0]);
        load(r0, reflections0[0]);
        between = p.template junctions<writesWrap>(mem, c, 0, x, r0);
    }
    for (std::int32_t j = 1; j < frames; ++j) {
        Lanes x, r0, r1;
        load(x, c.pairs[j]);
        load(r0, reflections0[j]);
        load(r1, c.reflections[j - 1]);
        const Lanes next = p.template junctions<writesWrap>(mem, c, j, x, r0);
        store(c.pairs[j - 1], q.template junctions<writesWrap>(mem, c, j - 1, between, r1));
        between = next;
        *d++ = noise.drawPhase<Truncate>();
    }
    {
        Lanes r1;
        load(r1, c.reflections[frames - 1]);
        store(c.pairs[frames - 1], q.template junctions<writesWrap>(mem, c, frames - 1, between, r1));
        *d++ = noise.drawPhase<Truncate>();
    }
    p.finish(e, frames);
    q.finish(e, frames);
    noiseSource = noise;
    drawn = d;
}

// Lines 2k to 2k + 3, which also draw `draws` noise phases per frame for
// the next chunk into `drawn` (and move it on), where the draws' latency
// hides behind the lines' work.
//
// Where a pair's lanes are one register and every read of the chunk finds
// frames written before it (always, but at very low rates or extreme
// modulation), the reads run first and then the recurrences
// (readsThenRecurrences). Otherwise the reads of each frame come between the
// writes of the frames before and its own. Each form puts the pairs' states
// and cursors back in the engine.
template <class Isa, int k, int draws>
[[gnu::always_inline]] inline void linePairs(ReverbEngine& e, char* mem, Chunk& c, std::int32_t frames,
                                             PlugCore::NoiseSource& noiseSource, double*& drawn) noexcept {
    using Lanes = typename Isa::Lanes;
    using Truncate = typename Isa::Truncate;
    static_assert(k % 2 == 0 && (draws == 1 || draws == 2));
    PairRun<Isa, k> p(e, c, frames);
    PairRun<Isa, k + 1> q(e, c, frames);
    const GroupOffsets<Lanes> offsets(e, k / 2);
    PlugCore::NoiseSource noise = noiseSource;
    double* d = drawn;
    const auto run = [&](auto wrapping) __attribute__((always_inline)) {
        constexpr bool wrap = decltype(wrapping)::value;
        if constexpr (!kPairInOneRegister<Lanes>) {
            pairsByChannel<Isa, draws>(e, mem, c, frames, p, q, noise, d, offsets);
        } else if (p.readsOnlyEarlierFrames() && q.readsOnlyEarlierFrames()) {
            static_assert(draws == 1);
            // Where an end comes within reach, the frames before it still
            // read without the wrap. The recurrences only write, so they
            // take the wrap only where a write reaches an end.
            const std::int32_t inside =
                wrap ? std::min(p.framesBeforeEnds(frames), q.framesBeforeEnds(frames)) : frames;
            if (p.writesWrap(frames) || q.writesWrap(frames))
                readsThenRecurrences<Isa, k, true>(e, mem, c, frames, inside, noise, d);
            else
                readsThenRecurrences<Isa, k, false>(e, mem, c, frames, inside, noise, d);
        } else {
            p.start(e);
            q.start(e);
            for (std::int32_t j = 0; j < frames; ++j) {
                std::uint32_t n[4];
                Lanes f0, f1, x, r0, r1;
                const Lanes t = offsets.at(c, j);
                spreadOverChannels(t - wholeParts<Truncate>(t, n), f0, f1);
                r0 = p.pair.reflection(fractionalReads<Lanes, wrap>(mem, p.first, p.second, readDistance(n[0], j),
                                                                    readDistance(n[1], j), f0));
                r1 = q.pair.reflection(fractionalReads<Lanes, wrap>(mem, q.first, q.second, readDistance(n[2], j),
                                                                    readDistance(n[3], j), f1));
                load(x, c.pairs[j]);
                x = p.template junctions<wrap>(mem, c, j, x, r0);
                store(c.pairs[j], q.template junctions<wrap>(mem, c, j, x, r1));
                for (int i = 0; i < draws; ++i) *d++ = noise.drawPhase<Truncate>();
            }
            p.finish(e, frames);
            q.finish(e, frames);
        }
    };
    if (p.wraps() || q.wraps())
        run(std::true_type());
    else
        run(std::false_type());
    noiseSource = noise;
    drawn += draws * frames;
}

// The pre-delay read and its DC blocker, the writes into the pre-delay and
// the loop delays, and the output. A function of its own, so that its loop
// keeps the output's addresses in registers rather than among the whole
// chunk's values on the stack.
template <class Isa>
[[gnu::noinline]] void outputStage(ReverbEngine& e, char* mem, const Chunk& c, const FrameArrays& io,
                                   std::int32_t frames) noexcept {
    using Truncate = typename Isa::Truncate;
    // cos(pi/4 - 0.01) and sin(pi/4 - 0.01) as their doubles.
    const Stereo loopCos = both(0.7141423761034396), loopSin = both(0.7000004761807905);
    const Stereo zero = zeroStereo(), dry = e.dryGain, limit = e.preDelayLimit;
    DcBlocker dc = e.dcBlocker;
    // Copied, since the stores below could reach io for all the compiler knows.
    double* const outL = io.outL;
    double* const outR = io.outR;
    RegionCursor pre = e.cursors[kPreDelay], a = e.cursors[kLoopA], b = e.cursors[kLoopB];
    // Lane 0: the pre-delay offset of frame j, kept inside the line whatever
    // it is, in whole frames and a fraction. Worked out one frame ahead, so
    // that the frame's loads need not wait for it.
    const auto offsetAt = [&](std::int32_t j, __m128i & whole) __attribute__((always_inline)) {
        const Stereo t = _mm_min_pd(_mm_max_pd(c.offsets[j], zero), limit);
        return t - wholePart<Truncate>(t, whole);
    };
    __m128i whole;
    Stereo nextFraction = offsetAt(0, whole);
    const auto frame = [&](std::int32_t j, auto wrapping) __attribute__((always_inline)) {
        constexpr bool wrap = decltype(wrapping)::value;
        const Stereo fraction = nextFraction;
        std::uint32_t at, next;
        const std::uint32_t ahead = readDistance(std::uint32_t(_mm_cvtsi128_si32(whole)), j);
        if constexpr (wrap)
            pre.readAt(ahead, at, next);
        else
            pre.readAtInside(ahead, at, next);
        nextFraction = offsetAt(j + 1, whole);
        const Stereo wet = dc.step(interpolate(frameAt(mem, at), frameAt(mem, next), leftInBoth(fraction)));
        Stereo pair0, pair1;
        takeFrames<typename Isa::Lanes>(c.pairs[j], pair0, pair1);
        storeFrame(mem, writeOffset<wrap>(pre, j), pair0 + pair1);
        storeFrame(mem, writeOffset<wrap>(a, j), loopCos * pair0 - loopSin * pair1);
        storeFrame(mem, writeOffset<wrap>(b, j), loopSin * pair0 + loopCos * pair1);
        const Stereo g = c.gains[j];
        const Stereo y = c.input[j] * dry + rightInBoth(g) * wet * leftInBoth(g);
        // Rounded to single precision under the engine's rounding toward zero.
        const Stereo rounded = _mm_cvtps_pd(_mm_cvtpd_ps(y));
        _mm_storel_pd(outL + j, rounded);
        _mm_storeh_pd(outR + j, rounded);
    };
    // The writes wrap only in the chunks where a region's end comes within
    // reach; the pre-delay's reads may wrap in any.
    if (pre.reachesEndWithin(std::uint32_t(frames)) || a.reachesEndWithin(std::uint32_t(frames)) ||
        b.reachesEndWithin(std::uint32_t(frames))) {
        for (std::int32_t j = 0; j < frames; ++j) frame(j, std::true_type());
    } else {
        for (std::int32_t j = 0; j < frames; ++j) frame(j, std::false_type());
    }
    pre.skip(frames);
    a.skip(frames);
    b.skip(frames);
    e.dcBlocker.prevOut = dc.prevOut;
    e.dcBlocker.prevIn = dc.prevIn;
    e.cursors[kPreDelay].write = pre.write;
    e.cursors[kLoopA].write = a.write;
    e.cursors[kLoopB].write = b.write;
}

template <class Isa>
[[gnu::always_inline]] inline void runChunk(ReverbEngine& e, PlugCore::NoiseSource& noise, char* mem,
                                            const FrameArrays& io, std::int32_t frames) noexcept {
    // The chunk's draws: those made ahead during the previous chunks, then
    // the rest; the draws for the next chunk follow them.
    NoiseAhead& ahead = e.noise;
    const std::int32_t needed = kDrawsPerFrame * frames;
    const std::int32_t unused = ahead.count - ahead.first;
    if (ahead.first + (unused > needed ? unused : needed) + needed > NoiseAhead::kCapacity) {
        std::memmove(ahead.values, ahead.values + ahead.first, sizeof(double) * std::size_t(unused));
        ahead.first = 0;
        ahead.count = unused;
    }
    while (ahead.count < ahead.first + needed) ahead.values[ahead.count++] = noise.drawPhase<typename Isa::Truncate>();

    Chunk c;
    inputStage<Isa>(e, mem, io, c, frames);
    ahead.first += needed;
    double* drawn = ahead.values + ahead.count;
    ahead.count += needed;

    // Five phases per frame, in the order drawn.
    constexpr bool kOneRegister = kPairInOneRegister<typename Isa::Lanes>;
    if constexpr (kOneRegister) groupReadOffsets<Isa>(e, c, frames, noise, drawn);
    linePairs<Isa, 0, kOneRegister ? 1 : 2>(e, mem, c, frames, noise, drawn);
    linePairs<Isa, 2, 1>(e, mem, c, frames, noise, drawn);
    linePairs<Isa, 4, 1>(e, mem, c, frames, noise, drawn);
    linePairs<Isa, 6, 1>(e, mem, c, frames, noise, drawn);
    outputStage<Isa>(e, mem, c, io, frames);
}

// The whole block. Called under the engine's floating-point setting.
template <class Isa>
[[gnu::always_inline]] inline void run(ReverbEngine& e, PlugCore::NoiseSource& noise, char* mem, FrameArrays io,
                                       std::int32_t frames) noexcept {
    while (frames > 0) {
        const std::int32_t n = frames < e.chunkFrames ? frames : e.chunkFrames;
        runChunk<Isa>(e, noise, mem, io, n);
        io.inL += n;
        io.inR += n;
        io.outL += n;
        io.outR += n;
        frames -= n;
    }
}

}  // namespace FrameLoop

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
// returns) for every frame of the chunk, then the diffuser lines four at a
// time (their reads in one loop, both pairs' recurrences in the next), then
// the output stage. A stage keeps its states and coefficients in registers for
// the whole chunk, and stages hand their frames on in small arrays on the stack.
// The order of every stage's own operations is that of the frame-by-frame
// equations, and each stage reads only delay memory that earlier frames
// wrote, so the results are the same.
#pragma once

#include <algorithm>
#include <cstdint>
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
    // The two pairs as PairLanes: pair 0's frame, then pair 1's.
    PairLanes pairs[kChunkFrames];
    alignas(16) Stereo input[kChunkFrames];
    alignas(16) Stereo gains[kChunkFrames];        // input gain, output gain
    alignas(16) Stereo offsets[kChunkFrames + 1];  // pre-delay offset, modulation depth; the last again after them
    PairLanes modulation[kChunkFrames + 1];        // m0, m1, m2 = -m0, m3 = -m1; the last again after them
    PairLanes loopReturns[kChunkFrames];           // into pair 0, into pair 1
    PairLanes reflections[2][kChunkFrames];        // two line pairs' reflected reads
    Stereo largestModulation;                      // the largest |m0| and |m1| of the chunk
};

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
    using Lanes = typename Isa::Lanes;
    const NormalizedSection &dampingA = e.loopDamping[0], &dampingB = e.loopDamping[1];
    Lanes k, p, b0, b1, b2, s1, s2;
    fromFrames(k, dampingA.k, dampingB.k);
    fromFrames(p, dampingA.p, dampingB.p);
    fromFrames(b0, dampingA.b0, dampingB.b0);
    fromFrames(b1, dampingA.b1, dampingB.b1);
    fromFrames(b2, dampingA.b2, dampingB.b2);
    fromFrames(s1, dampingA.s1, dampingB.s1);
    fromFrames(s2, dampingA.s2, dampingB.s2);
    RegionCursor readA = e.cursors[kLoopA], readB = e.cursors[kLoopB];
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
        Lanes delayed;
        fromFrames(delayed, frameAt(mem, readA.write), frameAt(mem, readB.write));
        store(c.loopReturns[j], otherChannel(normalizedStep(k, p, b0, b1, b2, s1, s2, delayed)));
        readA.advance();
        readB.advance();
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
        _mm_store_pd(c.pairs[j].lane, cl * spreadLeft0 + cr * spreadRight0);
        _mm_store_pd(c.pairs[j].lane + 2, cl * spreadLeft1 + cr * spreadRight1);
    };
    // The high-pass of frame j runs beside the low-pass of frame j - 1, which
    // takes what the high-pass gave one frame before, as the lanes of a pair:
    // one chain of dependent operations per frame instead of two in a row.
    Stereo highPassed = highPass.step(conditioned(0));
    {
        Lanes fk, fp, fb0, fb1, fb2, fs1, fs2;
        fromFrames(fk, highPass.k, lowPass.k);
        fromFrames(fp, highPass.p, lowPass.p);
        fromFrames(fb0, highPass.b0, lowPass.b0);
        fromFrames(fb1, highPass.b1, lowPass.b1);
        fromFrames(fb2, highPass.b2, lowPass.b2);
        fromFrames(fs1, highPass.s1, lowPass.s1);
        fromFrames(fs2, highPass.s2, lowPass.s2);
        for (std::int32_t j = 1; j < frames; ++j) {
            Lanes in;
            fromFrames(in, conditioned(j), highPassed);
            Stereo lowPassed;
            toFrames(normalizedStep(fk, fp, fb0, fb1, fb2, fs1, fs2, in), highPassed, lowPassed);
            rotated(j - 1, lowPassed);
        }
        toFrames(fs1, highPass.s1, lowPass.s1);
        toFrames(fs2, highPass.s2, lowPass.s2);
    }
    rotated(frames - 1, lowPass.step(highPassed));
    toFrames(s1, e.loopDamping[0].s1, e.loopDamping[1].s1);
    toFrames(s2, e.loopDamping[0].s2, e.loopDamping[1].s2);
    // The line groups and the output stage work out their offsets one frame ahead.
    c.modulation[frames] = c.modulation[frames - 1];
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

// Two cursors one frame on, with the wrap or (where no end is in reach) without.
template <bool wrap>
[[gnu::always_inline]] inline void advanceBoth(RegionCursor& a, RegionCursor& b) noexcept {
    if constexpr (wrap) {
        a.advance();
        b.advance();
    } else {
        a.advanceInside();
        b.advanceInside();
    }
}

// Lines 2k and 2k + 1 through a chunk: their step and cursors.
template <class Isa, int k>
struct PairRun {
    using Lanes = typename Isa::Lanes;
    DiffuserPairStep<Lanes> pair;
    RegionCursor first, second;
    std::uint32_t reach0, reach1;  // the furthest frame each line's reads reach in the chunk

    [[gnu::always_inline]] PairRun(const ReverbEngine& e, const Chunk& c, std::int32_t frames) noexcept
        : pair(e.lines[k]), first(e.cursors[2 * k]), second(e.cursors[2 * k + 1]) {
        // The lines' whole read offsets are at most those of the chunk's
        // largest modulation (the operations are monotonic).
        __m128i largestWhole;
        wholePart<typename Isa::Truncate>(e.pairLengths[k] * c.largestModulation + base(), largestWhole);
        reach0 = std::uint32_t(frames + _mm_cvtsi128_si32(largestWhole));
        reach1 = std::uint32_t(frames + _mm_cvtsi128_si32(_mm_shuffle_epi32(largestWhole, 1)));
    }
    [[gnu::always_inline]] void finish(ReverbEngine& e) const noexcept {
        pair.storeStates(e.lines[k]);
        // Only the write positions moved.
        e.cursors[2 * k].write = first.write;
        e.cursors[2 * k + 1].write = second.write;
    }
    // Read-offset bases of the two stages, in frames.
    [[gnu::always_inline]] static Stereo base() noexcept {
        return both(k >= 4 ? 1.025000000372529 : 1.0500000007450581);
    }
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
    [[gnu::always_inline]] Lanes junctions(char* mem, const Chunk& c, std::int32_t j, Lanes x, Lanes r) noexcept {
        if constexpr (k == kDiffuserLineCount / 4) {
            Lanes returns;
            load(returns, c.loopReturns[j]);
            x = x + returns;
        }
        Lanes toRegion;
        const Lanes out = pair.step(x, r, toRegion);
        Stereo toFirst, toSecond;
        toFrames(toRegion, toFirst, toSecond);
        storeFrame(mem, first.write, toFirst);
        storeFrame(mem, second.write, toSecond);
        advanceBoth<wrap>(first, second);
        return out;
    }
};

// Two lines' fractional reads, A + (B - A) f per lane, at n0 + f and n1 + f
// frames after the write positions of a and b.
template <class Lanes, bool wrap>
[[gnu::always_inline]] inline Lanes fractionalReads(const char* mem, const RegionCursor& a, const RegionCursor& b,
                                                    std::uint32_t n0, std::uint32_t n1, Lanes f) noexcept {
    std::uint32_t at0, next0, at1, next1;
    if constexpr (wrap) {
        a.readOffsets(n0, at0, next0);
        b.readOffsets(n1, at1, next1);
    } else {
        a.readOffsetsInside(n0, at0, next0);
        b.readOffsetsInside(n1, at1, next1);
    }
    Lanes A, B;
    if constexpr (wrap) {
        fromFrames(A, frameAt(mem, at0), frameAt(mem, at1));
        fromFrames(B, frameAt(mem, next0), frameAt(mem, next1));
    } else {
        adjacentFrames(A, B, mem, at0, at1);
    }
    return A + (B - A) * f;
}

// Lines 2k to 2k + 3, which also draw `draws` noise phases per frame for
// the next chunk into `drawn` (and move it on), where the draws' latency
// hides behind the lines' work.
//
// Where a pair's lanes are one register and every read of the chunk finds
// frames written before it (always, but at very low rates or extreme
// modulation), the reads run first, in a loop of their own, and then both
// pairs' recurrences side by side in one loop, where no read lengthens
// their chains of dependent operations. Otherwise the reads of each frame
// come between the writes of the frames before and its own.
template <class Isa, int k, int draws>
[[gnu::always_inline]] inline void linePairs(ReverbEngine& e, char* mem, Chunk& c, std::int32_t frames,
                                             PlugCore::NoiseSource& noiseSource, double*& drawn) noexcept {
    using Lanes = typename Isa::Lanes;
    using Truncate = typename Isa::Truncate;
    static_assert(k % 2 == 0 && (draws == 1 || draws == 2));
    PairRun<Isa, k> p(e, c, frames);
    PairRun<Isa, k + 1> q(e, c, frames);
    // The four lines' lengths (lines 2k, 2k + 1, 2k + 2, 2k + 3) and read-offset base.
    Lanes lengths, base;
    fromFrames(lengths, e.pairLengths[k], e.pairLengths[k + 1]);
    fromFrames(base, p.base(), p.base());
    PlugCore::NoiseSource noise = noiseSource;
    double* d = drawn;
    // The four lines' read offsets t for frame j, in frames: L m q + base,
    // at least 0.
    const auto offsetFrames = [&](std::int32_t j) __attribute__((always_inline)) {
        Lanes m;
        load(m, c.modulation[j]);
        return atLeastZero(lengths * m + base);
    };
    // The offsets t in whole frames n, and the fractions spread over each
    // pair's lanes as f0 and f1.
    const auto split = [&](Lanes t, std::uint32_t n[4], Lanes & f0, Lanes & f1) __attribute__((always_inline)) {
        spreadOverChannels(t - wholeParts<Truncate>(t, n), f0, f1);
    };
    const auto offsets = [&](std::int32_t j, std::uint32_t n[4], Lanes & f0, Lanes & f1)
        __attribute__((always_inline)) {
        split(offsetFrames(j), n, f0, f1);
    };
    // The reflections of the four lines' fractional reads at the offsets n,
    // f0 and f1, from the write positions of a0, b0 (pair k) and a1, b1 (pair
    // k + 1).
    const auto reads = [&](const std::uint32_t n[4], Lanes f0, Lanes f1, const RegionCursor& a0, const RegionCursor& b0,
                           const RegionCursor& a1, const RegionCursor& b1, Lanes& r0, Lanes& r1, auto wrapping)
        __attribute__((always_inline)) {
        constexpr bool wrap = decltype(wrapping)::value;
        r0 = p.pair.reflection(fractionalReads<Lanes, wrap>(mem, a0, b0, n[0], n[1], f0));
        r1 = q.pair.reflection(fractionalReads<Lanes, wrap>(mem, a1, b1, n[2], n[3], f1));
    };
    const auto run = [&](auto wrapping) __attribute__((always_inline)) {
        constexpr bool wrap = decltype(wrapping)::value;
        if constexpr (!kPairInOneRegister<Lanes>) {
            // A pair in two registers: two pairs' states and coefficients
            // would not stay in the sixteen registers, so one pair at a
            // time, each frame's reads between the frames' writes.
            for (std::int32_t j = 0; j < frames; ++j) {
                std::uint32_t n[4];
                Lanes f0, f1, x;
                offsets(j, n, f0, f1);
                load(x, c.pairs[j]);
                const Lanes r = p.pair.reflection(fractionalReads<Lanes, wrap>(mem, p.first, p.second, n[0], n[1], f0));
                store(c.pairs[j], p.template junctions<wrap>(mem, c, j, x, r));
                *d++ = noise.drawPhase<Truncate>();
            }
            for (std::int32_t j = 0; j < frames; ++j) {
                std::uint32_t n[4];
                Lanes f0, f1, x;
                offsets(j, n, f0, f1);
                load(x, c.pairs[j]);
                const Lanes r = q.pair.reflection(fractionalReads<Lanes, wrap>(mem, q.first, q.second, n[2], n[3], f1));
                store(c.pairs[j], q.template junctions<wrap>(mem, c, j, x, r));
                if constexpr (draws == 2) *d++ = noise.drawPhase<Truncate>();
            }
        } else if (p.readsOnlyEarlierFrames() && q.readsOnlyEarlierFrames()) {
            RegionCursor a0 = p.first, b0 = p.second, a1 = q.first, b1 = q.second;
            // Each frame's offsets are worked out one frame ahead (but their
            // split into whole frames and fractions, which would hold eight
            // more registers through the loop), so that its loads need not
            // wait for them.
            Lanes t = offsetFrames(0);
            const auto readFrames = [&](std::int32_t from, std::int32_t to, auto wrapping)
                __attribute__((always_inline)) {
                constexpr bool wrap = decltype(wrapping)::value;
                for (std::int32_t j = from; j < to; ++j) {
                    std::uint32_t n[4];
                    Lanes f0, f1, r0, r1;
                    split(t, n, f0, f1);
                    t = offsetFrames(j + 1);
                    reads(n, f0, f1, a0, b0, a1, b1, r0, r1, wrapping);
                    store(c.reflections[0][j], r0);
                    store(c.reflections[1][j], r1);
                    advanceBoth<wrap>(a0, b0);
                    advanceBoth<wrap>(a1, b1);
                    if constexpr (draws == 2) *d++ = noise.drawPhase<Truncate>();
                }
            };
            // Where an end comes within reach, the frames before it still
            // read without the wrap.
            if constexpr (wrap) {
                const std::int32_t inside = std::min(p.framesBeforeEnds(frames), q.framesBeforeEnds(frames));
                readFrames(0, inside, std::false_type());
                readFrames(inside, frames, std::true_type());
            } else {
                readFrames(0, frames, std::false_type());
            }
            // Pair k + 1 one frame behind pair k, so that both start each
            // frame from values already made.
            Lanes between;
            {
                Lanes x, r0;
                load(x, c.pairs[0]);
                load(r0, c.reflections[0][0]);
                between = p.template junctions<wrap>(mem, c, 0, x, r0);
            }
            for (std::int32_t j = 1; j < frames; ++j) {
                Lanes x, r0, r1;
                load(x, c.pairs[j]);
                load(r0, c.reflections[0][j]);
                load(r1, c.reflections[1][j - 1]);
                const Lanes next = p.template junctions<wrap>(mem, c, j, x, r0);
                store(c.pairs[j - 1], q.template junctions<wrap>(mem, c, j - 1, between, r1));
                between = next;
                *d++ = noise.drawPhase<Truncate>();
            }
            {
                Lanes r1;
                load(r1, c.reflections[1][frames - 1]);
                store(c.pairs[frames - 1], q.template junctions<wrap>(mem, c, frames - 1, between, r1));
                *d++ = noise.drawPhase<Truncate>();
            }
        } else {
            for (std::int32_t j = 0; j < frames; ++j) {
                std::uint32_t n[4];
                Lanes f0, f1, x, r0, r1;
                offsets(j, n, f0, f1);
                reads(n, f0, f1, p.first, p.second, q.first, q.second, r0, r1, wrapping);
                load(x, c.pairs[j]);
                x = p.template junctions<wrap>(mem, c, j, x, r0);
                store(c.pairs[j], q.template junctions<wrap>(mem, c, j, x, r1));
                for (int i = 0; i < draws; ++i) *d++ = noise.drawPhase<Truncate>();
            }
        }
    };
    if (p.wraps() || q.wraps())
        run(std::true_type());
    else
        run(std::false_type());
    p.finish(e);
    q.finish(e);
    noiseSource = noise;
    drawn += draws * frames;
}

// The pre-delay read and its DC blocker, the writes into the pre-delay and
// the loop delays, and the output.
template <class Truncate>
[[gnu::always_inline]] inline void outputStage(ReverbEngine& e, char* mem, const Chunk& c, const FrameArrays& io,
                                               std::int32_t frames) noexcept {
    // cos(pi/4 - 0.01) and sin(pi/4 - 0.01) as their doubles.
    const Stereo loopCos = both(0.7141423761034396), loopSin = both(0.7000004761807905);
    const Stereo zero = zeroStereo(), dry = e.dryGain, limit = e.preDelayLimit;
    DcBlocker dc = e.dcBlocker;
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
        const Stereo fraction = nextFraction;
        std::uint32_t at, next;
        pre.readOffsets(std::uint32_t(_mm_cvtsi128_si32(whole)), at, next);
        nextFraction = offsetAt(j + 1, whole);
        const Stereo wet = dc.step(interpolate(frameAt(mem, at), frameAt(mem, next), leftInBoth(fraction)));
        const Stereo pair0 = _mm_load_pd(c.pairs[j].lane), pair1 = _mm_load_pd(c.pairs[j].lane + 2);
        storeFrame(mem, pre.write, pair0 + pair1);
        storeFrame(mem, a.write, loopCos * pair0 - loopSin * pair1);
        storeFrame(mem, b.write, loopSin * pair0 + loopCos * pair1);
        advanceBoth<decltype(wrapping)::value>(a, b);
        if constexpr (decltype(wrapping)::value)
            pre.advance();
        else
            pre.advanceInside();
        const Stereo g = c.gains[j];
        const Stereo y = c.input[j] * dry + rightInBoth(g) * wet * leftInBoth(g);
        // Rounded to single precision under the engine's rounding toward zero.
        const Stereo rounded = _mm_cvtps_pd(_mm_cvtpd_ps(y));
        _mm_storel_pd(io.outL + j, rounded);
        _mm_storeh_pd(io.outR + j, rounded);
    };
    // The writes wrap only in the chunks where a region's end comes within
    // reach; the pre-delay's reads may wrap in any.
    if (pre.reachesEndWithin(std::uint32_t(frames)) || a.reachesEndWithin(std::uint32_t(frames)) ||
        b.reachesEndWithin(std::uint32_t(frames))) {
        for (std::int32_t j = 0; j < frames; ++j) frame(j, std::true_type());
    } else {
        for (std::int32_t j = 0; j < frames; ++j) frame(j, std::false_type());
    }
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
        for (std::int32_t i = 0; i < unused; ++i) ahead.values[i] = ahead.values[ahead.first + i];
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
    linePairs<Isa, 0, 2>(e, mem, c, frames, noise, drawn);
    linePairs<Isa, 2, 1>(e, mem, c, frames, noise, drawn);
    linePairs<Isa, 4, 1>(e, mem, c, frames, noise, drawn);
    linePairs<Isa, 6, 1>(e, mem, c, frames, noise, drawn);
    outputStage<typename Isa::Truncate>(e, mem, c, io, frames);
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

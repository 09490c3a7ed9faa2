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
// returns) for every frame of the chunk, then each pair of diffuser lines, then
// the output stage. A stage keeps its states and coefficients in registers for the
// whole chunk, and stages hand their frames on in small arrays on the stack.
// The order of every stage's own operations is that of the frame-by-frame
// equations, and each stage reads only delay memory that earlier frames
// wrote, so the results are the same.
#pragma once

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
    alignas(16) Stereo gains[kChunkFrames];    // input gain, output gain
    alignas(16) Stereo offsets[kChunkFrames];  // pre-delay offset, modulation depth
    alignas(16) Stereo modulation[kChunkFrames];  // m0, m1
    PairLanes loopReturns[kChunkFrames];          // into pair 0, into pair 1
    PairLanes reflections[2][kChunkFrames];       // two line pairs' reflected reads
    Stereo largestModulation;                     // the largest |m0| and |m1| of the chunk
};

// Input filter, gains, modulation, the rotation into two pairs, and the
// loop returns.
template <class Truncate>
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
    NormalizedSection loopA = e.loopDamping[0], loopB = e.loopDamping[1];
    RegionCursor readA = e.cursors[kLoopA], readB = e.cursors[kLoopB];
    const double* n = e.noise.values;
    Stereo largest = zeroStereo();
    for (std::int32_t j = 0; j < frames; ++j, n += kDrawsPerFrame) {
        const Stereo x = stereo(io.inL[j], io.inR[j]);
        c.input[j] = x;
        const Stereo n12 = PlugCore::NoiseSource::values(_mm_loadu_pd(n));
        const Stereo n34 = PlugCore::NoiseSource::values(_mm_loadu_pd(n + 2));
        // (n3 + n4, n1 + n2): the dither of the left and of the right channel.
        const Stereo dither = _mm_unpacklo_pd(n34, n12) + _mm_unpackhi_pd(n34, n12);
        const Stereo g = gains.step(gainTargets, b, a);
        c.gains[j] = g;
        const Stereo u = (x + dither * ditherScale) * leftInBoth(g) * quarter;
        const Stereo filtered = lowPass.step(highPass.step(u));
        const Stereo o = offsets.step(offsetTargets, b, a);
        c.offsets[j] = o;
        const Stereo m = lfo.step(PlugCore::NoiseSource::value(n[4]), rightInBoth(o));
        c.modulation[j] = m;
        largest = _mm_max_pd(largest, absolute(m));
        // The rotation of the conditioned input into the two pairs.
        const Stereo cl = leftInBoth(filtered), cr = rightInBoth(filtered);
        _mm_store_pd(c.pairs[j].lane, cl * spreadLeft0 + cr * spreadRight0);
        _mm_store_pd(c.pairs[j].lane + 2, cl * spreadLeft1 + cr * spreadRight1);
        _mm_store_pd(c.loopReturns[j].lane, swapped(loopA.step(frameAt(mem, readA.write))));
        _mm_store_pd(c.loopReturns[j].lane + 2, swapped(loopB.step(frameAt(mem, readB.write))));
        readA.advance();
        readB.advance();
    }
    e.loopDamping[0] = loopA;
    e.loopDamping[1] = loopB;
    c.largestModulation = largest;
    e.gains = gains;
    e.offsets = offsets;
    e.highPass = highPass;
    e.lowPass = lowPass;
    e.lfo = lfo;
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

// Lines 2k and 2k + 1 through a chunk: their step, cursors and read offsets.
template <class Isa, int k>
struct PairRun {
    using Lanes = typename Isa::Lanes;
    DiffuserPairStep<Lanes> pair;
    RegionCursor first, second;
    Stereo lengths;
    std::uint32_t reach0, reach1;  // the furthest frame each line's reads reach in the chunk

    [[gnu::always_inline]] PairRun(const ReverbEngine& e, const Chunk& c, std::int32_t frames) noexcept
        : pair(e.lines[k]), first(e.cursors[2 * k]), second(e.cursors[2 * k + 1]), lengths(e.pairLengths[k]) {
        // The lines' whole read offsets are at most those of the chunk's
        // largest modulation (the operations are monotonic).
        __m128i largestWhole;
        wholePart<typename Isa::Truncate>(lengths * c.largestModulation + base(), largestWhole);
        reach0 = std::uint32_t(frames + _mm_cvtsi128_si32(largestWhole));
        reach1 = std::uint32_t(frames + _mm_cvtsi128_si32(_mm_shuffle_epi32(largestWhole, 1)));
    }
    [[gnu::always_inline]] void finish(ReverbEngine& e) const noexcept {
        pair.storeStates(e.lines[k]);
        e.cursors[2 * k] = first;
        e.cursors[2 * k + 1] = second;
    }
    // Read-offset bases of the two stages, in frames.
    [[gnu::always_inline]] static Stereo base() noexcept {
        return both(k >= 4 ? 1.025000000372529 : 1.0500000007450581);
    }
    // Whether a read or write of either line reaches its region's end within the chunk.
    [[gnu::always_inline]] bool wraps() const noexcept {
        return first.reachesEndWithin(reach0) || second.reachesEndWithin(reach1);
    }
    // Whether every read of the chunk finds a frame written before the chunk.
    [[gnu::always_inline]] bool readsOnlyEarlierFrames() const noexcept {
        return first.seesOnlyEarlierFramesWithin(reach0) && second.seesOnlyEarlierFramesWithin(reach1);
    }

    // The reflections of both lines' fractional reads for frame j, whose
    // write positions are a and b.
    template <bool wrap>
    [[gnu::always_inline]] Lanes reflections(const char* mem, const Chunk& c, std::int32_t j, const RegionCursor& a,
                                             const RegionCursor& b) const noexcept {
        // Lines 4g and 4g + 1 take (m0, m1), lines 4g + 2 and 4g + 3 (m2, m3) = -(m0, m1).
        const Stereo m = (k & 1) ? -c.modulation[j] : c.modulation[j];
        // t = L m q + base, at least 0, in whole frames and a fraction.
        const Stereo t = _mm_max_pd(lengths * m + base(), zeroStereo());
        __m128i whole;
        const Stereo fraction = t - wholePart<typename Isa::Truncate>(t, whole);
        const std::uint32_t n0 = std::uint32_t(_mm_cvtsi128_si32(whole));
        const std::uint32_t n1 = std::uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 1)));
        std::uint32_t at0, next0, at1, next1;
        if constexpr (wrap) {
            a.readOffsets(n0, at0, next0);
            b.readOffsets(n1, at1, next1);
        } else {
            a.readOffsetsInside(n0, at0, next0);
            b.readOffsetsInside(n1, at1, next1);
        }
        // Both lines' fractional reads at once: A + (B - A) f per lane.
        Lanes A, B, f;
        fromFrames(A, frameAt(mem, at0), frameAt(mem, at1));
        fromFrames(B, frameAt(mem, next0), frameAt(mem, next1));
        fromFrames(f, leftInBoth(fraction), rightInBoth(fraction));
        return pair.reflection(A + (B - A) * f);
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

// Lines 2k to 2k + 3, which also draw `draws` noise phases per frame for
// the next chunk into `ahead` (and move it on), where the draws' latency
// hides behind the lines' work.
//
// Where every read of the chunk finds frames written before it (always,
// but at very low rates or extreme modulation), the reads run first, in a
// loop of their own, and then both pairs' recurrences side by side in one
// loop: the two pairs' chains of dependent operations overlap, and no read
// lengthens them. Otherwise each pair runs frame by frame, reads and all.
template <class Isa, int k, int draws>
[[gnu::always_inline]] inline void linePairs(ReverbEngine& e, char* mem, Chunk& c, std::int32_t frames,
                                             PlugCore::NoiseSource& noiseSource, double*& ahead) noexcept {
    using Lanes = typename Isa::Lanes;
    using Truncate = typename Isa::Truncate;
    static_assert(draws == 1 || draws == 2);
    PairRun<Isa, k> p(e, c, frames);
    PairRun<Isa, k + 1> q(e, c, frames);
    PlugCore::NoiseSource noise = noiseSource;
    double* const drawn = ahead;
    const auto run = [&](auto wrapping) __attribute__((always_inline)) {
        constexpr bool wrap = decltype(wrapping)::value;
        if (p.readsOnlyEarlierFrames() && q.readsOnlyEarlierFrames()) {
            RegionCursor a = p.first, b = p.second, a1 = q.first, b1 = q.second;
            for (std::int32_t j = 0; j < frames; ++j) {
                store(c.reflections[0][j], p.template reflections<wrap>(mem, c, j, a, b));
                store(c.reflections[1][j], q.template reflections<wrap>(mem, c, j, a1, b1));
                advanceBoth<wrap>(a, b);
                advanceBoth<wrap>(a1, b1);
                if constexpr (draws == 2) drawn[j] = noise.drawPhase<Truncate>();
            }
            for (std::int32_t j = 0; j < frames; ++j) {
                Lanes x, r0, r1;
                load(x, c.pairs[j]);
                load(r0, c.reflections[0][j]);
                load(r1, c.reflections[1][j]);
                x = p.template junctions<wrap>(mem, c, j, x, r0);
                store(c.pairs[j], q.template junctions<wrap>(mem, c, j, x, r1));
                drawn[(draws - 1) * frames + j] = noise.drawPhase<Truncate>();
            }
        } else {
            for (std::int32_t j = 0; j < frames; ++j) {
                Lanes x;
                load(x, c.pairs[j]);
                const Lanes r = p.template reflections<wrap>(mem, c, j, p.first, p.second);
                store(c.pairs[j], p.template junctions<wrap>(mem, c, j, x, r));
                drawn[j] = noise.drawPhase<Truncate>();
            }
            for (std::int32_t j = 0; j < frames; ++j) {
                Lanes x;
                load(x, c.pairs[j]);
                const Lanes r = q.template reflections<wrap>(mem, c, j, q.first, q.second);
                store(c.pairs[j], q.template junctions<wrap>(mem, c, j, x, r));
                if constexpr (draws == 2) drawn[frames + j] = noise.drawPhase<Truncate>();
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
    ahead += draws * frames;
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
    const auto frame = [&](std::int32_t j, auto wrapping) __attribute__((always_inline)) {
        // Lane 0: the pre-delay offset, kept inside the line whatever it is.
        const Stereo t = _mm_min_pd(_mm_max_pd(c.offsets[j], zero), limit);
        __m128i whole;
        const Stereo fraction = t - wholePart<Truncate>(t, whole);
        std::uint32_t at, next;
        pre.readOffsets(std::uint32_t(_mm_cvtsi128_si32(whole)), at, next);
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
    e.dcBlocker = dc;
    e.cursors[kPreDelay] = pre;
    e.cursors[kLoopA] = a;
    e.cursors[kLoopB] = b;
}

template <class Isa>
[[gnu::always_inline]] inline void runChunk(ReverbEngine& e, PlugCore::NoiseSource& noise, char* mem, const FrameArrays& io,
                                            std::int32_t frames) noexcept {
    // The chunk's draws: those made ahead during the previous chunk, then the rest.
    NoiseAhead& ahead = e.noise;
    const std::int32_t needed = kDrawsPerFrame * frames;
    while (ahead.count < needed) ahead.values[ahead.count++] = noise.drawPhase<typename Isa::Truncate>();

    Chunk c;
    inputStage<typename Isa::Truncate>(e, mem, io, c, frames);

    // What is left over goes to the front; the next chunk's draws follow it.
    std::int32_t left = ahead.count - needed;
    for (std::int32_t i = 0; i < left; ++i) ahead.values[i] = ahead.values[needed + i];
    ahead.count = left + needed;

    // Five phases per frame, in the order drawn.
    double* drawn = ahead.values + left;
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

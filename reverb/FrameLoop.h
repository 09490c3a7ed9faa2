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

// Lines 2k and 2k + 1. With `draw`, also draws one noise phase per frame for
// the next chunk into `ahead`, where its latency hides behind the lines' work.
template <class Isa, int k, bool draw>
[[gnu::always_inline]] inline void linePair(ReverbEngine& e, char* mem, Chunk& c, std::int32_t frames,
                                            PlugCore::NoiseSource& noiseSource, double* ahead) noexcept {
    using Lanes = typename Isa::Lanes;
    // Read-offset bases of the two stages, in frames.
    const Stereo base = both(k >= 4 ? 1.025000000372529 : 1.0500000007450581);
    const Stereo zero = zeroStereo();
    const Stereo lengths = e.pairLengths[k];
    DiffuserPairStep<Lanes> pair(e.lines[k]);
    RegionCursor first = e.cursors[2 * k], second = e.cursors[2 * k + 1];
    PlugCore::NoiseSource noise = noiseSource;
    // The lines' whole read offsets are at most those of the chunk's largest
    // modulation (the operations are monotonic); when neither line's reads
    // and writes reach its region's end within the chunk, none needs a wrap.
    __m128i largestWhole;
    wholePart<typename Isa::Truncate>(lengths * c.largestModulation + base, largestWhole);
    const std::uint32_t reach0 = std::uint32_t(frames + _mm_cvtsi128_si32(largestWhole));
    const std::uint32_t reach1 = std::uint32_t(frames + _mm_cvtsi128_si32(_mm_shuffle_epi32(largestWhole, 1)));
    const auto lines = [&](auto wrapping) __attribute__((always_inline)) {
        constexpr bool wrap = decltype(wrapping)::value;
        for (std::int32_t j = 0; j < frames; ++j) {
            // Lines 4g and 4g + 1 take (m0, m1), lines 4g + 2 and 4g + 3 (m2, m3) = -(m0, m1).
            const Stereo m = (k & 1) ? -c.modulation[j] : c.modulation[j];
            // t = L m q + base, at least 0, in whole frames and a fraction.
            const Stereo t = _mm_max_pd(lengths * m + base, zero);
            __m128i whole;
            const Stereo fraction = t - wholePart<typename Isa::Truncate>(t, whole);
            const std::uint32_t n0 = std::uint32_t(_mm_cvtsi128_si32(whole));
            const std::uint32_t n1 = std::uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 1)));
            std::uint32_t at0, next0, at1, next1;
            if constexpr (wrap) {
                first.readOffsets(n0, at0, next0);
                second.readOffsets(n1, at1, next1);
            } else {
                first.readOffsetsInside(n0, at0, next0);
                second.readOffsetsInside(n1, at1, next1);
            }
            // Both lines' fractional reads at once: A + (B - A) f per lane.
            Lanes A, B, f, x, toRegion;
            fromFrames(A, frameAt(mem, at0), frameAt(mem, at1));
            fromFrames(B, frameAt(mem, next0), frameAt(mem, next1));
            fromFrames(f, leftInBoth(fraction), rightInBoth(fraction));
            const Lanes delayed = A + (B - A) * f;
            load(x, c.pairs[j]);
            if constexpr (k == kDiffuserLineCount / 4) {
                Lanes returns;
                load(returns, c.loopReturns[j]);
                x = x + returns;
            }
            store(c.pairs[j], pair.step(x, delayed, toRegion));
            Stereo toFirst, toSecond;
            toFrames(toRegion, toFirst, toSecond);
            storeFrame(mem, first.write, toFirst);
            storeFrame(mem, second.write, toSecond);
            advanceBoth<wrap>(first, second);
            if constexpr (draw) ahead[j] = noise.drawPhase<typename Isa::Truncate>();
        }
    };
    if (first.reachesEndWithin(reach0) || second.reachesEndWithin(reach1))
        lines(std::true_type());
    else
        lines(std::false_type());
    pair.storeStates(e.lines[k]);
    e.cursors[2 * k] = first;
    e.cursors[2 * k + 1] = second;
    if constexpr (draw) noiseSource = noise;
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
    double* const next = ahead.values + left;
    ahead.count = left + needed;

    linePair<Isa, 0, true>(e, mem, c, frames, noise, next);
    linePair<Isa, 1, true>(e, mem, c, frames, noise, next + frames);
    linePair<Isa, 2, true>(e, mem, c, frames, noise, next + 2 * frames);
    linePair<Isa, 3, true>(e, mem, c, frames, noise, next + 3 * frames);
    linePair<Isa, 4, true>(e, mem, c, frames, noise, next + 4 * frames);
    linePair<Isa, 5, false>(e, mem, c, frames, noise, nullptr);
    linePair<Isa, 6, false>(e, mem, c, frames, noise, nullptr);
    linePair<Isa, 7, false>(e, mem, c, frames, noise, nullptr);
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

// The host's process calls turned into engine blocks: sanitised double input,
// sub-blocks split at MIDI event times, parameter change detection.
#include <cmath>
#include <emmintrin.h>
#include <new>

#include "core/FloatScope.h"
#include "core/Plug.h"

namespace PlugCore {

namespace {

// Work channels are capped so that an absurd block size cannot make the work
// buffer huge; longer calls are cut into pieces anyway.
constexpr std::int32_t kMaxWorkFrames = 1 << 16;

constexpr VstInt32 kTimeFilter = kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying;

inline double sanitise(double x) {
    if (std::isnan(x)) return 0.0;
    return x < -1e10 ? -1e10 : (x > 1e10 ? 1e10 : x);
}

// Two samples as doubles; the host's buffers need not be 16-byte aligned.
inline __m128d loadTwo(const double* in) { return _mm_loadu_pd(in); }
inline __m128d loadTwo(const float* in) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in))));
}

// sanitise for two samples at once, without branches: maxpd and minpd return
// their second operand when it is NaN, and the ordered compare then clears it.
inline __m128d sanitiseTwo(__m128d x) {
    const __m128d clamped = _mm_min_pd(_mm_set1_pd(1e10), _mm_max_pd(_mm_set1_pd(-1e10), x));
    return _mm_and_pd(clamped, _mm_cmpord_pd(x, x));
}

template <class Sample>
void loadInputs(double* const* work, Sample* const* inputs, std::uint32_t channels, std::int32_t offset,
                std::int32_t len) {
    for (std::uint32_t ch = 0; ch < channels; ++ch) {
        const Sample* in = inputs ? inputs[ch] : nullptr;
        double* w = work[ch];
        if (!in) {
            for (std::int32_t j = 0; j < len; ++j) w[j] = 0.0;
            continue;
        }
        in += offset;
        std::int32_t j = 0;
#pragma GCC unroll 4
        for (; j + 2 <= len; j += 2) _mm_storeu_pd(w + j, sanitiseTwo(loadTwo(in + j)));
        if (j < len) w[j] = sanitise(static_cast<double>(in[j]));
    }
}

}  // namespace

struct Plug::CallState {
    float tempo = 120.0f;
    bool playing = false;
    double** hostOutputs = nullptr;  // null: the engine writes the work buffers
    std::int32_t pieceOffset = 0;
};

void Plug::allocateBuffers(std::int32_t frames) {
    const std::int32_t n = frames < 1 ? 1 : (frames > kMaxWorkFrames ? kMaxWorkFrames : frames);
    const std::uint32_t channelsIn = 2 * inputPairs;
    const std::uint32_t channelsOut = 2 * outputPairs;
    blockBuffer.reset();
    // Zeroed, so an engine that writes nothing leaves silence behind.
    blockBuffer.reset(new (std::nothrow) double[static_cast<std::size_t>(n) * (channelsIn + channelsOut)]());
    workFrames = blockBuffer ? n : 0;
    double* base = blockBuffer.get();
    for (std::uint32_t ch = 0; ch < channelsIn; ++ch)
        inputBuffers[ch] = base ? base + static_cast<std::size_t>(ch) * n : nullptr;
    for (std::uint32_t ch = 0; ch < channelsOut; ++ch)
        outputBuffers[ch] = base ? base + static_cast<std::size_t>(channelsIn + ch) * n : nullptr;
}

void Plug::processDoubleReplacing(double** inputs, double** outputs, VstInt32 frames) {
    const FloatScope scope(kProcessFloatControl);
    runCall(
        frames, outputs,
        [&](std::int32_t offset, std::int32_t len) {
            loadInputs(inputBuffers.get(), inputs, 2 * inputPairs, offset, len);
        },
        [](std::int32_t, std::int32_t) {});
}

// The single-precision paths: the engine writes the work buffers, which are
// converted into the host's outputs, replacing or adding.
template <bool accumulate>
void Plug::processFloat(float** inputs, float** outputs, VstInt32 frames) noexcept {
    const FloatScope scope(kProcessFloatControl);
    runCall(
        frames, nullptr,
        [&](std::int32_t offset, std::int32_t len) {
            loadInputs(inputBuffers.get(), inputs, 2 * inputPairs, offset, len);
        },
        [&](std::int32_t offset, std::int32_t len) {
            for (std::uint32_t ch = 0; outputs && ch < 2 * outputPairs; ++ch) {
                float* out = outputs[ch];
                if (!out) continue;
                out += offset;
                const double* work = outputBuffers[ch];
                for (std::int32_t j = 0; j < len; ++j) {
                    if (accumulate)
                        out[j] += static_cast<float>(work[j]);
                    else
                        out[j] = static_cast<float>(work[j]);
                }
            }
        });
}

void Plug::processReplacing(float** inputs, float** outputs, VstInt32 frames) {
    processFloat<false>(inputs, outputs, frames);
}

void Plug::process(float** inputs, float** outputs, VstInt32 frames) { processFloat<true>(inputs, outputs, frames); }

// One host call: the time information once, then pieces of at most the work
// buffer's length, each split into sub-blocks at its events.
template <class Load, class Store>
void Plug::runCall(VstInt32 frames, double** hostOutputs, Load&& load, Store&& store) noexcept {
    // The one allocation the audio thread may make: for a host that never set a block size.
    if (!blockBuffer) allocateBuffers(blockSize);
    if (!blockBuffer) {
        pendingEvents = nullptr;
        return;
    }
    if (frames < 0) frames = 0;
    checkParams = true;
    clearedThisCall = false;

    CallState call;
    call.hostOutputs = hostOutputs;
    const VstTimeInfo* time = getTimeInfo(kTimeFilter);
    if (time && (time->flags & kVstTempoValid)) call.tempo = static_cast<float>(time->tempo);
    call.playing = time && (time->flags & kVstTransportPlaying);
    if (call.playing && (time->flags & kVstPpqPosValid)) songPosition = time->ppqPos;

    VstEvents* events = pendingEvents;
    const std::int32_t count = events && events->numEvents > 0 ? events->numEvents : 0;
    std::int32_t next = 0;
    std::int32_t offset = 0;
    do {
        const std::int32_t len = frames - offset < workFrames ? frames - offset : workFrames;
        const bool last = offset + len >= frames;
        call.pieceOffset = offset;
        load(offset, len);
        std::int32_t pos = 0;
        while (next < count) {
            const VstEvent* e = eventAt(events, next);
            // Events out of order or before the call are delivered where the walk stands.
            std::int64_t t = e ? static_cast<std::int64_t>(e->deltaFrames) - offset : pos;
            if (t < pos) t = pos;
            if (t > len) {
                if (!last) break;
                while (next < count) next = dispatchEvents(next);
                break;
            }
            runSubBlock(call, pos, static_cast<std::int32_t>(t) - pos);
            next = dispatchEvents(next);
            pos = static_cast<std::int32_t>(t);
        }
        runSubBlock(call, pos, len - pos);
        store(offset, len);
        offset += len;
    } while (offset < frames);
    pendingEvents = nullptr;
}

void Plug::runSubBlock(const CallState& call, std::int32_t pos, std::int32_t len) noexcept {
    if (len <= 0) return;
    // All Sound Off clears the whole delay memory: once per call however many
    // arrive (a panic sends one per channel), later ones at the next call.
    if (soundOffPending && !clearedThisCall) {
        resetState();
        soundOffPending = false;
        clearedThisCall = true;
    }
    for (std::uint32_t ch = 0; ch < 2 * inputPairs; ++ch) blockInputs[ch] = inputBuffers[ch] + pos;
    for (std::uint32_t ch = 0; ch < 2 * outputPairs; ++ch) {
        double* host = call.hostOutputs ? call.hostOutputs[ch] : nullptr;
        blockOutputs[ch] = (host ? host + call.pieceOffset : outputBuffers[ch]) + pos;
    }

    bool changed = false;
    if (checkParams) {
        changed = params.firstCheck;
        params.firstCheck = false;
        for (std::uint32_t i = 0; i < params.count; ++i) {
            Param& p = params.params[i];
            const float value = p.get();
            if (value == p.cookedValue || std::isnan(value)) continue;
            p.cookedValue = value;
            if (cookParam(static_cast<std::int32_t>(i))) changed = true;
        }
        checkParams = false;
    }

    const float rate = sampleRate;
    const TransportInfo transport{call.tempo, songPosition,
                                  static_cast<double>(call.tempo) / (static_cast<double>(rate) * 60.0), rate};
    const bool running = processBlock(changed, transport, blockInputs.get(), blockOutputs.get(), len);
    if (running || call.playing)
        songPosition += static_cast<float>(len) * call.tempo / (rate * 60.0f);
    else
        songPosition = 0.0;
}

VstInt32 Plug::processEvents(VstEvents* events) {
    pendingEvents = events;
    return 1;
}

}  // namespace PlugCore

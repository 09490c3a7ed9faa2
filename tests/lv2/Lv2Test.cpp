// The LV2 bundle's binary against the VST 2.4 binary, both loaded as hosts
// load them: the same output bit for bit at any run length, with MIDI at its
// frame, restored states and the port units a user reads.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>

#include "lv2/ParamPorts.h"
#include "lv2/Uris.h"
#include "tests/lv2/Lv2TestHost.h"
#include "vst/AEffect.h"

namespace {

using Lv2Test::Instance;
using Lv2Test::MidiEvent;
using Lv2Test::SavedState;

constexpr double kRate = 48000.0;

// Only the version query gets an answer other than 0, which is enough for the entry point to
// accept this host.
VstIntPtr vstHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// The VST 2.4 build, driven with the same calls.
class VstInstance {
public:
    // On any failure fx stays null, and the tests check it before use. Processing is not switched
    // on here: each test that renders sends effMainsChanged itself, after its parameters or chunk
    // are set.
    explicit VstInstance(std::int32_t blockSize) {
        void* module = dlopen(BRISOLEN_VST_BINARY, RTLD_NOW | RTLD_LOCAL);
        if (!module) return;
        using Entry = AEffect* (*)(audioMasterCallback);
        const auto entry = reinterpret_cast<Entry>(dlsym(module, "VSTPluginMain"));
        fx = entry ? entry(&vstHost) : nullptr;
        if (!fx) return;
        dispatch(effOpen);
        dispatch(effSetSampleRate, 0, 0, nullptr, float(kRate));
        dispatch(effSetBlockSize, 0, blockSize);
    }
    ~VstInstance() {
        if (fx) dispatch(effClose);
    }
    // Needs a loaded plug-in, since fx is used without a check.
    VstIntPtr dispatch(VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
        return fx->dispatcher(fx, op, index, value, ptr, opt);
    }
    // Renders the input from pos on and appends the result, so outL and outR grow over the calls
    // into one continuous recording. Frames past the end of the input are silent.
    void run(const std::vector<float>& inL, const std::vector<float>& inR, std::size_t pos, int frames) {
        std::vector<float> in[2], out[2];
        for (int c = 0; c < 2; ++c) {
            const std::vector<float>& src = c ? inR : inL;
            in[c].assign(std::size_t(frames), 0.0f);
            for (int i = 0; i < frames && pos + std::size_t(i) < src.size(); ++i) in[c][std::size_t(i)] = src[pos + i];
            out[c].assign(std::size_t(frames), 0.0f);
        }
        // The plug-in works on copies made for this call, so the shared input stays unchanged for
        // the LV2 side.
        float* ip[2] = {in[0].data(), in[1].data()};
        float* op[2] = {out[0].data(), out[1].data()};
        fx->processReplacing(fx, ip, op, frames);
        outL.insert(outL.end(), out[0].begin(), out[0].end());
        outR.insert(outR.end(), out[1].begin(), out[1].end());
    }
    std::string display(int index) {
        // Zeroed, so the text is an empty string if the plug-in writes nothing.
        char text[64] = {};
        dispatch(effGetParamDisplay, index, 0, text);
        return text;
    }
    AEffect* fx = nullptr;
    std::vector<float> outL, outR;
};

// The same frames on every run, from a fixed seed. Left is noise and right a sine, so swapped
// channels would show. Both are gated: frames 0 to 2999 sound, 3000 to 5999 are silent, and so on.
struct Signal {
    std::vector<float> l, r;
    explicit Signal(std::size_t frames) : l(frames), r(frames) {
        std::uint32_t s = 0x1234567u;
        for (std::size_t i = 0; i < frames; ++i) {
            s = s * 1664525u + 1013904223u;
            // Bursts of noise with silence between, so tails show.
            const float gate = (i / 3000) % 2 == 0 ? 0.5f : 0.0f;
            l[i] = gate * (float(s >> 8) / 8388608.0f - 1.0f);
            r[i] = gate * std::sin(float(i) * 0.03f);
        }
    }
};

const LV2_Descriptor* descriptor() {
    // Declared before d, because initialising d writes the message into it. Both are static, so
    // the bundle is looked up once and shared by all tests.
    static std::string error;
    static const LV2_Descriptor* d = Lv2Test::bundleDescriptor(error);
    EXPECT_NE(d, nullptr) << error;
    return d;
}

// Returns the index of the first sample whose bits differ, or the length if there is none, so
// callers compare the result with the expected length. Comparing bits tells 0.0 from -0.0 and
// treats identical NaNs as equal. For vectors of different length the shorter length is returned.
std::size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return std::min(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return i;
    return a.size();
}

// Pairs a port value in the user's unit with the value the VST build takes for the same setting:
// lf_cut at 200 is 0.5 of parameter 2. The ports are named by symbol, so their order in the table
// does not matter.
struct Port {
    const char* symbol;
    float value;
    int param;
    float normalised;  // the plug-in's value for that port value
};

// Port values with exact normalised equivalents, as a user types them.
const std::vector<Port> kSomePorts = {
    {"mode", 1.0f, 0, 1.0f},      {"lf_cut", 200.0f, 2, 0.5f}, {"hf_cut", 4.0f, 3, 0.5f},
    {"predelay", 25.0f, 4, 0.25f}, {"rt", 2.5f, 5, 0.5f},       {"hf_damp", 2.0f, 6, 0.5f},
    {"mod", 50.0f, 7, 0.5f},      {"output", 0.0f, 1, 1.0f},
};

struct Case {
    const char* what;
    std::int32_t maxBlock;  // 0: the host gives no options
    std::vector<int> runs;  // frames per run; -1 deactivates and activates
    bool ports;
};

// Feeds both builds the same runs and compares the whole recordings, so state that is lost or kept
// wrongly between runs shows in a later one.
TEST(Lv2, OutputEqualsTheVstBuildAtAnyRunLength) {
    const Case cases[] = {
        {"defaults, 512-frame runs", 512, {512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512}, false},
        {"ports set, odd runs and empty ones", 1024, {0, 1, 7, 1000, 0, 333, 1024, 2, 1024, 1024, 999, 0, 1024}, true},
        {"runs longer than the host's maximum block", 64, {1000, 4097, 3}, true},
        {"no options, one long run", 0, {12000}, true},
        {"deactivate and activate between runs", 256, {256, 256, 256, -1, 256, 256, 256}, true},
    };
    // Long enough for the longest case, the single run of 12000 frames.
    const Signal input(12000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instance lv2(descriptor(), kRate, c.maxBlock);
        ASSERT_TRUE(lv2.valid());
        // The VST side always needs a block size, so it gets 4096 when the LV2 host gives no
        // options.
        VstInstance vst(c.maxBlock > 0 ? c.maxBlock : 4096);
        ASSERT_NE(vst.fx, nullptr);
        if (c.ports)
            for (const Port& p : kSomePorts) {
                // Each setting is made twice, as a port value here and as its normalised
                // equivalent below, so equal output also proves the conversion of the ports.
                lv2.setControl(p.symbol, p.value);
                vst.fx->setParameter(vst.fx, p.param, p.normalised);
            }
        lv2.activate();
        vst.dispatch(effMainsChanged, 0, 1);
        std::size_t pos = 0;
        for (int frames : c.runs) {
            // Restarts both sides at the same place in the signal. pos stays where it is, since no
            // frames were rendered.
            if (frames < 0) {
                lv2.deactivate();
                lv2.activate();
                vst.dispatch(effMainsChanged, 0, 0);
                vst.dispatch(effMainsChanged, 0, 1);
                continue;
            }
            lv2.run(input.l, input.r, pos, std::uint32_t(frames));
            vst.run(input.l, input.r, pos, frames);
            pos += std::size_t(frames);
        }
        // The length is checked first: a result of pos from firstDifference means full agreement
        // only when the recording has pos frames.
        ASSERT_EQ(lv2.outL.size(), pos);
        EXPECT_EQ(firstDifference(lv2.outL, vst.outL), pos);
        EXPECT_EQ(firstDifference(lv2.outR, vst.outR), pos);
        // Two silent recordings would be equal as well, so the output must hold some energy.
        double energy = 0;
        for (float v : lv2.outL) energy += double(v) * v;
        EXPECT_GT(energy, 1e-3) << "the comparison saw no sound";
    }
}

// Port values in the unit a user reads reach the plug-in as the values its
// own display texts show.
TEST(Lv2, PortValuesShowInThePluginsDisplay) {
    // The text is what the plug-in shows for the port value. A port value beyond the range is
    // limited, which is why a reverb time of 40 shows as 25.00.
    struct Display {
        int param;
        float port;
        const char* text;
    };
    const Display cases[] = {
        {0, 0.0f, "send"},  {0, 1.0f, "insert"}, {1, 0.0f, "0.0"},     {1, -6.0f, "-6.0"}, {1, -90.0f, "-inf"},
        {2, 40.0f, "40"},   {2, 1000.0f, "1000"}, {2, 87.0f, "87"},    {3, 1.0f, "1.00"},  {3, 16.0f, "16.00"},
        {3, 4.0f, "4.00"},  {4, 25.0f, "25"},     {4, 100.0f, "100"},  {5, 2.5f, "2.50"},  {5, 0.25f, "0.25"},
        {5, 25.0f, "25.00"}, {5, 40.0f, "25.00"}, {6, 1.0f, "1.00"},   {6, 3.0f, "3.00"},  {7, 0.0f, "0"},
        {7, 37.0f, "37"},
    };
    VstInstance vst(512);
    ASSERT_NE(vst.fx, nullptr);
    for (const Display& c : cases) {
        SCOPED_TRACE(std::string(Lv2::kParamPorts[c.param].symbol) + " = " + std::to_string(c.port));
        // The value goes from the port's unit to the normalised one, into the plug-in, and comes
        // back as the text a user would read.
        vst.fx->setParameter(vst.fx, c.param, Lv2::normalisedValue(c.param, c.port));
        EXPECT_EQ(vst.display(c.param), c.text);
        // And back: the port value for the plug-in's value is what was set, within the float's rounding.
        const float back = Lv2::portValue(c.param, vst.fx->getParameter(vst.fx, c.param));
        // Limits the expected value as the conversion does: 40 for parameter 5 has to come back as
        // its maximum of 25.
        const float expected = std::min(std::max(c.port, Lv2::kParamPorts[c.param].minimum), Lv2::kParamPorts[c.param].maximum);
        // The slack grows with the value, about 0.01 at 1000, and the fixed 1e-5 keeps it above
        // zero where the expected value is 0.
        EXPECT_NEAR(back, expected, std::fabs(expected) * 1e-5 + 1e-5);
    }
}

// Returns everything the instance has recorded, so it needs one that has not run yet; earlier
// frames would shift the result against the reference. The input length should be a multiple of
// 500, or the last run adds silence.
std::vector<float> renderFresh(Instance& lv2, const Signal& input) {
    lv2.activate();
    for (std::size_t pos = 0; pos < input.l.size(); pos += 500) lv2.run(input.l, input.r, pos, 500);
    return lv2.outL;
}

TEST(Lv2, StateRestoredIntoANewInstanceGivesTheSameOutput) {
    const Signal input(10000);
    Instance first(descriptor(), kRate, 512);
    for (const Port& p : kSomePorts) first.setControl(p.symbol, p.value);
    // Saved before any run (a host saving a session it has just set up): the
    // state holds the ports' values all the same.
    SavedState state;
    ASSERT_EQ(first.save(state), LV2_STATE_SUCCESS);
    // The whole state is a single property, which the lines below rely on when they take
    // values.begin().
    ASSERT_EQ(state.values.size(), 1u);
    EXPECT_EQ(state.values.begin()->second.type, first.map(LV2_ATOM__Chunk));

    // Restored before the first run, with the host's ports still at their defaults.
    Instance restored(descriptor(), kRate, 512);
    // The hard part is the first run after this: the ports still hold their defaults, and these
    // must not overwrite the restored values.
    ASSERT_EQ(restored.restore(state), LV2_STATE_SUCCESS);
    Instance reference(descriptor(), kRate, 512);
    for (const Port& p : kSomePorts) reference.setControl(p.symbol, p.value);
    const std::vector<float> expected = renderFresh(reference, input);
    const std::vector<float> got = renderFresh(restored, input);
    EXPECT_EQ(firstDifference(got, expected), expected.size());

    // An instance at its defaults must sound different, or the match above would prove nothing
    // about the restore.
    Instance plain(descriptor(), kRate, 512);
    EXPECT_NE(firstDifference(renderFresh(plain, input), expected), expected.size()) << "the state changed nothing";

    // A port the host moves after the restore still counts.
    restored.setControl("rt", 10.0f);
    // A run of no frames lets the plug-in see the moved port without rendering anything.
    restored.run(input.l, input.r, 0, 0);
    SavedState moved;
    ASSERT_EQ(restored.save(moved), LV2_STATE_SUCCESS);
    EXPECT_NE(moved.values.begin()->second.bytes, state.values.begin()->second.bytes);
}

// Takes b by value, so the caller's bank stays intact for the next case. at() throws if the patch
// would reach past the end.
std::vector<std::uint8_t> withBytes(std::vector<std::uint8_t> b, std::size_t at, std::vector<std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) b.at(at + i) = bytes[i];
    return b;
}

TEST(Lv2, DamagedStateLoadsNothing) {
    Instance donor(descriptor(), kRate, 512);
    // The donor differs from a new instance in the reverb time, so a damaged state that was loaded
    // even in part could change what the target saves.
    donor.setControl("rt", 10.0f);
    donor.activate();
    donor.run({}, {}, 0, 0);
    SavedState good;
    ASSERT_EQ(donor.save(good), LV2_STATE_SUCCESS);
    const std::uint32_t key = good.values.begin()->first;
    const std::vector<std::uint8_t> bank = good.values.begin()->second.bytes;
    std::vector<std::uint8_t> otherProduct = bank;
    // Byte 9, after the eight header bytes and the record's tag.
    otherProduct[9] = 'X';  // the product record's first letter
    std::vector<std::uint8_t> badTag = bank;
    // The bank in front of this byte is whole, so the error appears only after every good record.
    // All of it has to be checked before the first value is applied.
    badTag.push_back(7);
    std::vector<std::uint8_t> cutRecord = bank;
    cutRecord.insert(cutRecord.end(), {0, 5, 0});  // a value record missing its last byte

    struct Blob {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // The cut at 500 falls inside a record: header and product take 40 bytes and seven programs 58
    // each, up to 446. The eighth program's values end at 478 and its 26-byte name record would
    // end at 504.
    const Blob blobs[] = {
        {"empty", {}},
        {"7 bytes", std::vector<std::uint8_t>(bank.begin(), bank.begin() + 7)},
        {"wrong magic", withBytes(bank, 0, {0x76})},
        {"a later version", withBytes(bank, 4, {6, 0})},
        {"reserved field set", withBytes(bank, 6, {1})},
        {"unknown tag at the end", badTag},
        {"record cut short", cutRecord},
        {"cut inside the programs", std::vector<std::uint8_t>(bank.begin(), bank.begin() + 500)},
        {"another product's", otherProduct},
    };
    for (const Blob& b : blobs) {
        SCOPED_TRACE(b.what);
        Instance target(descriptor(), kRate, 512);
        SavedState before, after, damaged;
        ASSERT_EQ(target.save(before), LV2_STATE_SUCCESS);
        // Key and type are the good ones, so only the bytes can be the reason for the refusal.
        damaged.values[key] = {good.values.begin()->second.type, b.bytes};
        EXPECT_NE(target.restore(damaged), LV2_STATE_SUCCESS);
        ASSERT_EQ(target.save(after), LV2_STATE_SUCCESS);
        // A refused state must leave the instance as it was, down to the last byte of its bank.
        EXPECT_EQ(after.values.begin()->second.bytes, before.values.begin()->second.bytes);
    }
    // One instance takes both refusals and then the good state, which shows that a failed restore
    // does not block a later one.
    Instance target(descriptor(), kRate, 512);
    SavedState wrongType = good;
    wrongType.values.begin()->second.type = target.map(LV2_ATOM__String);
    EXPECT_EQ(target.restore(wrongType), LV2_STATE_ERR_BAD_TYPE);
    EXPECT_EQ(target.restore(SavedState{}), LV2_STATE_ERR_NO_PROPERTY);
    EXPECT_EQ(target.restore(good), LV2_STATE_SUCCESS);
}

// A bank with controller 7 bound to the reverb time, as MIDI learn leaves it.
std::vector<std::uint8_t> bankWithBinding(VstInstance& vst) {
    // Index 0 asks for the bank. The plug-in hands out a pointer to its own memory, so the bytes
    // are copied at once.
    void* data = nullptr;
    const VstIntPtr size = vst.dispatch(effGetChunk, 0, 0, &data);
    std::vector<std::uint8_t> bank(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    // A binding record: tag 1, parameter 5, then the key 0xB007 with its low byte first.
    bank.insert(bank.end(), {1, 5, 0x07, 0xB0});
    return bank;
}

TEST(Lv2, MidiReachesTheControllersAtTheEventsFrame) {
    const Signal input(6000);
    VstInstance vst(1024);
    ASSERT_NE(vst.fx, nullptr);
    std::vector<std::uint8_t> bank = bankWithBinding(vst);
    vst.dispatch(effSetChunk, 0, VstIntPtr(bank.size()), bank.data());

    Instance lv2(descriptor(), kRate, 1024);
    SavedState state;
    // The state is built by hand from the VST build's bank, so this also shows that both builds
    // read the same format.
    state.values[lv2.map(Lv2::kStateBankKey)] = {lv2.map(LV2_ATOM__Chunk), bank};
    ASSERT_EQ(lv2.restore(state), LV2_STATE_SUCCESS);
    // Gets the same audio and MIDI but not the binding, so any difference from lv2 comes from the
    // controller.
    Instance unbound(descriptor(), kRate, 1024);

    lv2.activate();
    unbound.activate();
    vst.dispatch(effMainsChanged, 0, 1);
    // Controller 7 on channel 3 at frame 300 of the second run, a note and an
    // all-sound-off in the fourth (at frame 10), a program change the plug-in ignores.
    const std::vector<MidiEvent> second = {{300, {0xB2, 7, 127}}, {700, {0xC0, 5}}};
    // Run 1 covers frames 1000 to 1999, so the controller message lands at frame 1300. It arrives
    // on channel 3 while the key holds 0xB0, so the binding has to work on any channel.
    const std::vector<MidiEvent> fourth = {{0, {0x90, 60, 100}}, {10, {0xB0, 120, 0}}};
    for (int call = 0; call < 6; ++call) {
        const std::vector<MidiEvent>& midi = call == 1 ? second : (call == 3 ? fourth : std::vector<MidiEvent>{});
        lv2.run(input.l, input.r, std::size_t(call) * 1000, 1000, midi);
        unbound.run(input.l, input.r, std::size_t(call) * 1000, 1000, midi);
        std::vector<VstMidiEvent> events;
        for (const MidiEvent& m : midi) {
            // Leaves out the two-byte program change for the VST side. The LV2 side still receives
            // it, and equal output shows that it has no effect there.
            if (m.bytes.size() != 3) continue;
            VstMidiEvent e{};
            e.type = kVstMidiType;
            e.byteSize = sizeof e;
            e.deltaFrames = VstInt32(m.frame);
            std::memcpy(e.midiData, m.bytes.data(), 3);
            events.push_back(e);
        }
        // VstEvents declares only a short array at its end, so the list is allocated with room for
        // one more pointer per event.
        std::vector<std::uint8_t> list(sizeof(VstEvents) + events.size() * sizeof(VstEvent*));
        auto* l = reinterpret_cast<VstEvents*>(list.data());
        l->numEvents = VstInt32(events.size());
        for (std::size_t i = 0; i < events.size(); ++i)
            reinterpret_cast<VstEvent**>(list.data() + offsetof(VstEvents, events))[i] =
                reinterpret_cast<VstEvent*>(&events[i]);
        // Events are sent before the block they belong to, and their deltaFrames count from that
        // block's start.
        if (!events.empty()) vst.dispatch(effProcessEvents, 0, 0, l);
        vst.run(input.l, input.r, std::size_t(call) * 1000, 1000);
    }
    EXPECT_EQ(firstDifference(lv2.outL, vst.outL), vst.outL.size());
    EXPECT_EQ(firstDifference(lv2.outR, vst.outR), vst.outR.size());
    // The binding moved the reverb time: after frame 1300 the two differ.
    EXPECT_EQ(firstDifference(lv2.outL, unbound.outL), firstDifference(lv2.outR, unbound.outR));
    // A message applied at the start of its run would make the outputs differ from frame 1000 on,
    // too early for this limit. The upper limit makes sure that the message had an effect at all.
    EXPECT_GE(firstDifference(lv2.outL, unbound.outL), 1300u);
    EXPECT_LT(firstDifference(lv2.outL, unbound.outL), 6000u);
}

TEST(Lv2, RunsWithoutTheOptionalFeaturesAndThePort) {
    const Signal input(4000);
    // No options and, through the last argument, none of the optional features.
    Instance bare(descriptor(), kRate, 0, false);
    ASSERT_TRUE(bare.valid());
    bare.connectMidi(false);
    bare.activate();
    // The event has no connected port to travel through, so the output must match an instance that
    // got no MIDI.
    bare.run(input.l, input.r, 0, 4000, {{5, {0xB0, 120, 0}}});
    SavedState state;
    // Without the features saving has to report an error, while rendering goes on as usual.
    EXPECT_NE(bare.save(state), LV2_STATE_SUCCESS);
    Instance full(descriptor(), kRate, 512);
    full.activate();
    full.run(input.l, input.r, 0, 4000);
    EXPECT_EQ(firstDifference(bare.outL, full.outL), full.outL.size());
}

}  // namespace

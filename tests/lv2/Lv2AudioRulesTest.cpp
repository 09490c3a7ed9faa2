// The audio thread's rules on the LV2 path: after activate, run makes no heap
// call, takes no lock and makes no system call, at any run length, with MIDI
// (a bound controller included) and with ports moving between runs.
#include <gtest/gtest.h>

#include <lv2/atom/atom.h>

#include "lv2/Uris.h"
#include "tests/hardening/AudioRules.h"
#include "tests/lv2/Lv2TestHost.h"

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace {

void watch(bool on) { AudioRules::watchThisThread(on); }

TEST(Lv2AudioRules, RunAllocatesLocksAndCallsTheSystemNever) {
    struct Case {
        const char* what;
        std::int32_t maxBlock;
        std::uint32_t frames;
    };
    const Case cases[] = {
        {"1 frame", 1, 1}, {"64 frames", 64, 64}, {"512 frames", 512, 512}, {"longer than the block", 256, 1000},
        {"no options", 0, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lv2Test::Instance lv2(lv2_descriptor(0), 48000.0, c.maxBlock);
        ASSERT_TRUE(lv2.valid());
        // Controller 21 bound to the output by a restored bank.
        Lv2Test::SavedState state;
        ASSERT_EQ(lv2.save(state), LV2_STATE_SUCCESS);
        std::vector<std::uint8_t>& bank = state.values.begin()->second.bytes;
        bank.insert(bank.end(), {1, 1, 21, 0xB0});
        ASSERT_EQ(lv2.restore(state), LV2_STATE_SUCCESS);
        lv2.activate();
        lv2.aroundRun = watch;
        std::vector<float> in(c.frames * 3, 0.25f);
        const std::uint32_t mid = c.frames / 2;
        const std::vector<Lv2Test::MidiEvent> midi = {
            {0, {0x90, 60, 90}}, {mid, {0xB3, 21, 100}}, {mid, {0xE0, 1, 70}}, {c.frames - 1, {0xB0, 120, 0}},
            {c.frames + 9, {0xB0, 123, 0}}};
        AudioRules::reset();
        for (int call = 0; call < 9; ++call) {
            lv2.setControl(call % 2 ? "rt" : "lf_cut", call % 2 ? 1.0f + float(call) : 100.0f + float(call));
            lv2.run(in, in, 0, call == 4 ? 0 : c.frames, call % 3 == 0 ? midi : std::vector<Lv2Test::MidiEvent>{});
        }
        const AudioRules::Counts counts = AudioRules::counts();
        EXPECT_EQ(counts.allocations, 0) << counts.last;
        EXPECT_EQ(counts.frees, 0) << counts.last;
        EXPECT_EQ(counts.locks, 0) << counts.last;
        EXPECT_EQ(counts.systemCalls, 0) << counts.last;
    }
}

}  // namespace

// The parameter table as the host sees it, and the display texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "reverb/Reverb.h"
#include "tests/TestSupport.h"

namespace {

// The buffer is filled with x so that a missing terminator shows up. Index 7 must hold a zero even
// after a short text, which limits a display text to seven characters.
std::string display(Reverb& reverb, std::int32_t index, float value) {
    char text[64];
    std::memset(text, 'x', sizeof text);
    reverb.formatDisplay(index, text, value);
    EXPECT_EQ(text[7], '\0');
    return text;
}

TEST(ReverbParams, NamesLabelsAndDefaults) {
    struct Case {
        const char* name;
        const char* label;
        float value;
    };
    const Case cases[] = {{"mode", "", 0.0f},      {"output", "dB", 0.5f}, {"LF cut", "Hz", 0.24f}, {"HF cut", "kHz", 0.5f},
                          {"predel.", "ms", 0.25f}, {"RT", "s", 0.5f},      {"HF damp", "s", 0.5f},   {"mod.", "%", 0.25f}};
    Reverb reverb(TestSupport::hostCallback);
    for (std::int32_t i = 0; i < Reverb::kParamCount; ++i) {
        SCOPED_TRACE(cases[i].name);
        char text[32];
        reverb.getParameterName(i, text);
        EXPECT_STREQ(text, cases[i].name);
        reverb.getParameterLabel(i, text);
        EXPECT_STREQ(text, cases[i].label);
        EXPECT_EQ(reverb.param(i).defaultValue, cases[i].value);
        // Only the mode carries the global flag; the other parameters must have no flags at all.
        EXPECT_EQ(reverb.param(i).flags, i == Reverb::kMode ? PlugCore::kParamGlobal : 0u);
    }
}

TEST(ReverbParams, DisplayTexts) {
    struct Case {
        const char* what;
        float values[Reverb::kParamCount];
        const char* texts[Reverb::kParamCount];
    };
    // The default texts follow from the curves: output 0.5 squared is 0.25, or -12.0 dB; LF cut is
    // 40 * 5^0.48, about 87 Hz; HF cut is 2^2 = 4 kHz; RT is 0.25 * 10 = 2.5 s. A mode of exactly
    // 0.5 already counts as insert.
    const Case cases[] = {
        {"defaults",
         {0.0f, 0.5f, 0.24f, 0.5f, 0.25f, 0.5f, 0.5f, 0.25f},
         {"send", "-12.0", "87", "4.00", "25", "2.50", "2.00", "25"}},
        // The factory's stored LF cut, 15359 / 64000.
        {"factory default", {0, 0, 15359.0f / 64000.0f, 0, 0, 0, 0, 0}, {"send", "-inf", "87", "1.00", "0", "0.25", "1.00", "0"}},
        {"all 0", {0, 0, 0, 0, 0, 0, 0, 0}, {"send", "-inf", "40", "1.00", "0", "0.25", "1.00", "0"}},
        {"all 1", {1, 1, 1, 1, 1, 1, 1, 1}, {"insert", "0.0", "1000", "16.00", "100", "25.00", "4.00", "100"}},
        {"mode at the switch point", {0.5f, 0, 0, 0, 0, 0, 0, 0}, {"insert", "-inf", "40", "1.00", "0", "0.25", "1.00", "0"}},
    };
    Reverb reverb(TestSupport::hostCallback);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::int32_t i = 0; i < Reverb::kParamCount; ++i) EXPECT_EQ(display(reverb, i, c.values[i]), c.texts[i]) << i;
    }
}

TEST(ReverbParams, DisplayOfOtherIndicesAndLongTexts) {
    Reverb reverb(TestSupport::hostCallback);
    // Indices outside the table, on either side, fall back to a plain percentage.
    EXPECT_EQ(display(reverb, 8, 0.5f), "50");
    EXPECT_EQ(display(reverb, -1, 0.33f), "33");
    // In float 1e-60 is too small even for a denormal, whereas the 1e-20 of the next case is
    // representable and gives 20 * log10(1e-20) = -400 dB.
    EXPECT_EQ(display(reverb, Reverb::kOutput, 1e-30f), "-inf");  // x * x underflows to 0
    EXPECT_EQ(display(reverb, Reverb::kOutput, 1e-10f), "-400.0");
    // The editor's label follows the display text.
    char text[64];
    reverb.getDisplayWithLabel(Reverb::kHighCut, 0.5f, text);
    EXPECT_STREQ(text, "4.00 kHz");
}

}  // namespace

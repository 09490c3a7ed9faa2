// The parameter records: each curve's inverse undoes it, whatever the range.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "reverb/ParamRecord.h"

namespace {

// Both ends are included because that is where an inverse meets its clamps and where the output
// curve reaches minus infinity.
const double kPoints[] = {0.0, 0.1, 0.24, 0.5, 0.75, 1.0};

// Goes from position to value and back. The tolerance only absorbs rounding; at x = 0 the output's
// value is minus infinity, and its inverse must still return 0.
void expectInverseUndoesCurve(const ParamRecord& r) {
    for (double x : kPoints) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(paramNormalised(r, paramValue(r, x)), x, 1e-12);
    }
}

TEST(ParamRecord, EachInverseUndoesItsCurve) {
    for (const ParamRecord& r : kParamRecords) {
        SCOPED_TRACE(r.name);
        // A choice maps many positions to one value, so no inverse could recover the position.
        if (r.shape != ParamShape::choice) expectInverseUndoesCurve(r);
    }
}

// A parameter whose range changes keeps an inverse of its own curve, not the
// one of another parameter that used to have that range.
TEST(ParamRecord, AChangedRangeKeepsItsOwnInverse) {
    struct Case {
        const char* what;
        int index;
        double scale, base, power;
    };
    // With scale * base^(power * x) the LF cut now runs from 50 to 50 * 5^2 = 1250 Hz, and RT from
    // 0.5 to 50 s.
    const Case cases[] = {
        {"LF cut from 50 Hz", 2, 50, 5, 2},
        {"HF cut to 20 kHz", 3, 1, 20, 1},
        {"RT from 0.5 s", 5, 0.5, 10, 2},
        {"pre-delay to 200 ms", 4, 200, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy is changed, so the shared table stays intact for the other tests.
        ParamRecord r = kParamRecords[c.index];
        r.scale = c.scale;
        r.base = c.base;
        r.power = c.power;
        expectInverseUndoesCurve(r);
    }
}

TEST(ParamRecord, InverseClampsBeyondTheRange) {
    struct Case {
        int index;
        double value, normalised;
    };
    // Each value lies at or beyond an end of its range: 20 Hz is below the LF cut's 40, and 2000
    // above its 1000. The result must be exactly 0 or 1, hence the plain equality below.
    const Case cases[] = {
        {1, -INFINITY, 0.0}, {1, 6.0, 1.0},  {2, 20.0, 0.0}, {2, 2000.0, 1.0},
        {5, 0.1, 0.0},       {5, 30.0, 1.0}, {4, -5.0, 0.0}, {7, 150.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kParamRecords[c.index].name);
        EXPECT_EQ(paramNormalised(kParamRecords[c.index], c.value), c.normalised) << c.value;
    }
}

TEST(ParamRecord, RangesInTheirUnits) {
    struct Case {
        const char* name;
        double low, high;
    };
    const Case cases[] = {{"output", -INFINITY, 0.0}, {"LF cut", 40.0, 1000.0}, {"HF cut", 1.0, 16.0},
                          {"predel.", 0.0, 100.0},    {"RT", 0.25, 25.0},       {"HF damp", 1.0, 4.0},
                          {"mod.", 0.0, 100.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParamRecord* r = nullptr;
        for (const ParamRecord& p : kParamRecords)
            if (std::string(p.name) == c.name) r = &p;
        // Stops the test if a name is not found, before the pointer is used.
        ASSERT_NE(r, nullptr);
        EXPECT_DOUBLE_EQ(paramValue(*r, 0.0), c.low);
        EXPECT_DOUBLE_EQ(paramValue(*r, 1.0), c.high);
    }
}

}  // namespace

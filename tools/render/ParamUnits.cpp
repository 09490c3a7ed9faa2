/*
 * Turns the text of a parameter setting into the 0..1 value a plug-in takes, and finds the
 * parameter it is meant for. normalisedValue trims the text and tries the words of the parameter's
 * record first, then a number with or without a unit. A unit is looked up in kUnits, the value
 * converted to the record's own unit, checked against its range and mapped through its curve.
 * Nothing here keeps state, and bad text ends in a Failure of status 2 that quotes the option.
 */
#include "tools/render/ParamUnits.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/render/Host.h"

namespace Render {

namespace {

// The units a value may be given in: a quantity and a power of ten of its
// base unit, so that a value converts exactly between the units of one quantity.
struct Unit {
    const char* text;  // lower case
    const char* quantity;
    int exponent;
};

// "k" is a second spelling of "khz". Units convert into each other when their quantity text is
// equal, so a new row needs the exact quantity text of its relatives.
constexpr Unit kUnits[] = {
    {"hz", "frequency", 0}, {"khz", "frequency", 3}, {"k", "frequency", 3}, {"s", "time", 0},
    {"ms", "time", -3},     {"db", "level", 0},      {"%", "percent", 0},
};

// The cast to unsigned char is needed because tolower is undefined for negative char values, which
// bytes outside ASCII can be.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

const Unit* unitNamed(const std::string& text) {
    const std::string t = lower(text);
    for (const Unit& u : kUnits)
        if (t == u.text) return &u;
    return nullptr;
}

// v given in `from`, in the unit `to` of the same quantity.
double convert(double v, const Unit& from, const Unit& to) {
    // From ms to s n is -3, so 250 becomes about 0.25; from khz to hz it is 3, so 2.5 becomes
    // 2500.
    int n = from.exponent - to.exponent;
    double scale = 1.0;
    for (; n > 0; --n) scale *= 10.0;
    for (; n < 0; ++n) scale /= 10.0;
    return v * scale;
}

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// As the error messages state it: "40..1000 Hz", "send or insert".
std::string rangeOf(const ParamRecord& r) {
    // Asking the record's curve for its ends at 0 and 1 keeps the message in step with the range
    // that normalisedValue checks.
    if (r.shape == ParamShape::choice) return std::string(r.choices[0]) + " or " + r.choices[1];
    return number(paramValue(r, 0.0)) + ".." + number(paramValue(r, 1.0)) + " " + r.unit;
}

}  // namespace

// Name and label must both match, case included, so a parameter that merely shares a name gets no
// record.
const ParamRecord* recordFor(const std::string& name, const std::string& label) {
    for (const ParamRecord& r : kParamRecords)
        if (name == r.name && label == r.unit) return &r;
    return nullptr;
}

int findParam(const std::vector<ParamNames>& params, const std::string& key) {
    const std::string k = lower(trim(key));
    for (std::size_t i = 0; i < params.size(); ++i)
        if (lower(params[i].name) == k) return static_cast<int>(i);
    // Captions get their own pass after all names, so a host name wins even over the caption of an
    // earlier parameter. Among equals the first index wins.
    for (std::size_t i = 0; i < params.size(); ++i)
        if (!params[i].caption.empty() && lower(params[i].caption) == k) return static_cast<int>(i);
    return -1;
}

float normalisedValue(const ParamNames& p, const std::string& rawText, const std::string& option) {
    const std::string text = trim(rawText);
    const ParamRecord* r = p.record;
    const std::string word = lower(text);
    // A choice word returns its index, 0 or 1, as the normalised value. The typed word is already
    // lower case, so the record's choices must be too.
    if (r && r->shape == ParamShape::choice)
        for (int i = 0; i < 2; ++i)
            if (word == r->choices[i]) return float(i);
    if (r && r->shape == ParamShape::level && (word == "-inf" || word == "-infdb" || word == "-inf db")) return 0.0f;

    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod itself accepts "inf" and "nan", hence the extra tests. end == text means that no
    // digit was read.
    if (text.empty() || end == text.c_str() || errno == ERANGE || !std::isfinite(v) ||
        word.find("inf") != std::string::npos || word.find("nan") != std::string::npos)
        throw Failure(option + ": not a value" + (r ? " (" + p.name + " takes " + rangeOf(*r) + " or 0..1)" : ""), 2);
    // What strtod left over is the unit: "2.5 s" leaves " s", trimmed to "s".
    const std::string unit = trim(end);
    if (unit.empty()) {
        if (v < 0.0 || v > 1.0)
            throw Failure(option + ": a normalised value is 0..1" + (r ? "; give a unit for " + rangeOf(*r) : ""), 2);
        return static_cast<float>(v);
    }
    if (!r) throw Failure(option + ": no unit known for \"" + p.name + "\"; give a normalised value 0..1", 2);

    const Unit* given = unitNamed(unit);
    const Unit* own = unitNamed(r->unit);
    if (!given || !own || std::strcmp(given->quantity, own->quantity) != 0)
        throw Failure(option + ": \"" + unit + "\" is not a unit of " + p.name + " (" + rangeOf(*r) + ")", 2);

    const double value = convert(v, *given, *own);
    const double low = paramValue(*r, 0.0), high = paramValue(*r, 1.0);
    // Text like "25s" lands on the range end after rounding; a hair beyond it is the end.
    const double slack = 1e-9 * std::max(1.0, std::fabs(high));
    // Written as negated comparisons so that a NaN would be refused as well.
    if (!(value >= low - slack) || !(value <= high + slack))
        throw Failure(option + ": out of range (" + p.name + " is " + rangeOf(*r) + ")", 2);
    return static_cast<float>(paramNormalised(*r, value));
}

}  // namespace Render

#include "tools/render/ParamUnits.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tools/render/Host.h"

namespace Render {

namespace {

enum class Quantity { none, choice, level, frequency, time, percent };

// How a Brisolen Caverns parameter's display follows its value; the
// conversions below invert these curves.
struct Curve {
    const char* name;
    const char* label;
    const char* caption;
    Quantity quantity;
    double low, high;  // the display range, in Hz, s, dB or %
    const char* range;  // as the error message states it
};

constexpr Curve kCurves[] = {
    {"mode", "", "mode", Quantity::choice, 0, 1, "send or insert"},
    {"output", "dB", "output", Quantity::level, -INFINITY, 0, "-inf..0 dB"},
    {"LF cut", "Hz", "LF damp", Quantity::frequency, 40, 1000, "40..1000 Hz"},
    {"HF cut", "kHz", "HF cutoff", Quantity::frequency, 1000, 16000, "1..16 kHz"},
    {"predel.", "ms", "pre-delay", Quantity::time, 0, 0.1, "0..100 ms"},
    {"RT", "s", "reverb time", Quantity::time, 0.25, 25, "0.25..25 s"},
    {"HF damp", "s", "HF decay", Quantity::time, 1, 4, "1..4 s"},
    {"mod.", "%", "modulation", Quantity::percent, 0, 100, "0..100 %"},
};

const Curve* curveFor(const ParamNames& p) {
    for (const Curve& c : kCurves)
        if (p.name == c.name && p.label == c.label) return &c;
    return nullptr;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

double toNormalised(const Curve& c, double v) {
    switch (c.quantity) {
    case Quantity::level: return std::sqrt(std::pow(10.0, v / 20.0));  // display is 20 log10(x^2)
    case Quantity::frequency:
        return c.low == 40 ? std::log(v / 40.0) / (2.0 * std::log(5.0))     // 40 * 5^(2x) Hz
                           : std::log(v / 1000.0) / (2.0 * std::log(4.0));  // 4^(2x) kHz
    case Quantity::time:
        if (c.high == 0.1) return v * 10.0;                             // x * 100 ms
        if (c.low == 0.25) return std::log10(v / 0.25) / 2.0;           // 0.25 * 10^(2x) s
        return std::log2(v) / 2.0;                                      // 2^(2x) s
    case Quantity::percent: return v / 100.0;
    default: return v;
    }
}

}  // namespace

std::string captionFor(const std::string& hostName) {
    for (const Curve& c : kCurves)
        if (hostName == c.name) return c.caption;
    return "";
}

int findParam(const std::vector<ParamNames>& params, const std::string& key) {
    const std::string k = lower(trim(key));
    for (std::size_t i = 0; i < params.size(); ++i)
        if (lower(params[i].name) == k) return static_cast<int>(i);
    for (std::size_t i = 0; i < params.size(); ++i)
        if (!params[i].caption.empty() && lower(params[i].caption) == k) return static_cast<int>(i);
    return -1;
}

float normalisedValue(const ParamNames& p, const std::string& rawText, const std::string& option) {
    const std::string text = trim(rawText);
    const Curve* c = curveFor(p);
    if (c && c->quantity == Quantity::choice) {
        const std::string word = lower(text);
        if (word == "send") return 0.0f;
        if (word == "insert") return 1.0f;
    }
    if (c && c->quantity == Quantity::level) {
        const std::string word = lower(text);
        if (word == "-inf" || word == "-infdb" || word == "-inf db") return 0.0f;
    }

    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end == text.c_str() || errno == ERANGE || !std::isfinite(v) ||
        lower(text).find("inf") != std::string::npos || lower(text).find("nan") != std::string::npos)
        throw Failure(option + ": not a value" +
                      (c ? std::string(" (") + p.name + " takes " + c->range + " or 0..1)" : ""), 2);
    const std::string unit = lower(trim(end));
    if (unit.empty()) {
        if (v < 0.0 || v > 1.0)
            throw Failure(option + ": a normalised value is 0..1" +
                              (c ? std::string("; give a unit for ") + c->range : std::string()),
                          2);
        return static_cast<float>(v);
    }
    if (!c) throw Failure(option + ": no unit known for \"" + p.name + "\"; give a normalised value 0..1", 2);

    Quantity quantity = Quantity::none;
    double scale = 1.0;
    if (unit == "hz") quantity = Quantity::frequency;
    else if (unit == "khz" || unit == "k") quantity = Quantity::frequency, scale = 1000.0;
    else if (unit == "s") quantity = Quantity::time;
    else if (unit == "ms") quantity = Quantity::time, scale = 0.001;
    else if (unit == "db") quantity = Quantity::level;
    else if (unit == "%") quantity = Quantity::percent;
    if (quantity == Quantity::none || quantity != c->quantity)
        throw Failure(option + ": \"" + trim(end) + "\" is not a unit of " + p.name + " (" + c->range + ")", 2);

    const double si = v * scale;
    // Text like "25s" lands on the range end after rounding; a hair beyond it is the end.
    const double slack = 1e-9 * std::max(1.0, std::fabs(c->high));
    if (!(si >= c->low - slack) || !(si <= c->high + slack))
        throw Failure(option + ": out of range (" + p.name + " is " + c->range + ")", 2);
    double x = toNormalised(*c, si);
    x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
    return static_cast<float>(x);
}

}  // namespace Render

// brisolen-testhost: renders a fixed test signal through a plug-in binary, or
// lists what it reports, so the Linux and Windows builds can be compared.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tools/host/Failure.h"
#include "tools/host/TestHost.h"

namespace {

// Drives one plug-in binary through a TestHost for one of two commands that main picks. The render
// path checks its options before loading the plug-in, builds a computed test signal, runs it
// through the plug-in in blocks and stores the output as raw 64-bit samples. The info path loads
// the plug-in the same way but prints what it reports as text and processes no audio. Errors
// travel as exceptions to main, which turns them into a message on stderr and an exit status.
const char* const kUsage =
    "usage: brisolen-testhost render PLUGIN OUT.raw [--rate HZ] [--block N] [--seconds S] [--double]\n"
    "                         [--program N] [--set INDEX=VALUE]...\n"
    "       brisolen-testhost info PLUGIN\n";

using vsthost::Failure;

// --- the test signal: only + - * /, so every system computes the same bits ---

constexpr double kPi = 3.14159265358979323846;

// Each term comes from the one before, so no powers or factorials are needed: k = 1 multiplies x
// by -x*x / (2 * 3), giving -x^3 / 6. At 48000 Hz the 3150 Hz burst asks for x of about 0.41,
// where thirteen steps are plenty.
double sinSmall(double x) {  // Taylor series, |x| well below pi
    double term = x, sum = x;
    for (int k = 1; k < 14; ++k) {
        term *= -x * x / ((2.0 * k) * (2.0 * k + 1.0));
        sum += term;
    }
    return sum;
}

// Same scheme as sinSmall, but starting from 1 with divisors 1 * 2, 3 * 4 and so on.
double cosSmall(double x) {
    double term = 1.0, sum = 1.0;
    for (int k = 1; k < 14; ++k) {
        term *= -x * x / ((2.0 * k - 1.0) * (2.0 * k));
        sum += term;
    }
    return sum;
}

// left and right are channel gains; a negative one flips the polarity. decaySeconds is the time in
// which the envelope falls to about 0.37 of its value.
struct Burst {
    double startSeconds, hz, amplitude, decaySeconds, left, right;
};

// Start times are absolute, so a shorter render drops the later bursts: one second of signal holds
// just the first two.
const Burst kBursts[] = {
    {0.05, 440.0, 0.5, 0.25, 1.0, 0.6},
    {0.70, 1250.0, 0.35, 0.12, 0.3, 1.0},
    {1.90, 97.0, 0.6, 0.5, 0.8, 0.8},
    {2.40, 3150.0, 0.25, 0.05, 1.0, -1.0},
};
constexpr double kClickSeconds = 1.4;

void testSignal(double rate, std::size_t frames, std::vector<double>& left, std::vector<double>& right) {
    left.assign(frames, 0.0);
    right.assign(frames, 0.0);
    // Quiet white noise from a 64-bit LCG, so the tail is never digital silence.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i < frames; ++i) {
        // The unsigned product wraps modulo 2^64 by definition, so the sequence is the same
        // everywhere. The shift keeps the top 53 bits, which a double holds exactly; scaling by
        // 2^-53 and subtracting 0.5 gives -0.5 up to just below 0.5. Each frame draws left first,
        // then right; swapping the draws changes the reference signal.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double a = static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0) - 0.5;
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double b = static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0) - 0.5;
        left[i] = a * 2e-3;
        right[i] = b * 2e-3;
    }
    for (const Burst& b : kBursts) {
        const double w = 2.0 * kPi * b.hz / rate;
        // The sine runs on the recurrence sin((n+1)w) = 2 cos(w) sin(nw) - sin((n-1)w), so only
        // its two seeds need a series.
        const double k = 2.0 * cosSmall(w);
        // One factor per frame: 0.25 s at 48000 Hz is 12000 frames, so the factor is 1 - 1/12000.
        const double decay = 1.0 - 1.0 / (b.decaySeconds * rate);
        // Seeds for n = -1 and n = 0. The first step gives k * 0 + sin(w) = sin(w), so the burst
        // starts at zero without a jump.
        double prev = -sinSmall(w), cur = 0.0, env = b.amplitude;
        for (auto i = static_cast<std::size_t>(b.startSeconds * rate); i < frames && env > 1e-9; ++i) {
            left[i] += cur * env * b.left;
            right[i] += cur * env * b.right;
            const double next = k * cur - prev;
            prev = cur;
            cur = next;
            env *= decay;
        }
    }
    const auto click = static_cast<std::size_t>(kClickSeconds * rate);
    // The click has a different size and sign per channel, so swapped or summed channels show.
    // Renders that end before it go without.
    if (click < frames) {
        left[click] += 0.9;
        right[click] -= 0.7;
    }
}

// --- arguments ---

double parseNumber(const std::string& text, const char* what) {
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod accepts an empty string without moving past its end, hence the separate test. The end
    // check refuses trailing text such as "48k", and errno catches values out of a double's range.
    if (text.empty() || *end != 0 || errno != 0) throw Failure(std::string("bad ") + what + ": " + text);
    return v;
}

int parseInt(const std::string& text, const char* what) {
    const double v = parseNumber(text, what);
    // The round trip through int refuses fractions: 512.5 becomes 512 and no longer matches. "5e2"
    // passes as 500.
    if (v != static_cast<double>(static_cast<int>(v))) throw Failure(std::string("bad ") + what + ": " + text);
    return static_cast<int>(v);
}

void loadAndOpen(vsthost::TestHost& host, const std::string& path, double rate, int block) {
    if (!host.load(path)) throw Failure(host.error());
    // The effect is opened before it is told rate and block size, and it is still suspended on
    // return; render resumes it later.
    host.open();
    host.setSampleRate(static_cast<float>(rate));
    host.setBlockSize(block);
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

int info(const std::string& path) {
    vsthost::TestHost host;
    loadAndOpen(host, path, 44100.0, 512);
    auto line = [](const char* key, const std::string& value) { std::printf("%s: %s\n", key, value.c_str()); };
    auto number = [&](const char* key, long long v) { line(key, std::to_string(v)); };
    char hex[32];
    line("name", host.getEffectName().text);
    line("vendor", host.getVendorString().text);
    line("product", host.getProductString().text);
    number("vendor-version", host.getVendorVersion());
    number("vst-version", host.getVstVersion());
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(host.uniqueID()));
    line("unique-id", hex);
    number("version", host.version());
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(host.flags()));
    line("flags", hex);
    number("category", host.getPlugCategory());
    number("programs", host.numPrograms());
    number("params", host.numParams());
    number("inputs", host.numInputs());
    number("outputs", host.numOutputs());
    number("initial-delay", host.initialDelay());
    number("tail-size", host.getTailSize());
    for (int i = 0; i < host.numParams(); ++i) {
        char value[32];
        // Nine significant digits are enough to tell any two different floats apart.
        std::snprintf(value, sizeof value, "%.9g", static_cast<double>(host.getParameter(i)));
        std::printf("param %d: name=%s display=%s label=%s value=%s\n", i, quoted(host.getParameterName(i).text).c_str(),
                    quoted(host.getParameterDisplay(i).text).c_str(), quoted(host.getParameterLabel(i).text).c_str(),
                    value);
    }
    // The fallback below may switch programs, so the current one is kept and put back after the
    // listing.
    const int current = host.getProgram();
    for (int p = 0; p < host.numPrograms(); ++p) {
        vsthost::StringReply name = host.getProgramNameIndexed(p);
        // Both conditions count: a plug-in that returns 0 but did write a name is taken at its
        // word.
        if (name.result == 0 && name.untouched) {  // no indexed names: switch to it, as hosts do
            host.setProgram(p);
            name = host.getProgramName();
        }
        std::printf("program %d: %s\n", p, quoted(name.text).c_str());
    }
    host.setProgram(current);
    host.close();
    return 0;
}

void writeRaw(const std::string& path, const vsthost::Stereo& out) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw Failure("cannot write " + path + ": " + std::strerror(errno));
    std::vector<unsigned char> bytes;
    bytes.reserve(out.left.size() * 16);
    for (std::size_t i = 0; i < out.left.size(); ++i)
        for (double v : {out.left[i], out.right[i]}) {
            std::uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            // Low byte first whatever the machine's own order, left before right: 1.0 is stored as
            // 00 00 00 00 00 00 F0 3F.
            for (int b = 0; b < 8; ++b) bytes.push_back(static_cast<unsigned char>(bits >> (8 * b)));
        }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so the file is closed even after a short write; it can also report
    // buffered data that failed to reach the disk.
    if (std::fclose(file) != 0 || !ok) throw Failure("cannot write " + path);
}

int render(const std::vector<std::string>& args) {
    if (args.size() < 2) throw Failure("render needs PLUGIN and OUT.raw");
    double rate = 48000.0, seconds = 3.0;
    int block = 512, program = -1;
    bool useDouble = false;
    std::vector<std::pair<int, float>> sets;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i onto the value, so the loop's own increment then steps past it.
        auto next = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw Failure(a + " needs a value");
            return args[++i];
        };
        if (a == "--rate") {
            rate = parseNumber(next(), "rate");
        } else if (a == "--block") {
            block = parseInt(next(), "block size");
        } else if (a == "--seconds") {
            seconds = parseNumber(next(), "length");
        } else if (a == "--double") {
            useDouble = true;
        } else if (a == "--program") {
            program = parseInt(next(), "program");
        } else if (a == "--set") {
            const std::string& s = next();
            const auto eq = s.find('=');
            if (eq == std::string::npos) throw Failure("--set wants INDEX=VALUE, got " + s);
            sets.emplace_back(parseInt(s.substr(0, eq), "parameter index"),
                              static_cast<float>(parseNumber(s.substr(eq + 1), "parameter value")));
        } else {
            throw Failure("unknown option " + a);
        }
    }
    // Written as a negated range so that NaN, which strtod accepts as "nan", fails too.
    if (!(rate >= 1000.0 && rate <= 768000.0)) throw Failure("rate out of range");
    if (block < 1 || block > 65536) throw Failure("block size out of range");
    if (!(seconds > 0.0 && seconds <= 600.0)) throw Failure("length out of range");

    vsthost::TestHost host;
    loadAndOpen(host, args[0], rate, block);
    if (useDouble && !host.hasFlag(effFlagsCanDoubleReplacing)) throw Failure("the plug-in cannot process doubles");
    if (!useDouble && !host.hasFlag(effFlagsCanReplacing)) throw Failure("the plug-in cannot process replacing");
    host.setProcessPrecision(useDouble);
    // A negative number, the default, leaves the plug-in on its current program. The program is
    // chosen before the --set values because switching afterwards could replace them.
    if (program >= 0) {
        if (program >= host.numPrograms()) throw Failure("no program " + std::to_string(program));
        host.setProgram(program);
    }
    for (const auto& [index, value] : sets) {
        if (index < 0 || index >= host.numParams()) throw Failure("no parameter " + std::to_string(index));
        if (!(value >= 0.0f && value <= 1.0f)) throw Failure("parameter values are 0..1");
        host.setParameter(index, value);
    }
    std::vector<double> left, right;
    // Adding 0.5 before the cast rounds to the nearest frame instead of cutting down.
    testSignal(rate, static_cast<std::size_t>(seconds * rate + 0.5), left, right);

    host.resume();
    host.startProcess();
    vsthost::RenderOptions options;
    options.blockSize = block;
    options.precision = useDouble ? vsthost::Precision::Double : vsthost::Precision::Single;
    const vsthost::Stereo out = host.render(left, right, options);
    host.stopProcess();
    host.suspend();
    // The effect is shut down in reverse order of its start before the result is judged, so a
    // failed check still leaves it closed properly.
    const vsthost::ProcessCheck check = host.lastRenderCheck();
    host.close();

    // These two failures come before writeRaw, so a bad render produces no output file; changed
    // inputs only give a warning.
    if (check.overrun) throw Failure("the plug-in wrote outside its buffers");
    if (check.unwritten) throw Failure("the plug-in left output samples unwritten");
    if (check.inputModified) std::fprintf(stderr, "brisolen-testhost: warning: the plug-in wrote into its inputs\n");
    writeRaw(args[1], out);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    vsthost::setStdoutBinary();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        // Asking for help succeeds on stdout; giving no arguments is a usage error, with the text
        // on stderr and status 2.
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    try {
        // A copy, not a reference, because the erase below shifts the elements.
        const std::string command = args[0];
        args.erase(args.begin());
        if (command == "render") return render(args);
        if (command == "info") {
            if (args.size() != 1) throw Failure("info needs exactly one PLUGIN");
            return info(args[0]);
        }
        throw Failure("unknown command " + command + " (render, info)");
    } catch (const Failure& e) {
        std::fprintf(stderr, "brisolen-testhost: %s\n", e.what());
        // A Failure carries its own exit status; other standard exceptions, such as running out of
        // memory, end with 1.
        return e.status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brisolen-testhost: %s\n", e.what());
        return 1;
    }
}

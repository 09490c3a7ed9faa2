/*
 * Turns the command line into an Options value, or throws a Failure that names the offending
 * argument. parseOptions first walks the arguments once, checking each value by itself through
 * number and range tests, and collects everything that is not an option. Only then does it check
 * how the arguments fit together, so options may stand before, between or after the file names.
 * Options that change the plug-in's state are queued as steps in the order given, while the others
 * set a field.
 */
#include "tools/render/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "tools/render/Host.h"

namespace Render {

// Plain text that nothing ties to the code: limits and choices named here, such as the sizes of
// --scale, are checked separately in parseOptions and have to be changed in both places.
const char* const kUsage =
    "usage: brisolen-render [options] INPUT OUTPUT\n"
    "       brisolen-render [options] --impulse OUTPUT\n"
    "       brisolen-render [options] --list | --info | --save FILE | --snapshot FILE.png\n"
    "Renders an audio file (WAV, AIFF, FLAC, Ogg) through a VST 2.4 plug-in, tail included.\n"
    "  --plugin PATH        the plug-in binary (default: the BrisolenCaverns.so built with this tool)\n"
    "  --program N|NAME     a program by number (1 = first, as --list shows) or name\n"
    "  --set NAME=VALUE     a parameter by host name or caption; VALUE normalised (0.5) or with\n"
    "                       its unit (2.5s, 800ms, 40Hz, 16kHz, -6dB, 50%, insert, send)\n"
    "  --name TEXT          renames the current program\n"
    "  --load FILE          a preset (.fxp) or bank (.fxb) file\n"
    "  --save FILE          writes the state: .fxb the bank, otherwise the program\n"
    "  --yes                answers Yes to the question before loading another plug-in's preset\n"
    "  --defaults           starts from the user's defaults file, as a new instance does\n"
    "  --double             processes in double precision\n"
    "  --block N            frames per process call (default 512)\n"
    "  --preroll SECONDS    silence processed and dropped before the input, so that the\n"
    "                       plug-in's parameter glides have settled (default 0.5; 0: none)\n"
    "  --tail SECONDS       tail after the input (default: until 100 ms below -90 dBFS, at most 60 s)\n"
    "  --format TYPE[:SUB]  wav, aiff, flac or ogg; SUB 16, 24, 32, float, double or vorbis\n"
    "                       (default: from OUTPUT's extension, else 32-bit float WAV)\n"
    "  --impulse            renders a unit impulse instead of INPUT (the impulse response)\n"
    "  --rate HZ            the sample rate of --impulse (default 48000)\n"
    "  --plot FILE.png      draws the waveform envelope and the energy decay curve\n"
    "  --band HZ            measures the decay in the octave band around HZ (default: broadband)\n"
    "  --list               the programs and the parameters with their display texts\n"
    "  --info               what a host sees: name, vendor, unique ID, version, latency, pins\n"
    "  --snapshot FILE.png  opens the editor in a window of its own on the current display,\n"
    "                       paints it once for the state and saves the window's pixels\n"
    "  --scale 100|150|200  the editor's size in percent for --snapshot (default 100)\n"
    "  --quiet              no progress bar and no summary\n"
    "State options run in the order given; --save writes the state they leave.\n";

namespace {

// The 2 marks a mistake in the command line; chooseFormat passes the same value for a bad
// --format.
Failure usageError(const std::string& text) { return Failure(text, 2); }

double number(const std::string& option, const std::string& text) {
    // strtod sets errno on overflow but does not reset it, so an old ERANGE would otherwise refuse
    // a good number.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The whole text must be used up, so "12abc" fails at the "a". Empty text needs its own test
    // because there end already points at the terminating null. isfinite refuses "inf" and "nan",
    // which strtod accepts.
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
        throw usageError(option + " " + text + ": not a number");
    return v;
}

}  // namespace

Options parseOptions(int argc, char** argv) {
    Options o;
    bool scaleGiven = false;
    std::vector<std::string> positional;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone "-" and empty text count as positional, as does everything after "--", so a file
        // name may begin with a dash.
        if (optionsEnd || arg.size() < 2 || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        std::string value;
        bool hasValue = false;
        // Splits at the first equals sign only: "--set=Mix=50%" becomes "--set" with the value
        // "Mix=50%". Arguments with a single dash are not split.
        const std::size_t eq = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            hasValue = true;
        }
        // Returns the text after the equals sign or else consumes the next argument, moving i so
        // that the loop does not see it again. Call it just once per option, since a second call
        // could swallow another argument. The next argument is taken even if it starts with a
        // dash, so "--tail -1" reaches the range check.
        auto take = [&]() -> std::string {
            if (hasValue) return value;
            if (i + 1 >= argc) throw usageError(arg + ": needs a value");
            return argv[++i];
        };
        // Refuses "--yes=1" or "--yes=no", so that a value is not silently ignored.
        auto flag = [&](bool& field) {
            if (hasValue) throw usageError(arg + ": takes no value");
            field = true;
        };
        // Given twice, an option that sets a field keeps its last value, whereas --program, --set,
        // --name and --load add a step each time.
        if (arg == "--plugin") o.plugin = take();
        else if (arg == "--program") o.steps.push_back({StateStep::program, take()});
        else if (arg == "--set") o.steps.push_back({StateStep::set, take()});
        else if (arg == "--name") o.steps.push_back({StateStep::name, take()});
        else if (arg == "--load") o.steps.push_back({StateStep::load, take()});
        else if (arg == "--save") o.save = take();
        else if (arg == "--format") o.format = take();
        else if (arg == "--plot") o.plot = take();
        else if (arg == "--snapshot") o.snapshot = take();
        else if (arg == "--yes") flag(o.yes);
        else if (arg == "--defaults") flag(o.defaults);
        else if (arg == "--double") flag(o.useDouble);
        else if (arg == "--impulse") flag(o.impulse);
        else if (arg == "--list") flag(o.list);
        else if (arg == "--info") flag(o.info);
        else if (arg == "--quiet") flag(o.quiet);
        else if (arg == "--help" || arg == "-h") flag(o.help);
        else if (arg == "--block") {
            const std::string text = take();
            const double v = number(arg, text);
            // The range test comes before the cast, so the value is known to fit an int. "512.5"
            // is refused; "5e2" is accepted as 500.
            if (v != std::floor(v) || v < 1 || v > 65536) throw usageError("--block " + text + ": not a whole number 1..65536");
            o.block = static_cast<int>(v);
        } else if (arg == "--tail") {
            const std::string text = take();
            const double v = number(arg, text);
            if (v < 0 || v > 3600) throw usageError("--tail " + text + ": not a time of 0..3600 seconds");
            o.tail = v;
        } else if (arg == "--preroll") {
            const std::string text = take();
            const double v = number(arg, text);
            if (v < 0 || v > 60) throw usageError("--preroll " + text + ": not a time of 0..60 seconds");
            o.preroll = v;
        } else if (arg == "--band") {
            const std::string text = take();
            const double v = number(arg, text);
            if (v < 20 || v > 20000) throw usageError("--band " + text + ": not a frequency of 20..20000 Hz");
            o.band = v;
        } else if (arg == "--scale") {
            const std::string text = take();
            if (text != "100" && text != "150" && text != "200")
                throw usageError("--scale " + text + ": not one of the editor's sizes 100, 150, 200");
            // stoi cannot fail here, since only three texts get this far.
            o.scale = std::stoi(text);
            // Remembers that the option was given, so that even an explicit "--scale 100" without
            // --snapshot is refused below.
            scaleGiven = true;
        } else if (arg == "--rate") {
            const std::string text = take();
            const double v = number(arg, text);
            if (v != std::floor(v) || v < 8000 || v > 768000)
                throw usageError("--rate " + text + ": not a whole sample rate of 8000..768000 Hz");
            o.impulseRate = v;
        } else {
            throw usageError(arg + ": unknown option (--help lists them)");
        }
    }
    // Help needs no file names, so it leaves before the checks on combinations. Errors in single
    // options have been thrown by then, even beside --help.
    if (o.help) return o;

    // An impulse render has no input file, so its one positional argument is the output.
    const std::size_t wanted = o.impulse ? 1 : 2;
    // Names the first argument too many: for "a b c" without --impulse that is "c".
    if (positional.size() > wanted)
        throw usageError(positional[wanted] + ": unexpected argument" + (o.impulse ? " (--impulse takes only OUTPUT)" : ""));
    if (positional.size() == wanted) {
        if (o.impulse) {
            o.output = positional[0];
        } else {
            o.input = positional[0];
            o.output = positional[1];
        }
    } else if (!positional.empty() || o.impulse) {
        // Reached with --impulse and no name, or without it and one name, so positional[0] is read
        // only when it exists.
        throw usageError(o.impulse ? "--impulse: needs OUTPUT" : positional[0] + ": needs an OUTPUT after INPUT");
    } else if (!o.list && !o.info && o.save.empty() && o.snapshot.empty()) {
        // With no file names at all, some other task must have been asked for.
        throw usageError("nothing to do: give INPUT and OUTPUT, or --list, --info, --save or --snapshot (--help)");
    }
    if (scaleGiven && o.snapshot.empty()) throw usageError("--scale: goes with --snapshot");
    if (o.output.empty() && !o.plot.empty()) throw usageError("--plot: needs a render (INPUT and OUTPUT)");
    // One path cannot hold both the audio and the saved state. The test for an empty output comes
    // first because two unset paths would also compare equal.
    if (!o.output.empty() && o.output == o.save) throw usageError("--save " + o.save + ": is also OUTPUT");
    return o;
}

}  // namespace Render

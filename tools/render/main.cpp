// brisolen-render: an offline host. Loads a VST 2.4 plug-in binary as a DAW
// does and renders audio files through it, reverb tail included.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "tools/render/AudioFile.h"
#include "tools/render/Host.h"
#include "tools/render/Options.h"
#include "tools/render/Plot.h"
#include "tools/render/Render.h"
#include "tools/render/Snapshot.h"
#include "tools/render/State.h"

#ifndef BRISOLEN_RENDER_PLUGIN
#define BRISOLEN_RENDER_PLUGIN "BrisolenCaverns.so"
#endif

namespace {

using namespace Render;

// A new instance reads the user's defaults file at construction. Renders are
// reproducible only without it, so the plug-in gets an empty folder of its
// own for the per-user data unless --defaults asks for the user's.
class IsolatedUserFolder {
public:
    IsolatedUserFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/brisolen-render-XXXXXX";
        // mkdtemp writes the folder's real name over the X's, so it needs the string's own buffer.
        // A failure leaves nothing to remove, and the destructor does not run after a throw from
        // here.
        if (!mkdtemp(pattern.data())) throw Failure("cannot create a temporary folder: " + std::string(std::strerror(errno)));
        folder = pattern;
        // Set for the whole process, so this must happen before the Host is made.
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    ~IsolatedUserFolder() { rmdir(folder.c_str()); }

private:
    std::string folder;
};

std::string decibels(double linear) {
    // Written as a negation so that NaN is caught as well as zero, for which the logarithm has no
    // finite value. 0.5 gives "-6.0 dBFS".
    if (!(linear > 0)) return "-inf dBFS";
    char s[32];
    std::snprintf(s, sizeof s, "%.1f dBFS", 20.0 * std::log10(linear));
    return s;
}

std::string seconds(std::int64_t frames, double rate) {
    char s[32];
    std::snprintf(s, sizeof s, "%.2f s", double(frames) / rate);
    return s;
}

int run(int argc, char** argv) {
    const Options o = parseOptions(argc, argv);
    if (o.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    // The input first: its errors need no plug-in.
    std::unique_ptr<InputFile> input;
    if (!o.input.empty()) input = std::make_unique<InputFile>(o.input);

    std::string pluginPath = o.plugin.empty() ? std::string(BRISOLEN_RENDER_PLUGIN) : o.plugin;
    struct stat st {};
    if (stat(pluginPath.c_str(), &st) != 0)
        throw Failure("--plugin " + pluginPath + ": " + std::strerror(errno) +
                      (o.plugin.empty() ? " (build the plug-in, or name one with --plugin PATH)" : ""));

    // Declared before host and so destroyed after it: the folder is in place when the plug-in is
    // loaded and goes only once host is gone.
    std::unique_ptr<IsolatedUserFolder> isolation;
    if (!o.defaults) isolation = std::make_unique<IsolatedUserFolder>();
    Host host(pluginPath);
    const AEffect* fx = host.effect();
    const std::vector<ParamNames> params = paramNames(host);

    // Steps run in the order of o.steps, each on the state the one before left. Saving, printing
    // and the snapshot come after, so they show the result of the steps, and the preset is written
    // before any audio is rendered.
    for (const StateStep& step : o.steps) applyStep(host, params, step, o.yes);
    if (!o.save.empty()) savePreset(host, o.save);
    if (o.info) printInfo(host);
    if (o.list) printList(host, params);
    if (!o.snapshot.empty()) writeSnapshot(host, o.snapshot, o.scale);
    // Without an output file the work ends here, so the limits below do not hinder a plug-in that
    // is only inspected or saved.
    if (o.output.empty()) return 0;

    if (fx->numInputs < 1 || fx->numInputs > 8 || fx->numOutputs < 1 || fx->numOutputs > 8)
        throw Failure("--plugin " + pluginPath + ": " + std::to_string(fx->numInputs) + " inputs and " +
                      std::to_string(fx->numOutputs) + " outputs; this tool renders 1..8 of each");
    if (o.useDouble && !(fx->flags & effFlagsCanDoubleReplacing))
        throw Failure("--double: the plug-in has no double-precision processing", 2);
    if (!o.useDouble && !(fx->flags & effFlagsCanReplacing))
        throw Failure("--plugin " + pluginPath + ": no replacing float processing (try --double)");

    const double rate = input ? input->rate() : o.impulseRate;
    const int format = chooseFormat(o.format, o.output, fx->numOutputs, int(rate));
    // The analysis serves the summary's decay time and the plot; it is left out only when --quiet
    // is given and no plot is wanted.
    const bool analyse = !o.quiet || !o.plot.empty();
    OutputFile output(o.output, format, fx->numOutputs, int(rate));
    RenderResult r = render(host, input.get(), output, o, analyse);

    if (!o.plot.empty()) {
        r.plot.title = (o.impulse ? std::string("impulse response") : o.input) + " through " + host.effectName();
        if (fx->numPrograms > 0) r.plot.title += " (" + host.programName(host.currentProgram()) + ")";
        writePlot(o.plot, r.plot);
    }
    // The commit comes last, so a failed render or plot throws before it.
    output.commit();

    // The peak must be exactly zero: one non-zero sample is enough to hold the warning back, and a
    // silent input gives none.
    if (!r.inputSilent && r.peak == 0.0)
        std::fprintf(stderr, "brisolen-render: warning: the plug-in gave silence for a signal at %g Hz\n", rate);
    if (!o.quiet) {
        std::string decay = "RT60 n/a";
        if (r.plot.fit.valid) {
            char s[96];
            std::snprintf(s, sizeof s, "RT60 %.2f s (T%d, %s)", r.plot.fit.rt60, r.plot.fit.range, r.plot.band.c_str());
            decay = s;
        }
        // Peaks above full scale are reported as clipped only for formats that clip. The speeds
        // divide audio time by measured time, so 10 s in 0.5 s is 20x; a time of zero prints 0
        // instead of dividing.
        const bool integer = formatClips(format);
        const double audio = double(r.outputFrames) / rate;
        std::printf("%s -> %s: input %s, output %s, %g Hz, %s, peak %s%s, %s, %.0fx real time (plug-in alone %.0fx)\n",
                    o.impulse ? "impulse" : o.input.c_str(), o.output.c_str(), seconds(r.inputFrames, rate).c_str(),
                    seconds(r.outputFrames, rate).c_str(), rate, describeFormat(format).c_str(),
                    decibels(r.peak).c_str(), integer && r.peak > 1.0 ? " (clipped)" : "", decay.c_str(),
                    r.wallSeconds > 0 ? audio / r.wallSeconds : 0.0,
                    r.pluginSeconds > 0 ? audio / r.pluginSeconds : 0.0);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const Failure& f) {
        std::fprintf(stderr, "brisolen-render: %s\n", f.what());
        return f.status;
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception and must be caught first to get its own
        // message. Both handlers go on to the return of 1 below.
        std::fprintf(stderr, "brisolen-render: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brisolen-render: %s\n", e.what());
    }
    return 1;
}

// The command line of brisolen-render.
#pragma once

#include <string>
#include <vector>

namespace Render {

// State changes run in the order the command line gives them.
struct StateStep {
    enum Kind { load, program, set, name } kind;
    std::string text;
};

struct Options {
    std::string plugin;  // empty: the plug-in built beside the tool
    std::vector<StateStep> steps;
    std::string save;
    std::string format;
    std::string plot;
    std::string snapshot;  // PNG of the editor as opened
    int scale = 100;       // the editor's size for --snapshot, percent: 100, 150 or 200
    std::string input;
    std::string output;
    double tail = -1.0;  // seconds; negative: until the output falls silent
    double band = 0.0;   // centre of the octave band the decay is measured in; 0: broadband
    double impulseRate = 48000.0;
    double preroll = 0.5;  // seconds of silence processed and dropped before the input
    int block = 512;
    bool impulse = false;
    bool defaults = false;
    bool useDouble = false;
    bool list = false;
    bool info = false;
    bool yes = false;
    bool quiet = false;
    bool help = false;
};

// Throws Failure (status 2) naming the option.
Options parseOptions(int argc, char** argv);

extern const char* const kUsage;

}  // namespace Render

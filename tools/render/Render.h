// The render itself: input through the plug-in into the output file, the
// tail after the input, and what the summary and the plot need.
#pragma once

#include <cstdint>
#include <string>

#include "tools/render/AudioFile.h"
#include "tools/render/Host.h"
#include "tools/render/Options.h"
#include "tools/render/Plot.h"

namespace Render {

struct RenderResult {
    double rate = 0;
    std::int64_t inputFrames = 0;
    std::int64_t outputFrames = 0;
    double peak = 0;            // linear, over every channel
    bool inputSilent = true;
    double wallSeconds = 0;     // the whole render: reading, processing, writing
    double pluginSeconds = 0;   // inside the process calls only
    PlotData plot;              // envelope and decay curve, filled when analysing
};

// input null: a unit impulse at options.impulseRate. The output is left
// uncommitted. Throws Failure.
RenderResult render(Host& host, InputFile* input, OutputFile& output, const Options& options, bool analyse);

}  // namespace Render

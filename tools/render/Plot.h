// The picture of a render: the waveform envelope over the whole output and
// the energy decay curve of the tail with the fitted line.
#pragma once

#include <string>
#include <vector>

#include "tools/render/Decay.h"

namespace Render {

struct PlotData {
    std::string title;
    double rate = 0;
    int envelopeStep = 1;            // output frames per envelope point
    std::vector<float> low, high;    // per point: the lowest and highest sample of any channel
    double tailStart = 0;            // seconds into the output where the curve starts
    std::vector<float> curve;        // dB, one value per frame of the tail
    DecayFit fit;
    std::string band;                // "broadband" or "1000 Hz octave"
};

// Writes a PNG through a temporary file; throws Failure naming path.
void writePlot(const std::string& path, const PlotData& data);

}  // namespace Render

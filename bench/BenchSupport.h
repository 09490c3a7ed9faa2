// A Reverb set up as a host would: rate, block size, resume. Shared by the
// benchmarks and the instruction counter.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "reverb/Reverb.h"

namespace BenchSupport {

// Points the per-user folder at a fresh temporary folder, so that no
// defaults file of the user changes what is measured.
void isolateUserFolder();

VstIntPtr hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

struct Instance {
    Instance(float sampleRate, int blockSize);
    std::unique_ptr<Reverb> reverb;
};

// The processor's model name ("model name" in /proc/cpuinfo), or "unknown".
std::string cpuModel();

// Deterministic white noise at -12 dBFS.
void fillNoise(std::vector<double>& samples, unsigned seed);

// One block of stereo noise in, one out, as the host's channel arrays.
struct NoiseBlock {
    explicit NoiseBlock(int frames);
    // One block through the reverb.
    void process(Reverb& reverb, int frames) { reverb.processDoubleReplacing(inputs, outputs, frames); }
    std::vector<double> inL, inR, outL, outR;
    double* inputs[2];
    double* outputs[2];
};

}  // namespace BenchSupport

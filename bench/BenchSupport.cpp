/*
 * Prepares what the benchmarks share: a private config folder, a resumed Reverb and seeded noise.
 * The folder has to be redirected before an instance is made, since creation involves the defaults
 * file.
 */
#include "bench/BenchSupport.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace BenchSupport {

void isolateUserFolder() {
    char folder[] = "/tmp/brisolen-bench-XXXXXX";
    if (mkdtemp(folder)) setenv("XDG_CONFIG_HOME", folder, 1);
}

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

Instance::Instance(float sampleRate, int blockSize) : reverb(new Reverb(hostCallback)) {
    reverb->setSampleRate(sampleRate);
    reverb->setBlockSize(blockSize);
    reverb->resume();
}

std::string cpuModel() {
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    // Searching back from position 0 tests only the line's start; + 2 skips the colon and its
    // space.
    while (std::getline(info, line))
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown";
}

void fillNoise(std::vector<double>& samples, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> uniform(-0.25, 0.25);
    for (double& s : samples) s = uniform(generator);
}

// The channel arrays point into these vectors, which must therefore keep their size.
NoiseBlock::NoiseBlock(int frames)
    : inL(frames), inR(frames), outL(frames), outR(frames), inputs{inL.data(), inR.data()},
      outputs{outL.data(), outR.data()} {
    fillNoise(inL, 1);
    fillNoise(inR, 2);
}

}  // namespace BenchSupport

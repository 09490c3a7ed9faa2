// One plug-in instance loaded from its binary through the exported entry
// point by the host library, driven as a DAW drives it for offline rendering.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/host/Failure.h"
#include "tools/host/TestHost.h"
#include "vst/AEffect.h"

namespace Render {

// Every error the tool reports: one line, already naming the file or option.
using vsthost::Failure;

class Host {
public:
    // Loads the binary and creates the instance; throws Failure.
    explicit Host(const std::string& path);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    AEffect* effect() const { return host.effect(); }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) const;

    std::string effectName() const { return host.getEffectName().text; }
    std::string vendor() const { return host.getVendorString().text; }
    std::string product() const { return host.getProductString().text; }
    std::string paramName(int index) const { return host.getParameterName(index).text; }
    std::string paramLabel(int index) const { return host.getParameterLabel(index).text; }
    std::string paramDisplay(int index) const { return host.getParameterDisplay(index).text; }
    std::string programName(int index) const { return host.getProgramNameIndexed(index).text; }
    int currentProgram() const { return host.getProgram(); }
    void setProgram(int index);
    void setProgramName(const std::string& name);
    float parameter(int index) const { return host.getParameter(index); }
    void setParameter(int index, float value) { host.setParameter(index, value); }

    std::vector<std::uint8_t> chunk(bool program) const { return host.getChunk(program); }
    void setChunk(const std::vector<std::uint8_t>& bytes, bool program);

    // The processing contract: rate and block before resume, suspend after.
    void start(double sampleRate, int blockSize);
    void stop();
    void process(float** in, float** out, int frames);
    void process(double** in, double** out, int frames);

    const std::string& path() const { return file; }

private:
    void advanceTransport(int frames);

    std::string file;
    // Queries go through the host library's non-const calls; they leave the instance as it is.
    mutable vsthost::TestHost host;
    double rate = 44100.0;
    double position = 0.0;
    bool running = false;
};

}  // namespace Render

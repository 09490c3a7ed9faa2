// One plug-in instance loaded from its binary through the exported entry
// point, driven as a DAW drives it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "vst/AEffect.h"

namespace Render {

// Every error the tool reports: one line, already naming the file or option.
struct Failure : std::runtime_error {
    explicit Failure(const std::string& what, int status = 1) : std::runtime_error(what), status(status) {}
    int status;
};

class Host {
public:
    // Loads the binary and creates the instance; throws Failure.
    explicit Host(const std::string& path);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    AEffect* effect() const { return fx; }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) const;

    std::string effectName() const;
    std::string vendor() const;
    std::string product() const;
    std::string paramName(int index) const;
    std::string paramLabel(int index) const;
    std::string paramDisplay(int index) const;
    std::string programName(int index) const;
    int currentProgram() const;
    void setProgram(int index);
    void setProgramName(const std::string& name);
    float parameter(int index) const;
    void setParameter(int index, float value);

    std::vector<std::uint8_t> chunk(bool program) const;
    void setChunk(std::vector<std::uint8_t> bytes, bool program);

    // The processing contract: rate and block before resume, suspend after.
    void start(double sampleRate, int blockSize);
    void stop();
    void process(float** in, float** out, int frames);
    void process(double** in, double** out, int frames);

    const std::string& path() const { return file; }

private:
    std::string file;
    void* module = nullptr;
    AEffect* fx = nullptr;
    bool opened = false;
    bool running = false;
};

}  // namespace Render

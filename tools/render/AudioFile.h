// Audio files through libsndfile; outputs go to a temporary name in the
// target's folder and replace the target only when complete.
#pragma once

#include <cstdint>
#include <string>

struct sf_private_tag;

namespace Render {

class InputFile {
public:
    explicit InputFile(const std::string& path);  // throws Failure naming path
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int channels() const { return channelCount; }
    double rate() const { return sampleRate; }
    std::int64_t frames() const { return frameCount; }
    // Interleaved frames; fewer than asked only at the end.
    std::int64_t read(float* frames, std::int64_t count);
    std::int64_t read(double* frames, std::int64_t count);

private:
    std::string path;
    sf_private_tag* file = nullptr;
    int channelCount = 0;
    double sampleRate = 0;
    std::int64_t frameCount = 0;
};

// The libsndfile format of --format text or, when empty, of the path's
// extension; 32-bit float WAV when neither says. Throws Failure.
int chooseFormat(const std::string& formatOption, const std::string& path, int channels, int rate);
std::string describeFormat(int format);
// Integer sample types clip what lies beyond full scale.
bool formatClips(int format);

class OutputFile {
public:
    OutputFile(const std::string& path, int format, int channels, int rate);  // throws Failure
    ~OutputFile();  // without commit(): the temporary file is removed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const float* frames, std::int64_t count);
    void write(const double* frames, std::int64_t count);
    void commit();  // closes and renames over the target

private:
    void fail(const char* what);
    std::string path;
    std::string temporary;
    sf_private_tag* file = nullptr;
};

// The same for a finished byte image, e.g. a preset file.
void writeFileAtomically(const std::string& path, const std::uint8_t* data, std::size_t size, const std::string& option);

}  // namespace Render

// Shared by the integration tests: loading the binary under test, the factory
// programs it must carry, and small helpers on rendered audio.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tools/host/TestHost.h"

namespace integration {

inline constexpr const char* kProduct = "Brisolen Caverns";
// djb2 of the product name; also the plug-in ID of the factory bank resource.
inline constexpr std::uint32_t kUniqueId = 0x492A58D5u;
inline constexpr int kNumPrograms = 16;
inline constexpr int kNumParams = 8;
// The float nearest 1/64000, by which stored preset values are decoded.
inline constexpr float kDecode = 1.5625e-5f;

struct FactoryProgram {
    const char* name;
    std::uint16_t stored[kNumParams];
};

// The factory bank as the product ships it: stored values, parameter order.
inline const FactoryProgram kFactory[kNumPrograms] = {
    {"Default", {0, 32000, 15359, 32000, 16000, 32000, 32000, 16000}},
    {"Pretty small", {0, 26720, 64000, 64000, 8799, 639, 64000, 16000}},
    {"Living room", {0, 26720, 22240, 50240, 9279, 5758, 27040, 16000}},
    {"Brighter drums", {0, 30080, 46239, 64000, 11360, 13920, 61919, 23999}},
    {"A bit of depth", {0, 21920, 14400, 47199, 8160, 17120, 27040, 0}},
    {"Public room", {0, 34239, 19359, 21440, 19199, 20640, 14400, 45119}},
    {"Piano hall", {0, 28320, 16000, 43039, 9760, 26720, 38879, 16159}},
    {"Smallish hall", {0, 34399, 23359, 53758, 8640, 24160, 46078, 49278}},
    {"Medium hall", {0, 36319, 5600, 32959, 8640, 31999, 32159, 33918}},
    {"Concert hall", {0, 38879, 13600, 48959, 5600, 35199, 17120, 26719}},
    {"Darker hall", {0, 38879, 13600, 12959, 5600, 35199, 32479, 26719}},
    {"Large and bright", {0, 30719, 15039, 56798, 7040, 40478, 52479, 16959}},
    {"Floating modulation", {0, 30719, 13600, 47039, 18079, 46878, 27999, 46238}},
    {"Long distance", {0, 34078, 28479, 59998, 42078, 59357, 53118, 29758}},
    {"Pad brightener", {0, 34719, 60799, 64000, 16159, 46080, 64000, 53599}},
    {"Space", {0, 33759, 0, 64000, 16159, 64000, 64000, 45919}},
};

inline float decoded(std::uint16_t stored) { return static_cast<float>(stored) * kDecode; }

// A per-user defaults file is applied on top of the factory bank in every new
// instance, so the tests need a machine without one. Under Wine the process
// sees %APPDATA%; on Linux the freedesktop configuration folder applies.
inline std::string defaultsFileInTheWay() {
    std::vector<std::string> candidates;
    if (const char* appData = std::getenv("APPDATA")) {
        candidates.push_back(std::string(appData) + "\\Norvekraft\\" + kProduct + ".defaults");
    } else if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        candidates.push_back(std::string(xdg) + "/Norvekraft/" + kProduct + ".defaults");
    } else if (const char* home = std::getenv("HOME")) {
        candidates.push_back(std::string(home) + "/.config/Norvekraft/" + kProduct + ".defaults");
    }
    for (const std::string& path : candidates)
        if (std::ifstream(path).good()) return path;
    return {};
}

// Loads the binary named by BRISOLEN_PLUGIN and sets it up as a DAW does before
// playback. A blockSize of 0 leaves the block size unset.
inline ::testing::AssertionResult openPlugin(vsthost::TestHost& host, float sampleRate = 48000.0f,
                                             int blockSize = 512) {
    const std::string path = vsthost::pathFromEnvironment("BRISOLEN_PLUGIN");
    if (path.empty()) return ::testing::AssertionFailure() << "BRISOLEN_PLUGIN names no plug-in binary";
    const std::string defaults = defaultsFileInTheWay();
    if (!defaults.empty())
        return ::testing::AssertionFailure() << "the defaults file " << defaults
                                             << " changes what a new instance holds; move it away";
    if (!host.load(path)) return ::testing::AssertionFailure() << host.error();
    host.open();
    host.setSampleRate(sampleRate);
    if (blockSize > 0) host.setBlockSize(blockSize);
    return ::testing::AssertionSuccess();
}

// TestHost is neither copyable nor movable; tables of instances hold it this way.
// Null, with the reason reported, when the binary does not open.
inline std::unique_ptr<vsthost::TestHost> openedPlugin(float sampleRate, int blockSize) {
    auto host = std::make_unique<vsthost::TestHost>();
    const ::testing::AssertionResult opened = openPlugin(*host, sampleRate, blockSize);
    if (!opened) {
        ADD_FAILURE() << opened.message();
        return nullptr;
    }
    return host;
}

// Opened, resumed and started, as for playback.
inline std::unique_ptr<vsthost::TestHost> startedPlugin(float sampleRate, int blockSize) {
    std::unique_ptr<vsthost::TestHost> host = openedPlugin(sampleRate, blockSize);
    if (!host) return nullptr;
    host->resume();
    host->startProcess();
    return host;
}

// --- rendered audio ---

inline ::testing::AssertionResult sameSamples(const std::vector<double>& actual, const std::vector<double>& expected,
                                              std::size_t from = 0, std::size_t to = SIZE_MAX) {
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " samples, expected " << expected.size();
    to = std::min(to, actual.size());
    std::size_t differing = 0, first = 0;
    for (std::size_t i = from; i < to; ++i)
        // Values, not bits: the engine may give -0.0 where another path gives 0.0.
        if (!(actual[i] == expected[i])) {
            if (differing++ == 0) first = i;
        }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " samples differ, the first at frame " << first << ": "
                                         << actual[first] << " instead of " << expected[first];
}

inline ::testing::AssertionResult sameStereo(const vsthost::Stereo& actual, const vsthost::Stereo& expected,
                                             std::size_t from = 0, std::size_t to = SIZE_MAX) {
    const ::testing::AssertionResult left = sameSamples(actual.left, expected.left, from, to);
    if (!left) return ::testing::AssertionFailure() << "left: " << left.message();
    const ::testing::AssertionResult right = sameSamples(actual.right, expected.right, from, to);
    if (!right) return ::testing::AssertionFailure() << "right: " << right.message();
    return ::testing::AssertionSuccess();
}

inline double peak(const vsthost::Stereo& s, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    double p = 0.0;
    to = std::min(to, s.left.size());
    for (std::size_t i = from; i < to; ++i) p = std::max({p, std::fabs(s.left[i]), std::fabs(s.right[i])});
    return p;
}

inline double rms(const vsthost::Stereo& s, std::size_t from, std::size_t to) {
    double sum = 0.0;
    to = std::min(to, s.left.size());
    for (std::size_t i = from; i < to; ++i) sum += s.left[i] * s.left[i] + s.right[i] * s.right[i];
    return to > from ? std::sqrt(sum / (2.0 * static_cast<double>(to - from))) : 0.0;
}

inline bool allFinite(const vsthost::Stereo& s) {
    for (std::size_t i = 0; i < s.left.size(); ++i)
        if (!std::isfinite(s.left[i]) || !std::isfinite(s.right[i])) return false;
    return true;
}

inline ::testing::AssertionResult cleanBuffers(const vsthost::ProcessCheck& check) {
    if (check.overrun) return ::testing::AssertionFailure() << "wrote past the frames it was given";
    if (check.unwritten) return ::testing::AssertionFailure() << "left output samples unwritten";
    if (check.inputModified) return ::testing::AssertionFailure() << "wrote into the host's input buffers";
    return ::testing::AssertionSuccess();
}

}  // namespace integration

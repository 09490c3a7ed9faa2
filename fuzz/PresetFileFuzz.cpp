// libFuzzer target: preset files as brisolen-render --load reads them, through
// the tool's own code into the plug-in binary built for fuzzing. The first
// byte answers the tool's questions (bit 0: --yes); the rest is the file.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/render/State.h"

namespace {

std::string presetPath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/brisolen-fuzz-XXXXXX";
    if (!mkdtemp(folder)) __builtin_trap();
    // The plug-in's defaults must not depend on the machine.
    setenv("XDG_CONFIG_HOME", folder, 1);
    presetPath = std::string(folder) + "/input.fxp";
    // Stays loaded, so each input's host does not load the binary afresh.
    if (!dlopen(BRISOLEN_FUZZ_PLUGIN, RTLD_NOW | RTLD_LOCAL)) __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::FILE* f = std::fopen(presetPath.c_str(), "wb");
    if (!f) __builtin_trap();
    if (size > 1 && std::fwrite(data + 1, 1, size - 1, f) != size - 1) __builtin_trap();
    std::fclose(f);
    Render::Host host(BRISOLEN_FUZZ_PLUGIN);
    const std::vector<Render::ParamNames> params = Render::paramNames(host);
    try {
        Render::applyStep(host, params, Render::StateStep{Render::StateStep::load, presetPath}, data[0] & 1);
    } catch (const Render::Failure&) {
    }
    // Whatever was loaded must save again.
    try {
        Render::savePreset(host, presetPath + (data[0] & 2 ? ".fxb" : ".fxp"));
    } catch (const Render::Failure&) {
        __builtin_trap();
    }
    return 0;
}

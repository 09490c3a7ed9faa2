// libFuzzer target: the per-user defaults file. The input is the file; a new
// instance loads it, once answering the product question No and once Yes.
// The values in force must then be the defaults.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = FuzzSupport::isolateUserFolder() + "/Norvekraft/Brisolen Caverns.defaults";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) __builtin_trap();
    if (size && std::fwrite(data, 1, size, f) != size) __builtin_trap();
    std::fclose(f);
    std::unique_ptr<Reverb> loaded[2];
    for (int yes = 0; yes < 2; ++yes) {
        FuzzSupport::answerQuestions(yes);
        loaded[yes] = FuzzSupport::makeReverb();
        for (std::int32_t i = 0; i < Reverb::kParamCount; ++i)
            if (loaded[yes]->param(i).defaultValue != loaded[yes]->param(i).get()) __builtin_trap();
    }
    // The state checks compare with fresh instances, which must not load the file.
    std::remove(path.c_str());
    for (int yes = 0; yes < 2; ++yes) {
        FuzzSupport::answerQuestions(yes);
        FuzzSupport::checkState(*loaded[yes]);
    }
    return 0;
}

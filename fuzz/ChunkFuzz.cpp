// libFuzzer target: the chunk reader through the host's effSetChunk. The
// first byte steers: bit 0 answers the product question Yes, bit 1 passes
// the program form, bit 2 selects program (bits 4 to 7) first. The rest is
// the chunk, in a buffer of exactly its size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t control = data[0];
    FuzzSupport::answerQuestions(control & 1);
    std::unique_ptr<Reverb> reverb = FuzzSupport::makeReverb();
    AEffect* effect = reverb->getAeffect();
    if (control & 4) effect->dispatcher(effect, effSetProgram, 0, control >> 4, nullptr, 0.0f);
    std::vector<std::uint8_t> chunk(data + 1, data + size);
    effect->dispatcher(effect, effSetChunk, (control & 2) ? 1 : 0, static_cast<VstIntPtr>(chunk.size()),
                       chunk.data(), 0.0f);
    FuzzSupport::checkState(*reverb);
    return 0;
}

// libFuzzer target: the PNG decoder and Image must return or throw
// Image::Exception for any input, never read or write out of bounds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/EmbeddedResources.h"
#include "render/Image.h"
#include "render/Png.h"

// Image.cpp's resource lookup needs a table; the fuzzer embeds nothing.
const Platform::EmbeddedResource Platform::kEmbeddedResources[] = {{nullptr, nullptr, nullptr, nullptr}};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<unsigned char> out;
    unsigned width = 0, height = 0;
    if (Zarvex::decodePngImage(out, width, height, data, size, true) == 0) {
        if (out.size() != std::size_t(width) * height * 4) __builtin_trap();
    } else if (!out.empty()) {
        __builtin_trap();
    }
    Zarvex::decodePngImage(out, width, height, data, size, false);
    if (size <= 0xFFFFFFFFu) {
        try {
            const Zarvex::Image image(data, static_cast<unsigned>(size));
            volatile std::uint32_t last = image.pixels[std::size_t(image.width) * image.height - 1];
            (void)last;
        } catch (const Zarvex::Image::Exception&) {
        }
    }
    return 0;
}

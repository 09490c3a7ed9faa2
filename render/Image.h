// A decoded picture as 32-bit texel words, ready for upload.
#pragma once

#include <cstdint>
#include <exception>

#include "render/NoCopy.h"

namespace Zarvex {

class Image : public NoCopy {
public:
    // Any input that cannot be decoded. Carries no message.
    struct Exception : std::exception {};

    // Decodes PNG bytes; throws Exception for fewer than 4 bytes, a missing PNG
    // signature, any decoding error or a lack of memory.
    Image(const void* data, unsigned size);
    virtual ~Image();

    // A new Image from the module's resource of type "PNG" with this name, or
    // null for a null name or a missing resource. The caller owns the result.
    // Throws Exception when the resource does not decode.
    static Image* loadImageResource(const char* name);

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // width * height words, rows from the top, no padding; each 0xAARRGGBB.
    std::uint32_t* pixels = nullptr;
};

}  // namespace Zarvex

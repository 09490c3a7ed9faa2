/*
 * Decodes PNG bytes, or a named PNG resource, into one heap array of texel words. The constructor
 * lets decodePngImage produce RGBA bytes, then packs them, and signals failure by throwing, so a
 * constructed object holds a picture. loadImageResource finds the bytes and hands them to that
 * constructor.
 */
#include "render/Image.h"

#include <climits>
#include <new>
#include <vector>

#include "platform/Resources.h"
#include "render/Png.h"

Zarvex::Image::Image(const void* data, unsigned size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (!bytes || size < 4 || bytes[0] != 0x89 || bytes[1] != 0x50 || bytes[2] != 0x4E || bytes[3] != 0x47)
        throw Exception();
    std::vector<unsigned char> rgba;
    unsigned w = 0, h = 0;
    if (decodePngImage(rgba, w, h, bytes, size, true) != 0) throw Exception();
    const std::size_t count = std::size_t(w) * h;
    pixels = new (std::nothrow) std::uint32_t[count];
    if (!pixels) throw Exception();
    const unsigned char* p = rgba.data();
    // The bytes 11 22 33 FF become the word 0xFF112233.
    for (std::size_t i = 0; i < count; ++i, p += 4)
        pixels[i] = std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    width = w;
    height = h;
}

Zarvex::Image::~Image() { delete[] pixels; }

Zarvex::Image* Zarvex::Image::loadImageResource(const char* name) {
    if (!name) return nullptr;
    Platform::Resource resource;
    if (!Platform::findResource("PNG", name, resource)) return nullptr;
    if (resource.size > UINT_MAX) throw Exception();
    return new Image(resource.data, static_cast<unsigned>(resource.size));
}

// Textures: made by a Device, owned by whoever received one, ended with
// release() before their device goes. Texels are 32-bit words 0xAARRGGBB
// (bytes B, G, R, A in memory), addressed from the top-left texel.
#pragma once

#include "render/NonCopyable.h"

namespace Zarvex {
class Image;
}

namespace DXBlit {

class Device;

class Texture : public NonCopyable {
public:
    // Frees the GL texture and deletes the object. Never throws.
    virtual void release() = 0;
};

class StaticTexture : public Texture {
public:
    // Copies width x height texels from pixels (rows rowLength texels apart)
    // to the rectangle at (x, y), cut at the storage's right and bottom edges.
    // Throws Exception when the GL context fails.
    virtual void update(const void* pixels, unsigned rowLength, unsigned x, unsigned y, unsigned width,
                        unsigned height) = 0;
};

// A new texture of the image's size holding its pixels (Image::createTexture);
// the image keeps its pixels and may make more textures. Throws Exception
// when the GL context fails.
StaticTexture* createTexture(Device& device, const Zarvex::Image& image);

}  // namespace DXBlit

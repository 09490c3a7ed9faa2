// The GL side of a texture: its name, its allocated storage and its device.
// Storage is the requested size with rectangle textures, else each side
// rounded up to a power of two (0 gives 1); the picture sits top-left.
#pragma once

#include <cstdint>

#include "render/Texture.h"

namespace DXBlit {

class GLDevice;

class GLTexture : public Texture {
public:
    // Deletes the GL texture and lowers the device's count; if the device's
    // context cannot be made current the GL texture is left (the device then
    // reports a leak). Deletes the object in every case.
    void release() override;

    std::uint32_t glName() const { return name; }
    std::uint32_t allocatedWidth() const { return width; }
    std::uint32_t allocatedHeight() const { return height; }

protected:
    GLTexture() = default;

    std::uint32_t name = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    GLDevice* device = nullptr;

    friend class GLDevice;
};

// The one concrete texture: made by GLDevice::createTexture.
class GLStaticTexture : public StaticTexture, public GLTexture {
public:
    void release() override { GLTexture::release(); }
    void update(const void* pixels, unsigned rowLength, unsigned x, unsigned y, unsigned width,
                unsigned height) override;

private:
    GLStaticTexture() = default;
    friend class GLDevice;
};

// The GL texture behind a texture of a GLDevice, or null.
const GLTexture* glTexture(const Texture* texture);

// The allocated size for a request without rectangle textures.
unsigned powerOfTwoAtLeast(unsigned n);

}  // namespace DXBlit

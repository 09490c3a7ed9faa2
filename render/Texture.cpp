/*
 * Turns an image into a device texture by allocating storage, then uploading the pixels.
 */
#include "render/Texture.h"

#include "render/Device.h"
#include "render/Image.h"

DXBlit::StaticTexture* DXBlit::createTexture(Device& device, const Zarvex::Image& image) {
    StaticTexture* texture = device.createTexture(image.width, image.height);
    try {
        texture->update(image.pixels, image.width, 0, 0, image.width, image.height);
    } catch (...) {
        // The caller has no pointer yet, so a failed upload would otherwise leak the texture.
        texture->release();
        throw;
    }
    return texture;
}

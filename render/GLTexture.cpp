#include "render/GLTexture.h"

#include "render/Exception.h"
#include "render/GLApi.h"
#include "render/GLDevice.h"

using namespace DXBlit;

const GLTexture* DXBlit::glTexture(const Texture* texture) { return dynamic_cast<const GLTexture*>(texture); }

void GLTexture::release() {
    try {
        GLDevice::CurrentContextScope scope(*device);
        glBindTexture(device->target, 0);
        device->applied = {};  // its name may come back for another texture
        GLuint n = name;
        glDeleteTextures(1, &n);
        --device->stats.textures;
    } catch (const Exception&) {
        // The check has been reported; the device reports the texture as a leak.
    }
    delete this;
}

void GLStaticTexture::update(const void* pixels, unsigned rowLength, unsigned x, unsigned y, unsigned width,
                             unsigned height) {
    // A corner at or past the far edge leaves nothing to write (the unsigned
    // differences below would wrap).
    if (x >= GLTexture::width || y >= GLTexture::height) return;
    const unsigned w = width < GLTexture::width - x ? width : GLTexture::width - x;
    const unsigned h = height < GLTexture::height - y ? height : GLTexture::height - y;

    GLDevice::CurrentContextScope scope(*device);
    GLint previous = 0;
    glGetIntegerv(device->bindingQuery, &previous);
    glBindTexture(device->target, name);
    // Not reset afterwards: every upload sets it again.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rowLength));
    glTexSubImage2D(device->target, 0, static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(w),
                    static_cast<GLsizei>(h), Gl::kBgra, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(device->target, static_cast<GLuint>(previous));
}

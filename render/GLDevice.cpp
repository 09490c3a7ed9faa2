/*
 * Implements both the Device and the Context over one fixed-function GL context. createGLDevice
 * makes the context, and initialise checks the extensions, fixes the texture target and builds the
 * fallback texture. Creating textures and rendering happen inside a CurrentContextScope, which
 * borrows the thread's current context and gives it back. During a frame the device passes itself
 * to the scene: setShader only records, and drawQuads brings the GL state up to date through
 * setRenderState, which skips a state already applied.
 */
#include "render/GLDevice.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "render/Exception.h"
#include "render/GLApi.h"
#include "render/GLTexture.h"
#include "render/Png.h"
#include "render/Shader.h"

using namespace DXBlit;

namespace {

// Four 2x2 quadrants that make a missing texture obvious on screen.
const std::uint32_t kFallbackPattern[16] = {
    0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00,  //
    0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00,  //
    0xFFFFFF00, 0xFFFFFF00, 0xFF0000FF, 0xFF0000FF,  //
    0xFFFFFF00, 0xFFFFFF00, 0xFF0000FF, 0xFF0000FF,  //
};

const char kNoCombineText[] =
    "Multitexturing with texture-env-combine not support by OpenGL.\n"
    "Some very old hardware simply doesn't support this feature.\n\n"
    "Otherwise, if you're running the latest drivers for your graphics card\n"
    "please report this error with your system details (GPU and OS)\n";

// The editor retries device creation at every paint; the user hears about a
// driver without combine support once.
std::atomic<bool> noCombineShown{false};

bool contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

// Sets up the active texture unit only, so the unit must be selected before. Colour and alpha take
// the same two sources and may differ in the operation.
void combine(GLenum op, GLenum s0, GLenum s1, GLenum alphaOp) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, Gl::kCombine);
    glTexEnvi(GL_TEXTURE_ENV, Gl::kCombineRgb, op);
    glTexEnvi(GL_TEXTURE_ENV, Gl::kSource0Rgb, s0);
    glTexEnvi(GL_TEXTURE_ENV, Gl::kSource1Rgb, s1);
    glTexEnvi(GL_TEXTURE_ENV, Gl::kCombineAlpha, alphaOp);
    glTexEnvi(GL_TEXTURE_ENV, Gl::kSource0Alpha, s0);
    glTexEnvi(GL_TEXTURE_ENV, Gl::kSource1Alpha, s1);
}

void combine(GLenum op, GLenum s0, GLenum s1) { combine(op, s0, s1, op); }

}  // namespace

// Context switching ------------------------------------------------------

GLDevice::CurrentContextScope::CurrentContextScope(GLDevice& device)
    : device(device), uncaught(std::uncaught_exceptions()) {
    // Only the outermost scope switches contexts, so createTexture can run inside render or
    // initialise. The depth rises after the check because a constructor that throws gets no
    // destructor call to lower it again.
    if (device.depth == 0) DXBLIT_CHECK(device.makeCurrent());
    ++device.depth;
}

// Destructors are noexcept unless declared otherwise, and the throw at the end would then end the
// process.
GLDevice::CurrentContextScope::~CurrentContextScope() noexcept(false) {
    if (--device.depth != 0) return;
    glGetError();  // only clears the error state; errors are never reported
    if (device.restoreCurrent()) return;
    // Throwing while another exception unwinds would end the process.
    if (std::uncaught_exceptions() > uncaught) {
        // The comparison is with the count at construction: 0 then and 1 now means this scope is
        // being unwound. A scope opened while an exception was already under way starts at 1 and
        // may still throw.
        reportFailedCheck(__LINE__);
        return;
    }
    checkFailed(__LINE__);
}

// Creation and destruction ------------------------------------------------

Device* DXBlit::createGLDevice(Platform::NativeWindow window, const GLDeviceOptions& options) {
    GLDevice* device = new GLDevice(window);
    device->sharedDisplay = options.display;
    try {
        // Kept out of the constructor, since an exception there would skip the destructor; here
        // delete runs it over whatever was made.
        device->createContext();
        device->initialise(options);
    } catch (...) {
        delete device;
        throw;
    }
    return device;
}

GLDevice::GLDevice(Platform::NativeWindow window) : window(window) {}

void GLDevice::initialise(const GLDeviceOptions& options) {
    fallbackTexture = nullptr;
    try {
        // The scope sits inside the try, so it has closed before the catch destroys the context.
        CurrentContextScope scope(*this);
        const char* extensions = options.extensions;
        // A list in the options replaces the driver's. A null from the driver counts as an empty
        // list and fails the combine check.
        if (!extensions) extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        if (!extensions) extensions = "";

        const bool hasCombine = contains(extensions, "GL_ARB_multitexture") &&
                                (contains(extensions, "GL_ARB_texture_env_combine") ||
                                 contains(extensions, "GL_EXT_texture_env_combine"));
        if (!hasCombine) {
            // exchange returns the old value, so only the first failure shows the box, while each
            // one throws.
            if (!noCombineShown.exchange(true))
                Platform::showMessageBox(kNoCombineText, "Norvekraft GL error",
                                         Platform::kMbTaskModal | Platform::kMbIconError);
            throw Exception();
        }

        // Through a plain function type: the lookups return generic pointers.
        multiTexCoord2f = reinterpret_cast<MultiTexCoord2f>(procAddress("glMultiTexCoord2fARB"));
        DXBLIT_CHECK(multiTexCoord2f);
        activeTexture = reinterpret_cast<ActiveTexture>(procAddress("glActiveTextureARB"));
        DXBLIT_CHECK(activeTexture);

        // Rectangle textures take any size and are addressed in texels. Without them createTexture
        // rounds sizes up and setRenderState scales the coordinates, so this choice must stay
        // fixed for the device's life.
        rectangleTextures = options.allowRectangleTextures && (contains(extensions, "GL_ARB_texture_rectangle") ||
                                                               contains(extensions, "GL_EXT_texture_rectangle"));
        target = rectangleTextures ? Gl::kTextureRectangle : GL_TEXTURE_2D;
        bindingQuery = rectangleTextures ? Gl::kTextureBindingRectangle : GL_TEXTURE_BINDING_2D;
        glEnable(target);

        // Comes last because createTexture relies on the target and binding query chosen above.
        fallbackTexture = createTexture(4, 4);
        fallbackTexture->update(kFallbackPattern, 4, 0, 0, 4, 4);
    } catch (...) {
        destroyResources();
        throw;
    }
}

void GLDevice::destroyResources() noexcept {
    // The texture goes while the context it was made in still exists.
    if (fallbackTexture) {
        fallbackTexture->release();
        fallbackTexture = nullptr;
    }
    if (native) destroyContext();
}

GLDevice::~GLDevice() {
    destroyResources();
    // The fallback is released by now, so what is still counted belongs to callers.
    if (stats.textures != 0) Platform::debugOutput("Norvekraft GL stats.textures non-zero; possible leak.\r\n");
}

void GLDevice::release() { delete this; }

// Textures ----------------------------------------------------------------

unsigned DXBlit::powerOfTwoAtLeast(unsigned n) {
    // 300 gives 512, 256 stays 256 and 0 gives 1. Above 0x80000000 the result stops there, as
    // another shift would make it 0 and the loop endless.
    unsigned p = 1;
    while (p < n && p < 0x80000000u) p <<= 1;
    return p;
}

StaticTexture* GLDevice::createTexture(unsigned width, unsigned height) {
    GLStaticTexture* texture = nullptr;
    try {
        CurrentContextScope scope(*this);
        texture = new GLStaticTexture;
        texture->device = this;
        // Counted before the first GL call, so a texture released after a failure is already in
        // the count.
        ++stats.textures;
        GLuint name = 0;
        glGenTextures(1, &name);
        texture->name = name;
        texture->width = rectangleTextures ? width : powerOfTwoAtLeast(width);
        texture->height = rectangleTextures ? height : powerOfTwoAtLeast(height);

        // A texture may be made in the middle of a frame. Putting the old binding back keeps the
        // GL state equal to what applied records.
        GLint previous = 0;
        glGetIntegerv(bindingQuery, &previous);
        glBindTexture(target, name);
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // The null pointer reserves storage without filling it. BGRA bytes are the little-endian
        // layout of 0xAARRGGBB words.
        glTexImage2D(target, 0, GL_RGBA, static_cast<GLsizei>(texture->width), static_cast<GLsizei>(texture->height),
                     0, Gl::kBgra, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(target, static_cast<GLuint>(previous));
    } catch (...) {
        // Also reached with a finished texture, when the closing scope cannot restore the caller's
        // context.
        if (texture) texture->release();
        throw;
    }
    return texture;
}

StaticTexture* GLDevice::createTextureFromPNG(const void* data, unsigned size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The size test comes first so that the four signature bytes can be read.
    if (size < 4 || bytes[0] != 0x89 || bytes[1] != 'P' || bytes[2] != 'N' || bytes[3] != 'G') return nullptr;
    std::vector<unsigned char> rgba;
    unsigned width = 0, height = 0;
    if (Zarvex::decodePngImage(rgba, width, height, bytes, size, true) != 0) return nullptr;

    std::vector<std::uint32_t> words(static_cast<std::size_t>(width) * height);
    // Reorders RGBA bytes into 0xAARRGGBB words: 10 20 30 FF becomes 0xFF102030. The colours are
    // not multiplied by alpha here.
    for (std::size_t i = 0; i < words.size(); ++i) {
        const unsigned char* p = &rgba[i * 4];
        words[i] = std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    }
    StaticTexture* texture = createTexture(width, height);
    try {
        texture->update(words.data(), width, 0, 0, width, height);
    } catch (...) {
        // The caller never receives the pointer, so the texture must be released here.
        texture->release();
        throw;
    }
    return texture;
}

// Frames ------------------------------------------------------------------

void GLDevice::render(Scene& scene) {
    // Declared first, so the caller's context returns after the swap, and also when the scene
    // throws.
    CurrentContextScope scope(*this);
    int width = 0, height = 0;
    clientSize(width, height);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one window pixel, with the origin at the top left and y growing downwards.
    glOrtho(0, width, height, 0, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.0f, 0.2f, 0.2f, 0.2f);
    glClear(GL_COLOR_BUFFER_BIT);
    // A shader recorded in the last frame may no longer exist.
    shader = nullptr;
    applied = {};  // what others did with the context between frames is not known
    scene.draw(*this);
    // Not reached when the scene throws, so a half-drawn frame is not shown.
    swapBuffers();
}

void* GLDevice::reserved(void*) { return nullptr; }

Device* GLDevice::getDevice() { return this; }

Shader* GLDevice::setShader(Shader* newShader) {
    Shader* previous = shader;
    shader = newShader;
    // Set even for the same shader; the comparison in setRenderState makes that cheap.
    stateDirty = true;
    return previous;
}

void GLDevice::setRenderState(int blendMode, int textureMode, Texture* texture0, Texture* texture1) {
    const GLTexture* gl0 = glTexture(texture0 ? texture0 : fallbackTexture);
    const GLTexture* gl1 = glTexture(texture1 ? texture1 : fallbackTexture);
    const GLTexture* fallback = glTexture(fallbackTexture);
    DXBLIT_CHECK(gl0 && gl1 && fallback);

    if (rectangleTextures) {
        scale0x = scale0y = scale1x = scale1y = 1.0f;
    } else {
        // Quads give texels, while plain 2D textures want fractions of the allocated size: in an
        // image 300 wide held in a texture of 512, texel 300 becomes about 0.586.
        scale0x = 1.0f / static_cast<float>(gl0->allocatedWidth());
        scale0y = 1.0f / static_cast<float>(gl0->allocatedHeight());
        scale1x = 1.0f / static_cast<float>(gl1->allocatedWidth());
        scale1y = 1.0f / static_cast<float>(gl1->allocatedHeight());
    }

    // Compared after the fallback is put in, so null and the fallback texture count as the same
    // state.
    if (applied.blendMode == blendMode && applied.textureMode == textureMode && applied.texture0 == gl0 &&
        applied.texture1 == gl1) {
        stateDirty = false;
        return;
    }

    auto unit = [this](unsigned n) { activeTexture(Gl::kTexture0 + n); };
    auto off = [this] { glDisable(target); };
    auto bind = [this](const GLTexture* t) {
        glEnable(target);
        glBindTexture(target, t->glName());
    };

    // Each mode sets all three units, because a unit left enabled by an earlier mode would go on
    // changing the colour.
    switch (textureMode) {
        case kTextureUntextured:
            unit(0), off();
            unit(1), off();
            unit(2), off();
            break;
        case kTextureModulate:
            unit(0), bind(gl0), combine(GL_MODULATE, GL_TEXTURE, Gl::kPrevious);
            unit(1), off();
            unit(2), off();
            break;
        case kTextureModulateColour:
            // GL_REPLACE uses only the first source, so the previous colour stands first here: the
            // alpha is the vertex's and the texel's is ignored.
            unit(0), bind(gl0), combine(GL_MODULATE, Gl::kPrevious, GL_TEXTURE, GL_REPLACE);
            unit(1), off();
            unit(2), off();
            break;
        case kTextureModulateTwo:
            unit(0), bind(gl0), combine(GL_MODULATE, GL_TEXTURE, Gl::kPrevious);
            unit(1), bind(gl1), combine(GL_MODULATE, GL_TEXTURE, Gl::kPrevious);
            unit(2), off();
            break;
        case kTextureCrossfade:
            // Unit 0 passes T0 on, and unit 1 mixes by the vertex alpha: 0.25 gives a quarter of
            // T1 and three quarters of T0. Unit 2 then multiplies the colour by the vertex colour
            // and keeps the mixed alpha.
            unit(0), bind(gl0), combine(GL_REPLACE, GL_TEXTURE, Gl::kPrevious);
            unit(1), bind(gl1), combine(Gl::kInterpolate, GL_TEXTURE, Gl::kPrevious);
            glTexEnvi(GL_TEXTURE_ENV, Gl::kSource2Rgb, Gl::kPrimaryColor);
            glTexEnvi(GL_TEXTURE_ENV, Gl::kOperand2Rgb, GL_SRC_ALPHA);
            glTexEnvi(GL_TEXTURE_ENV, Gl::kSource2Alpha, Gl::kPrimaryColor);
            // A unit combines only while a texture is enabled on it, so the fallback is bound
            // although its texels are not used.
            unit(2), bind(fallback), combine(GL_MODULATE, Gl::kPrevious, Gl::kPrimaryColor, GL_REPLACE);
            break;
        default:
            checkFailed(__LINE__);
    }

    switch (blendMode) {
        case kBlendOpaque:
            glDisable(GL_BLEND);
            break;
        case kBlendPremultiplied:
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case kBlendAdditive:
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE);
            break;
        case kBlendAlpha:
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case kBlendSubpixelText:
            glEnable(GL_BLEND);
            // Goes with the one-channel passes of the text drawing. With coverage 0.5 and alpha
            // 0.2, the pass's channel becomes 0.1 plus half of what was there; the other channels
            // have source 0 and stay unchanged.
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR);
            break;
        default:
            checkFailed(__LINE__);
    }
    applied = {blendMode, textureMode, gl0, gl1};
    stateDirty = false;
}

void GLDevice::drawQuads(const Quad* quads, unsigned count) {
    // Must happen before glBegin, as GL forbids state changes inside the pair. Without a shader,
    // or after a direct setRenderState call, the state last programmed stays in force.
    if (stateDirty && shader)
        setRenderState(shader->blendMode, shader->textureMode, shader->texture0, shader->texture1);

    auto vertex = [this](float x, float y, float s0, float t0, float s1, float t1) {
        // Coordinates come before glVertex2f, which emits the vertex with whatever is current at
        // that moment.
        multiTexCoord2f(Gl::kTexture0, s0 * scale0x, t0 * scale0y);
        multiTexCoord2f(Gl::kTexture0 + 1, s1 * scale1x, t1 * scale1y);
        glVertex2f(x, y);
    };
    glBegin(GL_QUADS);
    for (unsigned i = 0; i < count; ++i) {
        const Quad& q = quads[i];
        // The casts keep the low byte of each shift: 0x80FF4000 gives red 255, green 64, blue 0,
        // alpha 128.
        glColor4ub(static_cast<GLubyte>(q.colour >> 16), static_cast<GLubyte>(q.colour >> 8),
                   static_cast<GLubyte>(q.colour), static_cast<GLubyte>(q.colour >> 24));
        // The corners go round the edge, top left, bottom left, bottom right, top right; another
        // order would cross the quad over itself.
        vertex(q.x0, q.y0, q.t0x0, q.t0y0, q.t1x0, q.t1y0);
        vertex(q.x0, q.y1, q.t0x0, q.t0y1, q.t1x0, q.t1y1);
        vertex(q.x1, q.y1, q.t0x1, q.t0y1, q.t1x1, q.t1y1);
        vertex(q.x1, q.y0, q.t0x1, q.t0y0, q.t1x1, q.t1y0);
    }
    glEnd();
}

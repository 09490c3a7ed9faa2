// The OpenGL device: fixed-function GL 1.x with multitexture and combine,
// immediate-mode quads, a double-buffered context on a native window (WGL on
// Windows, GLX on Linux). Every operation makes the device's context current
// for its duration and then restores whatever the caller had current.
// Window thread only.
#pragma once

#include <cstdint>

#include "platform/NativeWindow.h"
#include "render/Device.h"

namespace DXBlit {

class GLTexture;
class StaticTexture;

// Test seams: what the driver is taken to offer.
struct GLDeviceOptions {
    // false takes the power-of-two GL_TEXTURE_2D path even when rectangle
    // textures are there.
    bool allowRectangleTextures = true;
    // Replaces the driver's extension string when set.
    const char* extensions = nullptr;
};

// A new device drawing into the window (not owned). Throws Exception and
// leaves nothing behind on failure; a driver without multitexture and combine
// gets a message box, the first time in the process only.
Device* createGLDevice(Platform::NativeWindow window, const GLDeviceOptions& options = {});

class GLDevice : public Device, public Context {
public:
    ~GLDevice() override;

    // Device
    void release() override;
    StaticTexture* createTextureFromPNG(const void* data, unsigned size) override;
    StaticTexture* createTexture(unsigned width, unsigned height) override;
    void render(Scene& scene) override;

    // Context
    void* reserved(void* unused) override;
    Shader* setShader(Shader* shader) override;
    void setRenderState(int blendMode, int textureMode, Texture* texture0, Texture* texture1) override;
    void drawQuads(const Quad* quads, unsigned count) override;
    Device* getDevice() override;

    bool usesRectangleTextures() const { return rectangleTextures; }
    // Open CurrentContextScopes of this device: 0 outside any operation.
    int contextDepth() const { return depth; }

    struct Stats {
        int textures = 0;  // live textures made by this device, the fallback included
    } stats;

    // Makes the device's context current while it lives, restoring the
    // caller's at the outermost level. Throws Exception when either switch fails.
    class CurrentContextScope {
    public:
        explicit CurrentContextScope(GLDevice& device);
        ~CurrentContextScope() noexcept(false);
        CurrentContextScope(const CurrentContextScope&) = delete;
        CurrentContextScope& operator=(const CurrentContextScope&) = delete;

    private:
        GLDevice& device;
        int uncaught;
    };

private:
    friend Device* createGLDevice(Platform::NativeWindow, const GLDeviceOptions&);
    friend class GLTexture;
    friend class GLStaticTexture;

    explicit GLDevice(Platform::NativeWindow window);
    void initialise(const GLDeviceOptions& options);
    void destroyResources() noexcept;

    // Everything that names WGL or GLX: GLDevice_win32.cpp / GLDevice_x11.cpp.
    struct Native;
    Native* native = nullptr;
    void createContext();  // throws Exception, leaving nothing behind
    void destroyContext() noexcept;
    bool makeCurrent();     // remembers the caller's context first
    bool restoreCurrent();  // makes the remembered context current again
    void swapBuffers();
    void clientSize(int& width, int& height);
    using Proc = void (*)();
    Proc procAddress(const char* name);

    using MultiTexCoord2f = void (*)(unsigned unit, float s, float t);
    using ActiveTexture = void (*)(unsigned unit);
    MultiTexCoord2f multiTexCoord2f = nullptr;
    ActiveTexture activeTexture = nullptr;
    Shader* shader = nullptr;
    bool stateDirty = true;
    int depth = 0;
    bool rectangleTextures = false;
    unsigned target = 0;
    unsigned bindingQuery = 0;
    float scale0x = 1.0f, scale0y = 1.0f, scale1x = 1.0f, scale1y = 1.0f;
    StaticTexture* fallbackTexture = nullptr;
    Platform::NativeWindow window;
};

}  // namespace DXBlit

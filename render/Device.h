// The backend-neutral drawing model: a Device owns a window's GL context,
// makes textures and renders frames; a Context is what a Scene draws into.
// Everything runs on the editor window's thread.
#pragma once

#include "render/NonCopyable.h"
#include "render/Quad.h"
#include "render/Scene.h"

namespace DXBlit {

class Shader;
class StaticTexture;
class Texture;

enum BlendMode : int {
    kBlendOpaque = 0,
    kBlendPremultiplied = 1,
    kBlendAdditive = 2,
    kBlendAlpha = 3,
    kBlendSubpixelText = 4,
};

// T0, T1: texels on units 0 and 1; V: vertex colour, a: its alpha.
enum TextureMode : int {
    kTextureUntextured = 0,      // V.rgb, a
    kTextureModulate = 1,        // T0.rgb V.rgb, T0.a a
    kTextureModulateColour = 2,  // T0.rgb V.rgb, a
    kTextureModulateTwo = 3,     // T0 T1 V
    kTextureCrossfade = 4,       // (T1 a + T0 (1 - a)) V.rgb, T1.a a + T0.a (1 - a)
};

class Device : public NonCopyable {
public:
    // Destroys the device; every texture it made must be released before.
    virtual void release() = 0;
    // Decodes PNG bytes into a new texture; null when they are not a PNG or
    // do not decode. Throws Exception when the GL context fails.
    virtual StaticTexture* createTextureFromPNG(const void* data, unsigned size) = 0;
    // A new texture with undefined content, owned by the caller. Throws Exception.
    virtual StaticTexture* createTexture(unsigned width, unsigned height) = 0;
    // Draws one complete frame of the scene and shows it. Throws Exception
    // (also the scene's) after restoring the caller's GL context.
    virtual void render(Scene& scene) = 0;
};

// Valid only inside Scene::draw.
class Context : public NonCopyable {
public:
    // Reserved; answers null.
    virtual void* reserved(void* unused) = 0;
    // Records the shader (null: none) and returns the previous one; no GL call.
    virtual Shader* setShader(Shader* shader) = 0;
    // Programs texture units and blending at once. A null texture stands for
    // the device's fallback pattern. Throws Exception for an unknown mode.
    virtual void setRenderState(int blendMode, int textureMode, Texture* texture0, Texture* texture1) = 0;
    // Applies the installed shader if it changed, then draws the quads in one batch.
    virtual void drawQuads(const Quad* quads, unsigned count) = 0;
    virtual Device* getDevice() = 0;
};

}  // namespace DXBlit

// A scoped render state: installs itself on a context for its lifetime and
// reinstalls the previous shader when it goes. Lifetimes must nest strictly.
// Holds no GL state and owns neither texture.
#pragma once

#include "render/NonCopyable.h"

namespace DXBlit {

class Context;
class Texture;

class Shader : public NonCopyable {
public:
    // blendMode: BlendMode; textureMode: TextureMode; null textures show the
    // device's fallback pattern.
    Shader(Context& context, int blendMode, int textureMode, Texture* texture0 = nullptr,
           Texture* texture1 = nullptr);
    ~Shader() override;

    Context* context;
    Shader* previous;
    int textureMode;
    int blendMode;
    Texture* texture0;
    Texture* texture1;
};

}  // namespace DXBlit

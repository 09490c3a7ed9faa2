/*
 * Links nested render states into a stack through each shader's previous pointer.
 */
#include "render/Shader.h"

#include "render/Device.h"

DXBlit::Shader::Shader(Context& context, int blendMode, int textureMode, Texture* texture0, Texture* texture1)
    : context(&context),
      previous(nullptr),
      textureMode(textureMode),
      blendMode(blendMode),
      texture0(texture0),
      texture1(texture1) {
    // The replaced shader is kept for the destructor; it must still exist then.
    previous = context.setShader(this);
}

DXBlit::Shader::~Shader() { context->setShader(previous); }

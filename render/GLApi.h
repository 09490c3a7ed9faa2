// OpenGL 1.1 for the rendering layer's own .cpp files, plus the few
// extension values it uses (multitexture, combine, rectangle textures, BGRA).
// Included by no other header: on Windows <GL/gl.h> brings in <windows.h>.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN 1
#endif
#ifndef NOMINMAX
#define NOMINMAX 1
#endif
#include <GL/gl.h>

namespace DXBlit::Gl {

constexpr GLenum kBgra = 0x80E1;
constexpr GLenum kTexture0 = 0x84C0;
constexpr GLenum kTextureRectangle = 0x84F5;
constexpr GLenum kTextureBindingRectangle = 0x84F6;

constexpr GLenum kCombine = 0x8570;
constexpr GLenum kCombineRgb = 0x8571;
constexpr GLenum kCombineAlpha = 0x8572;
constexpr GLenum kInterpolate = 0x8575;
constexpr GLenum kPrimaryColor = 0x8577;
constexpr GLenum kPrevious = 0x8578;
constexpr GLenum kSource0Rgb = 0x8580;
constexpr GLenum kSource1Rgb = 0x8581;
constexpr GLenum kSource2Rgb = 0x8582;
constexpr GLenum kSource0Alpha = 0x8588;
constexpr GLenum kSource1Alpha = 0x8589;
constexpr GLenum kSource2Alpha = 0x858A;
constexpr GLenum kOperand2Rgb = 0x8592;

// x86-64 has one calling convention, so no APIENTRY is needed on either system.
using MultiTexCoord2fProc = void (*)(GLenum unit, GLfloat s, GLfloat t);
using ActiveTextureProc = void (*)(GLenum unit);

}  // namespace DXBlit::Gl

// The one drawing primitive: an axis-aligned screen rectangle with a texel
// rectangle on each of two texture units and a vertex colour.
#pragma once

#include <cstdint>

namespace DXBlit {

class Context;

// Screen corners in window pixels (origin top-left, y down, fractions allowed);
// texel coordinates count texels of the texture's storage from its top-left.
struct Quad {
    float x0, y0, x1, y1;
    float t0x0, t0y0, t0x1, t0y1;
    float t1x0, t1y0, t1x1, t1y1;
    std::uint32_t colour;  // 0xAARRGGBB
};
static_assert(sizeof(Quad) == 13 * 4, "Quad is 13 four-byte fields");

// (x, y)-(x+width, y+height) on screen, (u, v)-(u+width, v+height) on both
// units: one texel per pixel.
Quad makeQuad(float x, float y, float width, float height, float u, float v, std::uint32_t colour);

// drawQuads with one quad.
void drawQuad(Context& context, const Quad& quad);

}  // namespace DXBlit

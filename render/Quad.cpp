/*
 * Builds quads at one texel per pixel and submits them to a Context singly.
 */
#include "render/Quad.h"

#include "render/Device.h"

DXBlit::Quad DXBlit::makeQuad(float x, float y, float width, float height, float u, float v,
                              std::uint32_t colour) {
    // Both units get the same texels: u 8 with width 16 spans 8 to 24.
    return Quad{x,     y,          x + width, y + height, u, v, u + width, v + height,
                u,     v,          u + width, v + height, colour};
}

void DXBlit::drawQuad(Context& context, const Quad& quad) { context.drawQuads(&quad, 1); }

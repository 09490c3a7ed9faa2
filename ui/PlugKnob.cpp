/*
 * Draws a rotary knob and limits its mouse area to a disc. Each draw asks the frame for the value,
 * its text, the atlas and the fonts, and keeps none of them; the hover and drag state comes from
 * the base class. The value picks two neighbouring strip cells and a blend weight.
 */
#include "ui/PlugKnob.h"

#include "render/Device.h"
#include "render/Font.h"
#include "render/Quad.h"
#include "render/Shader.h"
#include "ui/Container.h"
#include "ui/IPlugData.h"

namespace Zarvex {

namespace {

constexpr const char* kLearningText = "..learning..";

// A film-strip cell of the atlas: size x size texels, 8 to a row.
void setCell(float& u0, float& v0, float& u1, float& v1, int cell, int size) {
    // Cell 47 is column 7 of row 5, so at size 40 it starts at (280, 200); cell 48 wraps to (0,
    // 240).
    u0 = static_cast<float>((cell % 8) * size);
    v0 = static_cast<float>((cell / 8) * size);
    u1 = u0 + static_cast<float>(size);
    v1 = v0 + static_cast<float>(size);
}

}  // namespace

// The 96 cells have 95 steps between them: 0.5 gives position 47.5, hence cell 47 with alpha 127,
// and 1 gives cell 95 with alpha 0. value must lie in 0 to 1, as nothing is clamped here.
KnobCells knobCells(float value) {
    const float position = value * 95.0f;
    const int n = static_cast<int>(position);
    const float fraction = position - static_cast<float>(n);
    return {n, static_cast<unsigned>(fraction * 255.0f)};
}

PlugKnob::PlugKnob(PlugFrame* frame, int x, int y, unsigned width, unsigned height, const char* caption,
                   unsigned parameter)
    : PlugKnobBase(frame, x, y, width, height, caption, parameter) {}

bool PlugKnob::hitTest(int x, int y) {
    const int dx = x - static_cast<int>(width / 2), dy = y - static_cast<int>(height / 2);
    const int radius = scaledLength(32);
    return dx * dx + dy * dy < radius * radius;
}

void PlugKnob::draw(DXBlit::Context& context) {
    const float X = static_cast<float>(absoluteX(parent) + x);
    const float Y = static_cast<float>(absoluteY(parent) + y);
    char valueText[kValueTextSize] = {};
    const float value = plugData->getValue(parameter, valueText);
    // The pictures are drawn at the editor's scale, one texel to a pixel.
    const auto length = [this](int designed) { return static_cast<float>(scaledLength(designed)); };
    const int cellSize = scaledLength(40);

    {
        DXBlit::Texture* strip = plugData->atlasTexture();
        DXBlit::Shader shader(context, DXBlit::kBlendPremultiplied, DXBlit::kTextureCrossfade, strip, strip);
        const KnobCells cells = knobCells(value);
        DXBlit::Quad quads[2];
        // Ring and knob share a centre: at 100 % both lie around (X + 40, Y + 36).
        quads[0] = DXBlit::makeQuad(X, Y - length(4), length(80), length(80), length(320), 0.0f, 0xFFFFFFFFu);
        DXBlit::Quad& knob = quads[1];
        knob = DXBlit::makeQuad(X + length(20), Y + length(16), length(40), length(40), 0.0f, 0.0f, 0);
        setCell(knob.t0x0, knob.t0y0, knob.t0x1, knob.t0y1, cells.cell, cellSize);
        // At full scale cell 96 lies below the strip; its weight is 0.
        setCell(knob.t1x0, knob.t1y0, knob.t1x1, knob.t1y1, cells.cell + 1, cellSize);
        // The top byte carries the crossfade weight; the lower three dim the knob to 224 of 255
        // unless it is hovered or dragged.
        knob.colour = (cells.alpha << 24) | (hover || dragging ? 0xFFFFFFu : 0xE0E0E0u);
        context.drawQuads(quads, 2);
    }

    const float centre = X + static_cast<float>(width) * 0.5f;
    const float bottom = Y + static_cast<float>(height) - length(2);
    // The caption takes the larger font while this knob's menu is open, as the value line does
    // during a drag.
    const bool menuOpen = parent && parent->isMenuTarget(this);
    if (DXBlit::Font* f = plugData->font(menuOpen ? 1 : 0)) {
        const float w = DXBlit::width(*f, caption, -1);
        DXBlit::draw(*f, context, caption, -1, centre - w * 0.5f, bottom - length(12), plugData->accentColour(),
                     hover && !dragging);
    }
    const char* line = plugData->isLearning(parameter) ? kLearningText : valueText;
    if (DXBlit::Font* f = plugData->font(dragging ? 1 : 0)) {
        const float w = DXBlit::width(*f, line, -1);
        DXBlit::draw(*f, context, line, -1, centre - w * 0.5f, bottom, 0xFFFFFFFFu, false);
    }
}

}  // namespace Zarvex

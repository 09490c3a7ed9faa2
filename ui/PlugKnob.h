// Zarvex::PlugKnob: the rotary knob drawn from the atlas's film strip of 96
// cells, cross-faded between neighbouring cells, over its scale ring, with
// its caption above and its value below.
#pragma once

#include "ui/PlugKnobBase.h"

namespace Zarvex {

class PlugKnob : public PlugKnobBase {
public:
    PlugKnob(PlugFrame* frame, int x, int y, unsigned width, unsigned height, const char* caption, unsigned parameter);

    // The disc of radius 32 (at 100 %) around the centre; the corners fall through.
    bool hitTest(int x, int y) override;
    void draw(DXBlit::Context& context) override;
};

// Where the strip shows value: cell n on unit 0, cell n + 1 on unit 1 with
// weight alpha (0 to 254) of the crossfade.
struct KnobCells {
    int cell;
    unsigned alpha;
};
KnobCells knobCells(float value);

}  // namespace Zarvex

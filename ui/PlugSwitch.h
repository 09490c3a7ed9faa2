// Zarvex::PlugSwitch: a two-state parameter drawn as text, toggled by a left
// press, with the knobs' context menu. Inline layout: "caption: value" on one
// line; otherwise the caption above the value.
#pragma once

#include "ui/Control.h"

namespace Zarvex {

class IPlugData;
class PlugFrame;

class PlugSwitch : public Control {
public:
    PlugSwitch(PlugFrame* frame, int x, int y, unsigned width, unsigned height, const char* caption,
               unsigned parameter, bool inlineLayout);

    bool mouseMove(int x, int y, unsigned modifiers) override;
    bool mouseDown(int x, int y, int button, unsigned modifiers) override;
    void mouseLeave() override;
    void menuCommand(int id) override;
    void draw(DXBlit::Context& context) override;

    IPlugData* plugData;
    const char* caption;
    unsigned parameter;
    bool hover = false;
    bool inlineLayout;
};

}  // namespace Zarvex

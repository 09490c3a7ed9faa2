/*
 * Flips a two-state parameter on a left press and draws its caption and state as text. Press and
 * paint both read the parameter through plugData and keep no copy, so a change made elsewhere
 * shows at the next paint. A right press opens the shared parameter menu, whose chosen id comes
 * back through menuCommand. The hover flag, set by mouseMove and cleared by mouseLeave, affects
 * only the caption's underline.
 */
#include "ui/PlugSwitch.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "render/Font.h"
#include "ui/Container.h"
#include "ui/IPlugData.h"
#include "ui/PlugFrame.h"
#include "ui/PlugKnobBase.h"

namespace Zarvex {

namespace {

constexpr const char* kLearningText = "..learning..";

// Draws text centred on [left, left + span] with its baseline at y.
void drawCentred(DXBlit::Font* font, DXBlit::Context& context, const char* text, float left, float span, float y,
                 std::uint32_t colour, bool underline) {
    // A missing font leaves the text out; the rest of the paint goes on.
    if (!font) return;
    const float w = DXBlit::width(*font, text, -1);
    // With left 10, span 100 and a text 40 wide, drawing starts at 10 + 50 - 20 = 40. A text wider
    // than the span sticks out equally on both sides.
    DXBlit::draw(*font, context, text, -1, left + span * 0.5f - w * 0.5f, y, colour, underline);
}

}  // namespace

PlugSwitch::PlugSwitch(PlugFrame* frame, int x, int y, unsigned width, unsigned height, const char* caption,
                       unsigned parameter, bool inlineLayout)
    : Control(frame, x, y, width, height), plugData(frame), caption(caption), parameter(parameter),
      inlineLayout(inlineLayout) {}

bool PlugSwitch::mouseMove(int, int, unsigned) {
    if (!hover) {
        hover = true;
        redraw();
    }
    return true;
}

void PlugSwitch::mouseLeave() {
    hover = false;
    redraw();
}

bool PlugSwitch::mouseDown(int, int, int button, unsigned) {
    // Any button ends learning armed for this parameter, before the button itself is looked at.
    if (plugData->isLearning(parameter)) plugData->cancelLearn();
    if (button == kButtonLeft) {
        // Exactly 0.5 counts as off, so a press then sets 1.
        const bool on = plugData->getValue(parameter, nullptr) > 0.5f;
        // The value changes between begin and end edit, so the host sees one complete gesture.
        plugData->setEditing(parameter, true);
        plugData->setValue(parameter, on ? 0.0f : 1.0f);
        plugData->setEditing(parameter, false);
        redraw();
    } else if (button == kButtonRight) {
        const int menuY = inlineLayout ? static_cast<int>(height) : static_cast<int>(height) - scaledLength(12);
        showParamMenu(*this, *plugData, parameter, static_cast<int>(width / 2), menuY);
    }
    return true;
}

void PlugSwitch::menuCommand(int id) { paramMenuCommand(*this, *plugData, parameter, id); }

void PlugSwitch::draw(DXBlit::Context& context) {
    const float X = static_cast<float>(absoluteX(parent) + x);
    const float Y = static_cast<float>(absoluteY(parent) + y);
    const float span = static_cast<float>(width);
    const float baseline = Y + static_cast<float>(height) - static_cast<float>(scaledLength(2));
    const std::uint32_t accent = plugData->accentColour();
    const bool menuOpen = parent && parent->isMenuTarget(this);
    const bool learning = plugData->isLearning(parameter);
    // Zero-filled, so it is a valid string before getValue writes to it.
    char valueText[kValueTextSize] = {};
    plugData->getValue(parameter, valueText);

    if (!inlineLayout) {
        drawCentred(plugData->font(0), context, learning ? kLearningText : valueText, X, span, baseline, 0xFFFFFFFFu,
                    false);
        const float captionY = Y + static_cast<float>(height) - static_cast<float>(scaledLength(15));
        if (menuOpen)
            drawCentred(plugData->font(1), context, caption, X, span, captionY, accent, false);
        else
            drawCentred(plugData->font(0), context, caption, X, span, captionY, accent, hover);
        return;
    }
    // With the menu open the caption stands alone, without the value.
    if (menuOpen) {
        drawCentred(plugData->font(1), context, caption, X, span, baseline, accent, false);
        return;
    }
    if (learning) {
        drawCentred(plugData->font(0), context, kLearningText, X, span, baseline, 0xFFFFFFFFu, false);
        return;
    }
    DXBlit::Font* f = plugData->font(0);
    if (!f) return;
    char line[kValueTextSize + 64];
    std::snprintf(line, sizeof line, "%s: %s", caption, valueText);
    const float offset = std::floor((span - DXBlit::width(*f, line, -1)) / 2.0f);
    // The caption with its colon in the accent colour, the value in white.
    const std::size_t captionLength = std::strlen(caption) + 1;
    // For "Mode: On" the head is the 5 characters of "Mode:". The limit matters when snprintf cut
    // the line inside a long caption: line + head must not pass its end.
    const int head = static_cast<int>(captionLength < std::strlen(line) ? captionLength : std::strlen(line));
    const float advance = DXBlit::draw(*f, context, line, head, X + offset, baseline, accent, hover);
    DXBlit::draw(*f, context, line + head, -1, X + offset + advance, baseline, 0xFFFFFFFFu, false);
}

}  // namespace Zarvex

// The Linux message box: a small modal dialog of our own, drawn with the
// renderer, on a display connection of its own. Linux only.
#pragma once

#include <cstdint>

namespace Zarvex {

// Shows text with caption as the title and the buttons the style asks for
// (Platform::MessageBoxStyle: OK, OK/Cancel or Yes/No); Enter takes the first
// button, Escape and the window's close the cautious one (Cancel, No; OK when
// alone). Blocks until answered and stores the Platform::MessageBoxAnswer.
// false, with nothing shown, when no display can be opened.
bool showMessageDialog(const char* text, const char* caption, std::uint32_t style, int* answer);

// For tests: the dialog's buttons as laid out for a window of this width and
// height, left to right; and its size for a text.
struct DialogButtonRect {
    int x, y, width, height;
};
DialogButtonRect dialogButton(int windowWidth, int windowHeight, int buttonCount, int index);

}  // namespace Zarvex

// The Linux message box: a small modal dialog of our own, drawn with core X
// requests (no GLX: it shows on any display, at any depth), on a display
// connection of its own. Linux only.
#pragma once

#include <cstdint>

#include "platform/NativeWindow.h"
#include "ui/EditorScale.h"

namespace Zarvex {

// Shows text with caption as the title and the buttons the style asks for
// (Platform::MessageBoxStyle: OK, OK/Cancel or Yes/No); Enter takes the first
// button, Escape and the window's close the cautious one (Cancel, No; OK when
// alone), as does the owner's top-level window going away. owner: a window of
// the editor (or 0): the dialog is transient for its top-level window and
// centred on it. Waits until answered and stores the
// Platform::MessageBoxAnswer; false, with nothing shown, when no display
// answers.
// scale: the size of the editor it belongs to; the dialog's lengths and
// font grow alike (the font where the server has it at that size).
bool showMessageDialog(const char* text, const char* caption, std::uint32_t style, Platform::NativeWindow owner,
                       int* answer, EditorScale scale = EditorScale::Percent100);

// For tests: the dialog's buttons as laid out for a window of this width and
// height at scale, left to right.
struct DialogButtonRect {
    int x, y, width, height;
};
DialogButtonRect dialogButton(int windowWidth, int windowHeight, int buttonCount, int index, EditorScale scale);

}  // namespace Zarvex

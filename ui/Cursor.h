// The pointer's shape over the editor, set by a control while it handles a
// pointer event (the window shows the arrow wherever no control sets another).
// Window thread only.
#pragma once

namespace Zarvex {

enum class CursorShape {
    Arrow,
    VerticalResize,  // IDC_SIZENS / sb_v_double_arrow: a knob being dragged
    Hand,            // IDC_HAND / hand2: a knob under the pointer
};

// Winwrapper_win32.cpp / Winwrapper_x11.cpp.
void setCursor(CursorShape shape);

}  // namespace Zarvex

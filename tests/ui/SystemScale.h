// Sets what the system reports as its scale for the editor, in dots per
// inch, while an object lives: under Windows through the DPI lookup's seam,
// on Linux through GDK_SCALE (whole factors only; the test display has no
// Xft.dpi). SystemScale_win32.cpp / SystemScale_linux.cpp.
#pragma once

namespace UiTest {

class SystemScale {
public:
    SystemScale();
    ~SystemScale();  // the system's own answer again
    SystemScale(const SystemScale&) = delete;
    SystemScale& operator=(const SystemScale&) = delete;
    // false when this system cannot report that value (the case is skipped).
    bool setDpi(unsigned dpi);
};

}  // namespace UiTest

/*
 * Queries the settings in steps, each only if the one before succeeded, so a failed query leaves
 * the later fields false.
 */
#include <windows.h>

#include "platform/FontSmoothing.h"

Platform::FontSmoothing Platform::readFontSmoothing() {
    FontSmoothing s;
    BOOL on = FALSE;
    if (SystemParametersInfoA(SPI_GETFONTSMOOTHING, 0, &on, 0) && on) {
        s.smoothingOn = true;
        UINT type = 0;
        if (SystemParametersInfoA(SPI_GETFONTSMOOTHINGTYPE, 0, &type, 0)) {
            s.typeRead = true;
            s.clearType = type == FE_FONTSMOOTHINGCLEARTYPE;
            UINT orientation = 0;
            if (s.clearType && SystemParametersInfoA(SPI_GETFONTSMOOTHINGORIENTATION, 0, &orientation, 0)) {
                s.orientationRead = true;
                s.orientationRGB = orientation == FE_FONTSMOOTHINGORIENTATIONRGB;
            }
        }
    }
    // The high bit of GetKeyState means the key is down; the low bit is only the toggle state.
    s.shiftCtrlAltDown = (GetKeyState(VK_SHIFT) & 0x8000) && (GetKeyState(VK_CONTROL) & 0x8000) &&
                         (GetKeyState(VK_MENU) & 0x8000);
    return s;
}

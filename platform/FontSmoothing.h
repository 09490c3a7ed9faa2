// The system's font-smoothing setting, as the text renderer needs it, and the
// keys that override it. Read on the editor thread each time a font is made.
#pragma once

namespace Platform {

struct FontSmoothing {
    bool smoothingOn = false;      // the setting was read and smoothing is on
    bool typeRead = false;         // ... and then its type was read
    bool clearType = false;        // the type is subpixel (ClearType) smoothing
    bool orientationRead = false;  // ... and then the subpixel order was read
    bool orientationRGB = false;   // red, green, blue from left to right
    bool shiftCtrlAltDown = false;  // Shift, Ctrl and Alt all held down now
};

// Windows: SystemParametersInfoA and GetKeyState. Linux: the Xft.antialias
// and Xft.rgba X resources and the X keyboard state; nothing known without
// a display.
FontSmoothing readFontSmoothing();

}  // namespace Platform

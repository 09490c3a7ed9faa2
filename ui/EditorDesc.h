// Zarvex::EditorDesc: what a product tells the editor about its panel.
// Supplied and owned by the product; read-only to the editor.
#pragma once

#include <cstdint>

namespace Zarvex {

struct EditorDesc {
    std::uint32_t width;           // pixels
    std::uint32_t height;          // pixels
    std::uint32_t extraBytes;      // zero-filled block the editor keeps; nothing reads it
    std::uint32_t parameterCount;  // size of the editor's copy of the values
    std::uint32_t accentColour;    // 0x00RRGGBB of captions and the logo tint
    const char* backgroundName;    // "PNG" resource of the panel; null for none
};

}  // namespace Zarvex

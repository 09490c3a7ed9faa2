// Zarvex::EditorScale: the editor's three sizes. The panel is designed at
// 100 %; at the other sizes every coordinate, distance and font size is the
// designed one times the size's percentage, drawn afresh (never stretched).
#pragma once

namespace Zarvex {

enum class EditorScale : int { Percent100 = 100, Percent150 = 150, Percent200 = 200 };

constexpr EditorScale kEditorScales[] = {EditorScale::Percent100, EditorScale::Percent150, EditorScale::Percent200};

constexpr int percentOf(EditorScale scale) { return static_cast<int>(scale); }

// A designed length at this size, rounded half up (150 % of 45 is 68).
constexpr int scaled(int designed, EditorScale scale) {
    const int product = designed * percentOf(scale);
    return product >= 0 ? (product + 50) / 100 : -((-product + 49) / 100);
}

// The size nearest a system's scale factor (1.0 is 100 %); a tie goes to the
// larger size, a factor that is not a positive number to 100 %.
constexpr EditorScale nearestEditorScale(double factor) {
    if (!(factor > 0.0)) return EditorScale::Percent100;
    if (factor < 1.25) return EditorScale::Percent100;
    if (factor < 1.75) return EditorScale::Percent150;
    return EditorScale::Percent200;
}

}  // namespace Zarvex

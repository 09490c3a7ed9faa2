// The reverb's panel: seven knobs in a row and the mode switch above the
// rightmost one, on the background picture that carries the maker's logo.
#include <cstdint>

#include "reverb/ParamRecord.h"
#include "reverb/Reverb.h"
#include "ui/PlugEditVST.h"
#include "ui/PlugFrame.h"
#include "ui/PlugKnob.h"
#include "ui/PlugSwitch.h"

namespace {

struct KnobPlace {
    std::int32_t parameter;
    std::int32_t column;
    std::int32_t nudge;  // eighths of a column's 80 pixels, for the panel's groups
};

// In creation (and drawing) order.
const KnobPlace kKnobs[] = {
    {Reverb::kPreDelayTime, 0, 1}, {Reverb::kReverbTime, 1, 0}, {Reverb::kModulation, 2, -1},
    {Reverb::kLowCut, 3, 0},       {Reverb::kHighCut, 4, -1},   {Reverb::kHighDamp, 5, -2},
    {Reverb::kOutput, 6, -1},
};

// Designed at 100 %; every size places the same table, scaled.
constexpr int kKnobY = 5;
constexpr int kKnobSize = 80;
constexpr int kSwitchWidth = 80, kSwitchHeight = 12;

int knobX(const KnobPlace& k) { return 8 * (10 * k.column + k.nudge); }

}  // namespace

const Zarvex::EditorDesc Reverb::kEditorDesc = {560, 110, 0, kParamCount, 0xBDDF60, "Texture"};

VstIntPtr Reverb::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    auto* editor = static_cast<Zarvex::PlugEditVST*>(getEditor());
    if (editor && editor->takeSizeRequest(index, value)) return 1;
    return Plug::vendorSpecific(index, value, ptr, opt);
}

void Reverb::build(Zarvex::PlugFrame* frame) {
    // The background picture carries the logo.
    frame->showLogo = false;
    const auto at = [frame](int designed) { return frame->scaledLength(designed); };
    const auto size = [frame](int designed) { return static_cast<unsigned>(frame->scaledLength(designed)); };
    for (const KnobPlace& k : kKnobs)
        new Zarvex::PlugKnob(frame, at(knobX(k)), at(kKnobY), size(kKnobSize), size(kKnobSize),
                             kParamRecords[k.parameter].caption, static_cast<unsigned>(k.parameter));
    // Above the "output" knob.
    new Zarvex::PlugSwitch(frame, at(knobX(kKnobs[6])), 0, size(kSwitchWidth), size(kSwitchHeight),
                           kParamRecords[kMode].caption, kMode, true);
}

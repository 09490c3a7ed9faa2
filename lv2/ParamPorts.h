// The plug-in's parameters as LV2 control ports, from the reverb's parameter
// records: symbol, name, unit and range, and the records' curve between a port
// value (in the unit a user reads) and the normalised value the plug-in keeps.
#pragma once

#include <cstdint>

namespace Lv2 {

enum class PortUnit { none, db, hz, khz, ms, s, percent };

struct ParamPort {
    const char* symbol;  // a C identifier, stable: sessions and presets name ports by it
    const char* name;    // what a host's generic controls show (the editor's caption)
    PortUnit unit;
    float minimum, maximum;  // in the port's unit
    bool logarithmic;
    bool enumeration;  // mode: 0 "send", 1 "insert"
};

constexpr std::int32_t kParamPortCount = 8;
// Dynamically initialised: not for other static initialisers.
extern const ParamPort kParamPorts[kParamPortCount];

// Normalised value (0..1) to the port's unit, clamped to the port's range.
float portValue(std::int32_t param, float normalised);
// A port value to the normalised value; values outside the range are clamped.
// Any thread, no allocation.
float normalisedValue(std::int32_t param, float portValue);

// The port value of a new instance: factory program 0's value.
float defaultPortValue(std::int32_t param);
// Factory program's value of param as the port shows it.
float programPortValue(std::int32_t program, std::int32_t param);

}  // namespace Lv2

// Parameters by name, and values in their display units turned into the
// normalised values the interface carries.
#pragma once

#include <string>
#include <vector>

#include "reverb/ParamRecord.h"

namespace Render {

struct ParamNames {
    std::string name;     // what effGetParamName answers
    std::string label;    // effGetParamLabel
    std::string caption;  // the editor's caption; empty when unknown
    // This product's record of the parameter (its curve and range); null for
    // another plug-in's parameters.
    const ParamRecord* record = nullptr;
};

// The record of a Brisolen Caverns parameter by its host name and label; null if none.
const ParamRecord* recordFor(const std::string& name, const std::string& label);

// Index of the parameter whose host name or caption is key (case ignored); -1 if none.
int findParam(const std::vector<ParamNames>& params, const std::string& key);

// "2.5s", "-6dB", "insert" or a normalised "0.5" for parameter p; throws
// Failure naming option (e.g. "--set RT=30s") when the unit is wrong or the
// value lies outside the parameter's range.
float normalisedValue(const ParamNames& p, const std::string& text, const std::string& option);

}  // namespace Render

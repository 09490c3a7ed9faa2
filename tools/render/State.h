// The plug-in's state from the command line: programs, parameters, preset files.
#pragma once

#include <string>
#include <vector>

#include "tools/render/Host.h"
#include "tools/render/Options.h"
#include "tools/render/ParamUnits.h"

namespace Render {

std::vector<ParamNames> paramNames(const Host& host);

// One --program, --set, --name or --load; throws Failure naming the option.
void applyStep(Host& host, const std::vector<ParamNames>& params, const StateStep& step, bool yes);

// --save: a bank for .fxb, otherwise a program.
void savePreset(Host& host, const std::string& path);

void printInfo(const Host& host);
void printList(const Host& host, const std::vector<ParamNames>& params);

}  // namespace Render

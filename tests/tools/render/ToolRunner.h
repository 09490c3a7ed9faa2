// Runs the built brisolen-render as a user would and collects what it says.
#pragma once

#include <string>
#include <vector>

namespace RenderTest {

struct ToolRun {
    int status = -1;  // exit status; -1 when the tool died of a signal
    std::string out;
    std::string err;
};

// extraEnv: NAME=VALUE entries set for the tool on top of the environment.
ToolRun runTool(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {});

// The paths ctest gives: the tool, the plug-in, the object without an entry.
std::string toolPath();
std::string pluginPath();
std::string noEntryPath();

// A fresh folder for one test's files, removed with its contents at exit.
std::string scratchFolder();

}  // namespace RenderTest

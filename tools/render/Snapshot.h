// The editor as a user first sees it, saved as a picture.
#pragma once

#include <string>

namespace Render {

class Host;

// Opens the plug-in's editor in a window of its own on the current display
// ($DISPLAY), lets it paint once for the current state, saves the window's
// pixels as PNG and closes the editor. Throws Failure.
void writeSnapshot(Host& host, const std::string& path);

}  // namespace Render

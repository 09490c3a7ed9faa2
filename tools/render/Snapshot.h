// The editor as a user first sees it, saved as a picture.
#pragma once

#include <string>

namespace Render {

class Host;

// Opens the plug-in's editor at percent of its size (100, 150 or 200) in a
// window of its own on the current display ($DISPLAY), lets it paint once for
// the current state, saves the window's pixels as PNG and closes the editor.
// Throws Failure, also when the plug-in does not take a size other than 100.
void writeSnapshot(Host& host, const std::string& path, int percent);

// effVendorSpecific's index of Brisolen Caverns' request for the next
// opening's size ('NvSz'); the value is the percentage.
constexpr int kEditorSizeRequest = 0x4E76537A;

}  // namespace Render

// Zarvex::EditorSettings: the user's editor settings, kept in a small text
// file beside the defaults file ("<product>.settings"), and the choice of
// the size the editor opens at. Window or host thread, never the audio thread.
//
// The file is lines of "key value"; '#' starts a comment. "version 1" names
// the format; "size 100|150|200" is the user's size. Reading forgives: an
// unknown key or a bad value is passed over, and lines this version does not
// know are written back unchanged when it saves.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "ui/EditorScale.h"

namespace Zarvex {

struct EditorSettings {
    std::optional<EditorScale> scale;     // the size the user chose in the frame menu
    std::vector<std::string> otherLines;  // keys of later versions, kept as they were
};

EditorSettings parseEditorSettings(const std::string& text);
std::string formatEditorSettings(const EditorSettings& settings);

// The settings file's path; empty when the system has no per-user folder.
std::string editorSettingsPath(const char* productName);
// A missing, unreadable, oversized or damaged file gives no choice.
EditorSettings readEditorSettings(const char* productName);
// Saved through a temporary file renamed over the old one; the old file
// stays whole on failure.
Platform::WriteResult writeEditorSettings(const char* productName, const EditorSettings& settings);

// The user's choice; else the system's scale factor (1.0 is 100 %, 0 or
// less: not known) rounded to the nearest size.
EditorScale chooseEditorScale(std::optional<EditorScale> choice, double systemFactor);

}  // namespace Zarvex

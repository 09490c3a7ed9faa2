/*
 * Turns the editor's settings into lines of text and back, and loads and saves them as a per-user
 * file. Parsing passes over what it can't use but keeps unknown, well-formed lines, and formatting
 * writes those after its own, so reading, changing and writing leaves them in place. Nothing is
 * cached here: each read goes to the file. The opening size is the user's choice or, without one,
 * the size nearest the system's factor.
 */
#include "ui/EditorSettings.h"

#include <cctype>
#include <cstdint>

#include "core/UserFiles.h"

namespace Zarvex {

namespace {

constexpr int kVersion = 1;
// A settings file is a few lines; anything larger is not ours.
constexpr std::size_t kSettingsLimit = 64 * 1024;

// All-white input gives an empty string; '\r' counts as white, so CRLF files read like LF ones.
std::string trimmed(const std::string& s) {
    const char* space = " \t\r\n\f\v";
    const std::size_t first = s.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// Matches only the exact forms "150", "150%" and "150 %"; "125" or "150.0" gives no size.
std::optional<EditorScale> scaleNamed(const std::string& value) {
    for (EditorScale s : kEditorScales)
        if (value == std::to_string(percentOf(s)) || value == std::to_string(percentOf(s)) + "%" ||
            value == std::to_string(percentOf(s)) + " %")
            return s;
    return std::nullopt;
}

// A line another version may have written: a key of letters, digits and
// ".-_", and no control characters. Anything else is damage, not kept.
bool looksLikeSetting(const std::string& key, const std::string& line) {
    if (key.empty()) return false;
    for (unsigned char c : key)
        if (!(std::isalnum(c) || c == '.' || c == '-' || c == '_')) return false;
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, pass instead of comparing as
    // negative.
    for (unsigned char c : line)
        if (c < 0x20 && c != '\t') return false;
    return true;
}

}  // namespace

EditorSettings parseEditorSettings(const std::string& text) {
    EditorSettings settings;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        // "size 150" and "size=150" both split into "size" and "150"; a line starting with '=' has
        // an empty key and is dropped.
        const std::size_t gap = line.find_first_of(" \t=");
        const std::string key = line.substr(0, gap);
        const std::string value = gap == std::string::npos ? std::string() : trimmed(line.substr(gap + 1));
        if (key == "size") {
            // A bad value leaves an earlier valid one standing; of several valid lines the last
            // wins.
            if (const std::optional<EditorScale> s = scaleNamed(value)) settings.scale = s;
        } else if (key != "version" && looksLikeSetting(key, line)) {
            // "version" is not kept because formatting writes its own; otherwise each save would
            // add another.
            settings.otherLines.push_back(line);
        }
    }
    return settings;
}

std::string formatEditorSettings(const EditorSettings& settings) {
    std::string text = "# The editor's settings of Brisolen Caverns, written by the plug-in.\n";
    text += "version " + std::to_string(kVersion) + "\n";
    // Without a choice no size line is written, so the next reading finds none either and the
    // system's factor still decides.
    if (settings.scale) text += "size " + std::to_string(percentOf(*settings.scale)) + "\n";
    for (const std::string& line : settings.otherLines) text += line + "\n";
    return text;
}

std::string editorSettingsPath(const char* productName) {
    std::string folder;
    if (!PlugCore::makerFolder(folder)) return {};
    return PlugCore::productFile(folder, productName, ".settings");
}

EditorSettings readEditorSettings(const char* productName) {
    const std::string path = editorSettingsPath(productName);
    std::vector<std::uint8_t> bytes;
    if (path.empty() || Platform::readFile(path, kSettingsLimit, bytes) != Platform::ReadResult::ok) return {};
    return parseEditorSettings(std::string(bytes.begin(), bytes.end()));
}

Platform::WriteResult writeEditorSettings(const char* productName, const EditorSettings& settings) {
    std::string folder;
    if (!PlugCore::makerFolder(folder)) {
        Platform::WriteResult result;
        result.error = Platform::WriteError::other;
        result.systemText = "there is no per-user folder for settings";
        return result;
    }
    const std::string text = formatEditorSettings(settings);
    return PlugCore::writeProductFile(folder, PlugCore::productFile(folder, productName, ".settings"),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

EditorScale chooseEditorScale(std::optional<EditorScale> choice, double systemFactor) {
    if (choice) return *choice;
    // A factor of 1.3 gives 150 %, and 0 gives 100 %.
    return nearestEditorScale(systemFactor);
}

}  // namespace Zarvex

// Whole-file reads and safe replacement of small files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

enum class ReadResult { ok, missing, tooLarge, failed };

// Reads the whole file when it is smaller than limit bytes.
ReadResult readFile(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& out);

// Creates one folder; an existing folder counts as success.
bool createFolder(const std::string& path);

// Writes the bytes to a temporary file beside path and renames it over path,
// so the old file stays whole when anything fails.
bool replaceFile(const std::string& path, const std::uint8_t* data, std::size_t size);

// The temporary file replaceFile writes first; unique to this process.
std::string temporaryPathFor(const std::string& path);

}  // namespace Platform

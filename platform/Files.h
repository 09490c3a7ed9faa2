// Whole-file reads and safe replacement of small files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

enum class ReadResult { ok, missing, tooLarge, failed };

// Reads the whole file when it is smaller than limit bytes. Anything but a
// regular file (a folder, a FIFO, a device) reads as missing, and opening
// never blocks.
ReadResult readFile(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& out);

// Why a folder or file could not be written, as the user can act on it.
enum class WriteError { none, readOnly, diskFull, notAFolder, tooLarge, other };

struct WriteResult {
    WriteError error = WriteError::none;
    std::string systemText;  // the system's own words, for WriteError::other
    bool ok() const { return error == WriteError::none; }
};

// Creates one folder; an existing folder counts as success.
bool createFolder(const std::string& path);

// Creates the folder and every missing folder above it; existing folders
// count as success.
WriteResult createFolders(const std::string& path);

// Writes the bytes to a temporary file of a name unique to this call, beside
// path (beside the target when path is a symbolic link), then renames it over
// the file, keeping an existing file's permissions. The old file stays whole
// when anything fails, and the temporary never stays behind.
WriteResult replaceFile(const std::string& path, const std::uint8_t* data, std::size_t size);

}  // namespace Platform

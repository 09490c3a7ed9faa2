/*
 * Builds the path of a per-user file, writes the file and turns a failed write into a sentence for
 * the user. Callers fetch the folder first, join the file name onto it, then pass both to the
 * write. No state is kept between calls.
 */
#include "core/UserFiles.h"

#include "platform/UserFolder.h"

namespace PlugCore {

bool makerFolder(std::string& folder) {
    std::string user;
    // On failure the caller's string stays untouched.
    if (!Platform::userDataFolder(user)) return false;
    folder = user + Platform::kPathSeparator + "Norvekraft";
    return true;
}

std::string productFile(const std::string& makerFolder, const char* productName, const char* extension) {
    return makerFolder + Platform::kPathSeparator + productName + extension;
}

Platform::WriteResult writeProductFile(const std::string& makerFolder, const std::string& path,
                                       const std::uint8_t* data, std::size_t size) {
    // The per-user folder itself, and folders above it, may not exist yet.
    Platform::WriteResult result = Platform::createFolders(makerFolder);
    // Skipped when the folders could not be created, so the result describes the first step that
    // failed.
    if (result.ok()) result = Platform::replaceFile(path, data, size);
    return result;
}

std::string whyWriteFailed(const Platform::WriteResult& result) {
    switch (result.error) {
    case Platform::WriteError::readOnly: return "The folder or the file is read-only.";
    case Platform::WriteError::diskFull: return "The disk is full.";
    case Platform::WriteError::notAFolder: return "A part of the path is not a folder.";
    case Platform::WriteError::tooLarge: return "The file is larger than this program may write.";
    // Errors without a sentence of their own fall back on the system's text.
    default: return "The system reported: " + result.systemText + ".";
    }
}

}  // namespace PlugCore

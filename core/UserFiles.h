// The product's files in the maker's folder of the per-user folder (the
// defaults, the editor's settings), and how a failed write is told.
#pragma once

#include <string>

#include "platform/Files.h"

namespace PlugCore {

// The maker's folder inside the per-user folder; false when the system has none.
bool makerFolder(std::string& folder);

// The product's file of that extension (".defaults") in the maker's folder.
std::string productFile(const std::string& makerFolder, const char* productName, const char* extension);

// Creates the maker's folder as needed, then replaces the file safely.
Platform::WriteResult writeProductFile(const std::string& makerFolder, const std::string& path,
                                       const std::uint8_t* data, std::size_t size);

// The line of a failed write's message that says what the user can do about it.
std::string whyWriteFailed(const Platform::WriteResult& result);

}  // namespace PlugCore

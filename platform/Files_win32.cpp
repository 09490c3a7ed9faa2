#include <windows.h>

#include "platform/Files.h"

Platform::ReadResult Platform::readFile(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& out) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadResult::missing
                                                                               : ReadResult::failed;
    }
    ReadResult result = ReadResult::ok;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        result = ReadResult::failed;
    } else if (static_cast<unsigned long long>(size.QuadPart) >= limit) {
        result = ReadResult::tooLarge;
    } else {
        out.resize(static_cast<std::size_t>(size.QuadPart));
        DWORD read = 0;
        if (!out.empty() && (!ReadFile(file, out.data(), static_cast<DWORD>(out.size()), &read, nullptr) ||
                             read != out.size()))
            result = ReadResult::failed;
    }
    CloseHandle(file);
    if (result != ReadResult::ok) out.clear();
    return result;
}

bool Platform::createFolder(const std::string& path) {
    if (CreateDirectoryA(path.c_str(), nullptr)) return true;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Platform::replaceFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const std::string temporary = temporaryPathFor(path);
    HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) && written == size &&
              FlushFileBuffers(file);
    ok = CloseHandle(file) && ok;
    if (ok) ok = MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileA(temporary.c_str());
    return ok;
}

std::string Platform::temporaryPathFor(const std::string& path) { return path + ".tmp" + std::to_string(GetCurrentProcessId()); }

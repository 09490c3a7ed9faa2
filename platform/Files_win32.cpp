/*
 * Reads whole files, replaces them and creates folders through the Win32 ANSI calls. A save goes
 * to a new temporary file beside the target, is flushed, and is then renamed over the target, so
 * the path itself is not written in place. replaceFile does not create missing folders;
 * createFolders has to run first. Both turn Win32 error codes into a WriteResult through
 * failure(). The only state kept between calls is the atomic counter behind the temporary names.
 */
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/Files.h"

namespace {

// Sorts a Win32 error code into the kinds a WriteResult can carry. Only the kind "other" also gets
// text.
Platform::WriteResult failure(DWORD error) {
    Platform::WriteResult r;
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: r.error = Platform::WriteError::readOnly; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: r.error = Platform::WriteError::diskFull; break;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY: r.error = Platform::WriteError::notAFolder; break;
    case ERROR_FILE_TOO_LARGE: r.error = Platform::WriteError::tooLarge; break;
    default: {
        r.error = Platform::WriteError::other;
        char text[256] = {};
        // IGNORE_INSERTS is needed because no arguments are passed for placeholders such as %1 in
        // a system message. If there is no message, a code like 1234 becomes "error 1234".
        const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                       text, sizeof text, nullptr);
        r.systemText = n ? std::string(text, n) : "error " + std::to_string(error);
        // System messages end in a full stop and a line break; they are trimmed so the text can
        // stand inside a caller's sentence.
        while (!r.systemText.empty() && (r.systemText.back() == '\n' || r.systemText.back() == '\r' ||
                                         r.systemText.back() == ' ' || r.systemText.back() == '.'))
            r.systemText.pop_back();
        break;
    }
    }
    return r;
}

// Either slash separates: "C:\a\b" gives "C:\a", "C:\a" gives "C:", and a bare name gives an empty
// string.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A new name beside path for each call, in this process and across processes.
std::string temporaryName(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    char suffix[48];
    // The process id separates processes and the counter separates calls within one. For process
    // 1234 the first suffix is ".tmp1234-0-" and eight hex digits; the longest is 34 characters,
    // so it fits.
    std::snprintf(suffix, sizeof suffix, ".tmp%lu-%u-%08lx", GetCurrentProcessId(), counter.fetch_add(1),
                  static_cast<unsigned long>(GetTickCount() ^ (GetCurrentThreadId() << 16)));
    return path + suffix;
}

}  // namespace

// On any result but ok, out is left empty, so a partial read does not reach the caller.
Platform::ReadResult Platform::readFile(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& out) {
    out.clear();
    // FILE_SHARE_DELETE: a save in another instance may replace the file meanwhile.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadResult::missing
                                                                               : ReadResult::failed;
    }
    ReadResult result = ReadResult::ok;
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK) {
        result = ReadResult::missing;  // a pipe or device: not a file of ours
    } else if (!GetFileSizeEx(file, &size)) {
        result = ReadResult::failed;
    } else if (static_cast<unsigned long long>(size.QuadPart) >= limit) {
        // The limit is exclusive: with a limit of 100, a file of 99 bytes is read and one of 100
        // is too large.
        result = ReadResult::tooLarge;
    } else {
        out.resize(static_cast<std::size_t>(size.QuadPart));
        DWORD read = 0;
        // An empty file is ok and skips ReadFile; a read shorter than the measured size counts as
        // failed.
        if (!out.empty() && (!ReadFile(file, out.data(), static_cast<DWORD>(out.size()), &read, nullptr) ||
                             read != out.size()))
            result = ReadResult::failed;
    }
    CloseHandle(file);
    if (result != ReadResult::ok) out.clear();
    return result;
}

// Creates one level only, and also succeeds when the folder is already there.
bool Platform::createFolder(const std::string& path) {
    if (CreateDirectoryA(path.c_str(), nullptr)) return true;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Works from the deepest folder upwards until one exists, then creates the missing ones on the way
// back. For "C:\a\b" with nothing there, "C:\a" is made before "C:\a\b".
Platform::WriteResult Platform::createFolders(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? WriteResult{} : failure(ERROR_DIRECTORY);
    const std::string parent = folderOf(path);
    // Stop at a drive ("C:") or share root, which cannot be created.
    if (!parent.empty() && parent.size() > 2 && parent.back() != ':') {
        const WriteResult above = createFolders(parent);
        if (!above.ok()) return above;
    }
    if (CreateDirectoryA(path.c_str(), nullptr)) return {};
    const DWORD error = GetLastError();
    // Another process may have created the folder since the first check, which counts as success.
    // If the name exists but is not a folder, the result is notAFolder.
    const DWORD now = GetFileAttributesA(path.c_str());
    if (now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_DIRECTORY)) return {};
    return failure(error == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : error);
}

Platform::WriteResult Platform::replaceFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::string temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = temporaryName(path);
        // CREATE_NEW: never a file another save is writing.
        file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a name already taken is worth another attempt with a new name; any other error
        // would recur.
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return failure(GetLastError());
    }
    if (file == INVALID_HANDLE_VALUE) return failure(ERROR_FILE_EXISTS);
    DWORD error = 0;
    DWORD written = 0;
    if (!WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr)) error = GetLastError();
    else if (written != size) error = ERROR_DISK_FULL;
    // Flushed before the rename, so that the target's name does not come to stand for data still
    // waiting in the cache.
    if (!error && !FlushFileBuffers(file)) error = GetLastError();
    // The handle is closed even after an error, since it was opened without sharing and would
    // block the rename or the delete. The first error is the one kept.
    if (!CloseHandle(file) && !error) error = GetLastError();
    // While another save renames onto the same file, or a reader holds it
    // without letting it go, the target is busy for a moment: try again
    // briefly before telling the user.
    for (int attempt = 0; !error; ++attempt) {
        if (MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) break;
        const DWORD busy = GetLastError();
        // Up to 41 tries with 40 pauses of 5 ms, so a lasting refusal is reported after roughly
        // 200 ms.
        if ((busy != ERROR_ACCESS_DENIED && busy != ERROR_SHARING_VIOLATION) || attempt == 40) error = busy;
        else Sleep(5);
    }
    if (error) {
        DeleteFileA(temporary.c_str());
        return failure(error);
    }
    return {};
}

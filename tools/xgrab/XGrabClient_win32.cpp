#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/xgrab/XGrabClient.h"

namespace XGrab {

namespace {

// Wine's own path conversions, exported by its kernel32; absent on Windows.
using ToDos = WCHAR* (*)(const char*);
using ToUnix = char* (*)(const WCHAR*);
template <typename F>
F wineExport(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

std::wstring wide(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], n);
    return out;
}

// The Linux path of a Windows path, which need not exist yet.
std::string unixPath(const std::wstring& path) {
    const ToUnix toUnix = wineExport<ToUnix>("wine_get_unix_file_name");
    WCHAR full[MAX_PATH];
    if (!toUnix || !GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr)) return {};
    char* converted = toUnix(full);
    if (!converted) return {};
    const std::string out = converted;
    HeapFree(GetProcessHeap(), 0, converted);
    return out.find('"') == std::string::npos ? out : std::string();
}

// Runs brisolen-xgrab with the arguments and returns its answer, or sets
// error. Wine starts a Linux program given by its DOS path, but gives back
// neither its exit status nor a handle to wait on, and passes it no pipe: the
// program writes its answer to a file that appears only when complete.
std::string run(const std::string& arguments, std::string& error) {
    const char* helper = std::getenv("BRISOLEN_XGRAB");
    if (!helper || !*helper) {
        error = "BRISOLEN_XGRAB must name the Linux program brisolen-xgrab";
        return {};
    }
    const ToDos toDos = wineExport<ToDos>("wine_get_dos_file_name");
    WCHAR* dos = toDos ? toDos(helper) : nullptr;
    if (!dos) {
        error = std::string("reading X windows needs Wine, which gives no DOS path for ") + helper;
        return {};
    }
    const std::wstring program = dos;
    HeapFree(GetProcessHeap(), 0, dos);

    static LONG serial = 0;
    WCHAR folder[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, folder)) {
        error = "no temporary folder";
        return {};
    }
    const std::wstring answer = std::wstring(folder) + L"brisolen-xgrab-" + std::to_wstring(GetCurrentProcessId()) +
                                L"-" + std::to_wstring(InterlockedIncrement(&serial)) + L".answer";
    const std::string answerUnix = unixPath(answer);
    if (answerUnix.empty()) {
        error = "no Linux path for the temporary folder";
        return {};
    }
    DeleteFileW(answer.c_str());
    std::wstring command =
        L"\"" + program + L"\" --answer \"" + wide(answerUnix) + L"\" " + wide(arguments);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process)) {
        error = "cannot start " + std::string(helper) + " (error " + std::to_string(GetLastError()) + ")";
        return {};
    }
    if (process.hThread) CloseHandle(process.hThread);
    if (process.hProcess) CloseHandle(process.hProcess);
    // A grab takes some tens of milliseconds; a program that died answers never.
    const DWORD started = GetTickCount();
    while (GetFileAttributesW(answer.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount() - started > 20000) {
            error = std::string(helper) + " gave no answer within 20 s";
            return {};
        }
        Sleep(2);
    }
    std::string out;
    HANDLE file = CreateFileW(answer.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        char buffer[65536];
        DWORD got = 0;
        while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
        CloseHandle(file);
    }
    DeleteFileW(answer.c_str());
    if (out.compare(0, 7, "error: ") == 0) {
        error = out.substr(7, out.find('\n') - 7);
        return {};
    }
    if (out.empty()) error = std::string(helper) + " answered nothing";
    return out;
}

// The binary PPM that brisolen-xgrab writes: "P6", one comment naming the
// source, the size, 255, then the RGB bytes.
Image parsePpm(const std::string& bytes) {
    Image image;
    std::size_t at = 0;
    std::vector<std::string> fields;
    while (fields.size() < 4 && at < bytes.size()) {
        if (bytes[at] == '#') {
            const std::size_t end = bytes.find('\n', at);
            if (end == std::string::npos) break;
            image.source = bytes.substr(at + 2, end - at - 2);
            at = end + 1;
        } else if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
            ++at;
        } else {
            const std::size_t end = bytes.find_first_of(" \t\r\n", at);
            if (end == std::string::npos) break;
            fields.push_back(bytes.substr(at, end - at));
            at = end;
        }
    }
    ++at;  // the one white-space byte after the maximum
    if (fields.size() < 4 || fields[0] != "P6" || fields[3] != "255") {
        image.error = "brisolen-xgrab wrote no picture: " + bytes.substr(0, 80);
        return image;
    }
    const int width = std::atoi(fields[1].c_str()), height = std::atoi(fields[2].c_str());
    const std::size_t size = static_cast<std::size_t>(width) * height * 3;
    if (width <= 0 || height <= 0 || bytes.size() < at + size) {
        image.error = "brisolen-xgrab wrote a short picture";
        return image;
    }
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * height);
    const auto* rgb = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = (std::uint32_t{rgb[3 * i]} << 16) | (std::uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
    return image;
}

// "gl-surface XID WIDTH HEIGHT": the X window of the child's top-level
// window, which tells brisolen-xgrab the process, and the child's size.
std::string surfaceArguments(Platform::NativeWindow child, std::string& error) {
    HWND window = reinterpret_cast<HWND>(child);
    RECT client{};
    if (!IsWindow(window) || !GetClientRect(window, &client)) {
        error = "no such window";
        return {};
    }
    // Wine keeps the X window of every top-level window in this property.
    HWND top = GetAncestor(window, GA_ROOT);
    const auto xid = reinterpret_cast<std::uintptr_t>(GetPropA(top, "__wine_x11_whole_window"));
    if (!xid) {
        error = "the window's top-level has no X window (__wine_x11_whole_window)";
        return {};
    }
    char text[96];
    std::snprintf(text, sizeof text, "gl-surface 0x%llx %ld %ld", static_cast<unsigned long long>(xid),
                  client.right - client.left, client.bottom - client.top);
    return text;
}

}  // namespace

Image glSurface(Platform::NativeWindow child) {
    Image image;
    const std::string arguments = surfaceArguments(child, image.error);
    if (arguments.empty()) return image;
    const std::string out = run(arguments, image.error);
    return out.empty() ? image : parsePpm(out);
}

Image screen(int x, int y, int width, int height) {
    Image image;
    const std::string out = run("screen " + std::to_string(x) + " " + std::to_string(y) + " " +
                                    std::to_string(width) + " " + std::to_string(height),
                                image.error);
    return out.empty() ? image : parsePpm(out);
}

std::string saveGlSurface(Platform::NativeWindow child, const std::string& path) {
    std::string error;
    const std::string arguments = surfaceArguments(child, error);
    if (arguments.empty()) return error;
    const std::string target = unixPath(wide(path));
    if (target.empty()) return "no Linux path for " + path;
    const std::string out = run(arguments + " \"" + target + "\"", error);
    if (!error.empty()) return error;
    return out.compare(0, 3, "ok ") == 0 ? std::string() : "brisolen-xgrab: " + out.substr(0, 80);
}

}  // namespace XGrab

// brisolen-snapshot: the Windows counterpart of brisolen-render --snapshot.
// Loads a plug-in DLL as a host does, opens its editor in a window of its
// own under Wine, lets it paint, and saves what the editor's GL window shows
// as PNG, read at the X level by brisolen-xgrab (BRISOLEN_XGRAB).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/host/TestHost.h"
#include "tools/xgrab/XGrabClient.h"

namespace {

const char* const kUsage = "usage: brisolen-snapshot PLUGIN.dll OUT.png [--program NAME] [--scale 100|150|200]\n";

// effVendorSpecific's index of the plug-in's request for the next opening's
// size ('NvSz'); the value is the percentage.
constexpr VstInt32 kEditorSizeRequest = 0x4E76537A;

int fail(const std::string& text) {
    std::fprintf(stderr, "brisolen-snapshot: %s\n", text.c_str());
    return 1;
}

// A host's loop: its messages and effEditIdle at about 60 Hz.
void pump(vsthost::TestHost& host, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        host.idleEditor();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 16, QS_ALLINPUT);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) return fail(kUsage);
    const std::string plugin = argv[1], out = argv[2];
    const char* program = nullptr;
    int percent = 100;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--program")) {
            program = argv[i + 1];
        } else if (!std::strcmp(argv[i], "--scale")) {
            const std::string text = argv[i + 1];
            if (text != "100" && text != "150" && text != "200")
                return fail("--scale " + text + ": not one of the editor's sizes 100, 150, 200");
            percent = std::stoi(text);
        } else {
            return fail(kUsage);
        }
    }
    vsthost::TestHost host;
    if (!host.load(plugin)) return fail(host.error());
    host.open();
    host.setSampleRate(44100.0f);
    host.setBlockSize(512);
    if (program) {
        int found = -1;
        for (int i = 0; i < host.numPrograms() && found < 0; ++i)
            if (host.getProgramNameIndexed(i).text == program) found = i;
        if (found < 0) return fail(std::string("no program \"") + program + "\" in " + plugin);
        host.setProgram(found);
    }
    host.resume();
    if (!host.vendorSpecific(kEditorSizeRequest, percent) && percent != 100)
        return fail(plugin + " has no editor of the size " + std::to_string(percent) + " %");

    ERect rect{};
    if (!host.hasFlag(effFlagsHasEditor) || !host.editorRect(rect)) return fail(plugin + " has no editor");
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return fail("the editor's size is not sensible");

    // The host's window: a plain popup of the editor's size.
    WNDCLASSA c{};
    c.lpfnWndProc = DefWindowProcA;
    c.hInstance = GetModuleHandleA(nullptr);
    c.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    c.lpszClassName = "NorvekraftSnapshotHost";
    RegisterClassA(&c);
    HWND parent = CreateWindowExA(0, c.lpszClassName, "Brisolen Caverns", WS_POPUP | WS_CLIPCHILDREN, 0, 0, width,
                                  height, nullptr, nullptr, c.hInstance, nullptr);
    ShowWindow(parent, SW_SHOWNOACTIVATE);
    UpdateWindow(parent);
    host.openEditor(parent);
    // As brisolen-render does: idle calls for a while, enough for the first
    // paint and for the poll to deliver every value.
    pump(host, 300);
    HWND editor = GetWindow(parent, GW_CHILD);
    const std::string error = editor ? XGrab::saveGlSurface(reinterpret_cast<Platform::NativeWindow>(editor), out)
                                     : std::string("the plug-in opened no editor window");
    host.closeEditor();
    DestroyWindow(parent);
    host.suspend();
    if (!error.empty()) return fail(out + ": " + error);
    return 0;
}

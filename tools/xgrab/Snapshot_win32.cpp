// brisolen-snapshot: the Windows counterpart of brisolen-render --snapshot.
// Loads a plug-in DLL as a host does, opens its editor in a window of its
// own under Wine, lets it paint, and saves what the editor's GL window shows
// as PNG, read at the X level by brisolen-xgrab (BRISOLEN_XGRAB).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/xgrab/XGrabClient.h"
#include "vst/AEffect.h"

namespace {

const char* const kUsage = "usage: brisolen-snapshot PLUGIN.dll OUT.png [--program NAME]\n";

VstIntPtr callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

int fail(const std::string& text) {
    std::fprintf(stderr, "brisolen-snapshot: %s\n", text.c_str());
    return 1;
}

void pump(AEffect* effect, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 16, QS_ALLINPUT);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 5 && !std::strcmp(argv[3], "--program"))) return fail(kUsage);
    const std::string plugin = argv[1], out = argv[2];
    HMODULE library = LoadLibraryA(plugin.c_str());
    if (!library) return fail("cannot load " + plugin + " (error " + std::to_string(GetLastError()) + ")");
    using Entry = AEffect* (*)(audioMasterCallback);
    const auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, "VSTPluginMain")));
    AEffect* effect = entry ? entry(callback) : nullptr;
    if (!effect || effect->magic != kEffectMagic) return fail(plugin + " is no VST 2.4 plug-in");
    const auto dispatch = [effect](VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                                   float opt = 0.0f) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    };
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    dispatch(effSetBlockSize, 0, 512);
    if (argc == 5) {
        int found = -1;
        for (int i = 0; i < effect->numPrograms && found < 0; ++i) {
            char name[256] = {};
            if (dispatch(effGetProgramNameIndexed, i, -1, name) && !std::strcmp(name, argv[4])) found = i;
        }
        if (found < 0) return fail(std::string("no program \"") + argv[4] + "\" in " + plugin);
        dispatch(effSetProgram, 0, found);
    }
    dispatch(effMainsChanged, 0, 1);

    ERect* rect = nullptr;
    if (!(effect->flags & effFlagsHasEditor) || !dispatch(effEditGetRect, 0, 0, &rect) || !rect)
        return fail(plugin + " has no editor");
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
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
    dispatch(effEditOpen, 0, 0, parent);
    // As brisolen-render does: idle calls for a while, enough for the first
    // paint and for the poll to deliver every value.
    pump(effect, 300);
    HWND editor = GetWindow(parent, GW_CHILD);
    const std::string error = editor ? XGrab::saveGlSurface(reinterpret_cast<Platform::NativeWindow>(editor), out)
                                     : std::string("the plug-in opened no editor window");
    dispatch(effEditClose);
    DestroyWindow(parent);
    dispatch(effMainsChanged, 0, 0);
    dispatch(effClose);
    FreeLibrary(library);
    if (!error.empty()) return fail(out + ": " + error);
    return 0;
}

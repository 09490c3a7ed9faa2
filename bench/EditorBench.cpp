// What the Linux editor costs a host's user-interface thread: opening it,
// a host's parameter change while it is open, one redrawn frame, an idle
// call with nothing to do, and a right click until its menu is up. Drives
// the built plug-in through the test host in a window of its own; needs a
// display (Xvfb). BRISOLEN_PLUGIN names the shared object; --scale=150 or
// --scale=200 opens the editor at that size (default 100).
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "tools/host/TestHost.h"

namespace {

constexpr int kParentX = 100, kParentY = 100;
constexpr VstInt32 kEditorSizeRequest = 0x4E76537A;  // 'NvSz': the next opening's size, value in percent
int percent = 100;

// A designed length (at 100 %) at the size measured.
int sized(int designed) { return (designed * percent + 50) / 100; }

// The watcher looks at windows that may go at any moment.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

Display* display() {
    static Display* d = [] {
        XSetErrorHandler(ignoreErrors);
        return XOpenDisplay(nullptr);
    }();
    if (!d) std::abort();
    return d;
}

::Window makeParent() {
    Display* d = display();
    XSetWindowAttributes a{};
    a.override_redirect = True;
    const ::Window w = XCreateWindow(d, DefaultRootWindow(d), kParentX, kParentY, sized(560), sized(110), 0,
                                     CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &a);
    XMapRaised(d, w);
    XSync(d, False);
    return w;
}

std::unique_ptr<vsthost::TestHost> instance() {
    auto host = std::make_unique<vsthost::TestHost>();
    const char* path = std::getenv("BRISOLEN_PLUGIN");
    if (!path || !host->load(path)) std::abort();
    host->open();
    host->setSampleRate(44100.0f);
    host->setBlockSize(512);
    host->resume();
    if (!host->vendorSpecific(kEditorSizeRequest, percent)) std::abort();
    return host;
}

// An instance with its editor open and idled, as a host shows it.
struct OpenEditor {
    std::unique_ptr<vsthost::TestHost> host = instance();
    ::Window parent = makeParent();
    OpenEditor() {
        host->openEditor(reinterpret_cast<void*>(parent));
        idleFor(200);
    }
    ~OpenEditor() {
        host->closeEditor();
        XDestroyWindow(display(), parent);
        XSync(display(), False);
        host->idleEditor();
    }
    void idleFor(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            host->idleEditor();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

// Openings in a new parent each; with drawFirstFrame the host's next idle
// call, which draws the first frame, is timed too.
void timeOpenings(benchmark::State& state, bool drawFirstFrame) {
    auto host = instance();
    for (auto _ : state) {
        state.PauseTiming();
        const ::Window parent = makeParent();
        state.ResumeTiming();
        host->openEditor(reinterpret_cast<void*>(parent));
        if (drawFirstFrame) host->idleEditor();
        state.PauseTiming();
        host->closeEditor();
        XDestroyWindow(display(), parent);
        XSync(display(), False);
        host->idleEditor();
        state.ResumeTiming();
    }
}

void BM_OpenEditor(benchmark::State& state) { timeOpenings(state, false); }
// effEditOpen and the host's next idle call, which draws the first frame.
void BM_OpenEditorUntilTheFirstFrame(benchmark::State& state) { timeOpenings(state, true); }
BENCHMARK(BM_OpenEditorUntilTheFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

BENCHMARK(BM_OpenEditor)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime()->MeasureProcessCPUTime();

// A host automating from its own thread, which is the editor's.
void BM_SetParameterWithTheEditorOpen(benchmark::State& state) {
    OpenEditor editor;
    float value = 0.0f;
    for (auto _ : state) {
        value = value > 0.9f ? 0.0f : value + 0.01f;
        editor.host->setParameter(3, value);
    }
}
BENCHMARK(BM_SetParameterWithTheEditorOpen)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

// One idle call during a knob drag: the pointer moved a pixel since the
// last one; the call reads it, sets the value and redraws the panel.
void BM_DragFrame(benchmark::State& state) {
    OpenEditor editor;
    Display* d = display();
    const int x = kParentX + sized(120), y = kParentY + sized(45);
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XSync(d, False);
    editor.idleFor(50);
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        step = (step + 1) % 200;
        XTestFakeMotionEvent(d, DefaultScreen(d), x, y - step, CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(11));  // the editor's timer is due too
        state.ResumeTiming();
        editor.host->idleEditor();
    }
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    editor.idleFor(50);
}
BENCHMARK(BM_DragFrame)->Unit(benchmark::kMillisecond)->Iterations(100)->MeasureProcessCPUTime();

void BM_IdleWithNothingToDo(benchmark::State& state) {
    OpenEditor editor;
    for (auto _ : state) editor.host->idleEditor();
}
BENCHMARK(BM_IdleWithNothingToDo)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

bool menuIsUp(Display* d, ::Window under) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, under, &root, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes a{};
        if (XFetchName(d, children[i], &name) && name) {
            found = !std::strcmp(name, "Brisolen menu") && XGetWindowAttributes(d, children[i], &a) &&
                    a.map_state == IsViewable;
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

// From a right click on a knob until its menu is mapped (laid out in its
// font), the host idling all the while; a watcher closes it again.
void BM_RightClickUntilTheMenuIsUp(benchmark::State& state) {
    OpenEditor editor;
    Display* d = display();
    XTestFakeMotionEvent(d, DefaultScreen(d), kParentX + sized(120), kParentY + sized(45), CurrentTime);
    XSync(d, False);
    editor.idleFor(100);
    for (auto _ : state) {
        std::atomic<bool> up{false};
        std::atomic<double> seconds{0.0};
        const auto start = std::chrono::steady_clock::now();
        std::thread watcher([&] {
            Display* own = XOpenDisplay(nullptr);
            while (!menuIsUp(own, DefaultRootWindow(own))) std::this_thread::sleep_for(std::chrono::microseconds(200));
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            XTestFakeKeyEvent(own, XKeysymToKeycode(own, XStringToKeysym("Escape")), True, CurrentTime);
            XTestFakeKeyEvent(own, XKeysymToKeycode(own, XStringToKeysym("Escape")), False, CurrentTime);
            XSync(own, False);
            while (menuIsUp(own, DefaultRootWindow(own))) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            up = true;
            XCloseDisplay(own);
        });
        XTestFakeButtonEvent(d, 3, True, CurrentTime);
        XTestFakeButtonEvent(d, 3, False, CurrentTime);
        XSync(d, False);
        while (!up) {
            editor.host->idleEditor();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        watcher.join();
        state.SetIterationTime(seconds);
        editor.idleFor(600);  // no double click with the next one
    }
}
BENCHMARK(BM_RightClickUntilTheMenuIsUp)->Unit(benchmark::kMillisecond)->Iterations(8)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    // --scale=N is ours; the rest goes to the benchmark library.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--scale=", 8) == 0) {
            percent = std::atoi(argv[i] + 8);
            if (percent != 100 && percent != 150 && percent != 200) {
                std::fprintf(stderr, "brisolen_editor_bench: --scale takes 100, 150 or 200\n");
                return 2;
            }
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("editor size", std::to_string(percent) + " %");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

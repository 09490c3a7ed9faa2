// Opening the editor must not stall the host: decoding both pictures,
// building both fonts and uploading every texture, measured one by one and
// together. Needs a display (Xvfb) for the GL context.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/Font.h"
#include "render/GLDevice.h"
#include "render/Image.h"
#include "render/Texture.h"
#include "tests/ui/WindowTestSupport.h"

using namespace DXBlit;

namespace {

// Lets a plain function run as a scene, so that the timed work gets the Context that only a render
// call supplies. The argument is handed through untouched.
struct FunctionScene : Scene {
    void (*body)(Context&, void*);
    void* arg;
    FunctionScene(void (*b)(Context&, void*), void* a) : body(b), arg(a) {}
    void draw(Context& c) override { body(c, arg); }
};

// Created at the first call and then kept for the whole process, so the benchmarks share one
// window and one device.
Device& device() {
    static Device* d = createGLDevice(WindowTest::createParent(0, 0, 560, 110));
    return *d;
}

// A file that cannot be opened gives an empty vector, which the decoding benchmarks test for
// before they start.
std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The first call reads both files, whichever name it asks for; later calls only return the
// buffers. Any name other than "Texture" selects the atlas.
std::vector<unsigned char>& picture(const char* name) {
    static std::vector<unsigned char> panel = readFile(BRISOLEN_RESOURCE_DIR "/Texture.png");
    static std::vector<unsigned char> atlas = readFile(BRISOLEN_RESOURCE_DIR "/commonTextures.png");
    return std::string(name) == "Texture" ? panel : atlas;
}

// Fonts are deleted as soon as they are built, so each pass builds them anew and the time includes
// their destruction.
void makeFonts(Context& c, void*) {
    delete createFont(c, "Vera", 8, 96);
    delete createFont(c, "Vera", 10, 96);
}

void BM_CreateBothFonts(benchmark::State& state) {
    FunctionScene scene(makeFonts, nullptr);
    for (auto _ : state) device().render(scene);
}
BENCHMARK(BM_CreateBothFonts)->Unit(benchmark::kMillisecond);

void BM_UploadPictureTextures(benchmark::State& state) {
    // Filled in memory, outside the loop, so neither file reading nor decoding counts towards the
    // upload time.
    std::vector<std::uint32_t> panel(560 * 110, 0xFF203040), atlas(600 * 480, 0x80402010);
    for (auto _ : state) {
        StaticTexture* a = device().createTexture(560, 110);
        a->update(panel.data(), 560, 0, 0, 560, 110);
        StaticTexture* b = device().createTexture(600, 480);
        b->update(atlas.data(), 600, 0, 0, 600, 480);
        a->release();
        b->release();
    }
}
BENCHMARK(BM_UploadPictureTextures)->Unit(benchmark::kMillisecond);

void BM_DecodeBothPictures(benchmark::State& state) {
    // Besides catching missing pictures, this check loads both files before the loop, which keeps
    // disk access out of the timing.
    if (picture("Texture").empty() || picture("commonTextures").empty()) {
        state.SkipWithError("pictures not in resources/");
        return;
    }
    for (auto _ : state) {
        Zarvex::Image panel(picture("Texture").data(), static_cast<unsigned>(picture("Texture").size()));
        Zarvex::Image atlas(picture("commonTextures").data(), static_cast<unsigned>(picture("commonTextures").size()));
        // Nothing else uses the pixels, so without these two calls the compiler could drop work
        // whose result is unused.
        benchmark::DoNotOptimize(panel.pixels);
        benchmark::DoNotOptimize(atlas.pixels);
    }
}
BENCHMARK(BM_DecodeBothPictures)->Unit(benchmark::kMillisecond);

// What the editor does at its first draw: the sum the 20 ms goal is about.
void openEditor(Context& c, void*) {
    // Decoding, upload and fonts run inside one draw call, so one pass of the benchmark gives
    // their sum, with the images' destruction included.
    Zarvex::Image panel(picture("Texture").data(), static_cast<unsigned>(picture("Texture").size()));
    Zarvex::Image atlas(picture("commonTextures").data(), static_cast<unsigned>(picture("commonTextures").size()));
    StaticTexture* a = createTexture(*c.getDevice(), panel);
    StaticTexture* b = createTexture(*c.getDevice(), atlas);
    makeFonts(c, nullptr);
    // Both textures are released within the pass that created them, so the next one starts from
    // the encoded pictures again.
    a->release();
    b->release();
}

void BM_OpenEditorTogether(benchmark::State& state) {
    if (picture("Texture").empty() || picture("commonTextures").empty()) {
        state.SkipWithError("pictures not in resources/");
        return;
    }
    FunctionScene scene(openEditor, nullptr);
    for (auto _ : state) device().render(scene);
}
BENCHMARK(BM_OpenEditorTogether)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

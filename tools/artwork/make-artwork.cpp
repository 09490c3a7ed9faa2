// Draws the editor's two pictures at each editor size: make-artwork
// OUTPUT-FOLDER writes Texture.png and commonTextures.png (100 %) and the same
// names with _150 and _200 into the folder.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "Drawing.h"

#ifndef BRISOLEN_VERA_DIR
#define BRISOLEN_VERA_DIR "/usr/share/fonts/truetype/ttf-bitstream-vera"
#endif

namespace {

// pixman picks its compositing code by the processor's features when it is
// loaded, and the vector versions need not round like the plain ones. The
// pictures must be the same bytes on every machine, so the program runs
// itself again with only pixman's portable code enabled.
constexpr const char* kPortablePixman = "mmx sse2 ssse3 vmx arm-simd arm-neon arm-iwmmxt mips-dspr2 loongson-mmi";

bool ensurePortablePixman(char** argv) {
    const char* current = std::getenv("PIXMAN_DISABLE");
    if (current && std::strcmp(current, kPortablePixman) == 0) return true;
    if (setenv("PIXMAN_DISABLE", kPortablePixman, 1) != 0) return false;
    // pixman announces each disabled part on standard output while loading;
    // the program prints nothing there itself, so the notes go nowhere.
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
        std::fflush(stdout);
        dup2(quiet, STDOUT_FILENO);
        close(quiet);
    }
    execv("/proc/self/exe", argv);
    return false;  // only reached when the program cannot start again
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-artwork OUTPUT-FOLDER\n");
        return 2;
    }
    if (!ensurePortablePixman(argv)) {
        std::fprintf(stderr, "make-artwork: cannot restart with portable pixman code\n");
        return 1;
    }
    const std::string folder = argv[1];
    try {
        Artwork::Fonts fonts(BRISOLEN_VERA_DIR);
        // One pair per editor size; the larger ones carry the percentage in
        // their names, as the resources do.
        const struct {
            const char* suffix;
            double scale;
        } sizes[] = {{"", 1.0}, {"_150", 1.5}, {"_200", 2.0}};
        for (const auto& size : sizes) {
            const struct {
                std::string file;
                Artwork::Picture picture;
            } outputs[] = {
                {folder + "/Texture" + size.suffix + ".png", Artwork::makePanel(fonts, size.scale)},
                {folder + "/commonTextures" + size.suffix + ".png", Artwork::makeAtlas(fonts, size.scale)},
            };
            for (const auto& o : outputs) {
                if (!Artwork::writeFile(o.file, Artwork::encodePng(o.picture))) {
                    std::fprintf(stderr, "make-artwork: cannot write %s\n", o.file.c_str());
                    return 1;
                }
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-artwork: %s\n", e.what());
        return 1;
    }
    return 0;
}

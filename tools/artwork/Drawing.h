// Shared pieces of the artwork: the fonts, a seeded random source, the knob,
// the scale ring and the maker's logo, and the hand-over from cairo surfaces
// to pictures.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

#include "PngWriter.h"

namespace Artwork {

// Vera and Vera Bold from files given by path, so the lettering does not
// depend on which fonts a machine happens to have installed.
class Fonts {
public:
    explicit Fonts(const std::string& directory);  // throws std::runtime_error
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    cairo_font_face_t* regular() const { return faces[0]; }
    cairo_font_face_t* bold() const { return faces[1]; }

private:
    void release();
    void* library = nullptr;  // FT_Library
    cairo_font_face_t* faces[2] = {};
};

// splitmix64: the same numbers on every machine and every run.
class Random {
public:
    explicit Random(std::uint64_t seed) : state(seed) {}
    std::uint64_t next();
    double uniform();  // [0, 1)

private:
    std::uint64_t state;
};

constexpr double kPi = 3.14159265358979323846;

// The knob turns over 270 degrees, centred on the top.
constexpr double kSweepDegrees = 270.0;

// Angle in cairo's convention (radians, clockwise from +x) for a value 0..1.
double knobAngle(double value);

// The text look shared by every label: grey-scale anti-aliasing, light
// vertical hinting, unhinted advances.
void setFont(cairo_t* cr, cairo_font_face_t* face, double pixelSize);

// Advance of text drawn with extra space after every character.
double trackedWidth(cairo_t* cr, const char* text, double tracking);
// Draws at the current point and returns the advance.
double showTracked(cairo_t* cr, const char* text, double tracking);

// One film-strip frame: the cap with its pointer and the value arc, drawn
// for a cell of 40 * scale pixels centred on (cx, cy).
void drawKnob(cairo_t* cr, double cx, double cy, double scale, double value);

// The dotted scale behind a knob, for a ring cell of 80 * scale pixels
// centred on (cx, cy).
void drawScaleRing(cairo_t* cr, double cx, double cy, double scale);

// The maker's mark and wordmark, about 20 pixels high, its left edge at x
// and the wordmark's baseline at baseline. Returns the width.
double logoWidth(cairo_t* cr, const Fonts& fonts);
void drawLogo(cairo_t* cr, const Fonts& fonts, double x, double baseline);

// Copies an ARGB32 or RGB24 image surface into RGBA bytes. Colour stays
// premultiplied, as cairo keeps it; opaque pictures get alpha 255.
Picture toPicture(cairo_surface_t* surface, bool opaque);

// The two committed pictures at an editor scale (1, 1.5 or 2).
Picture makePanel(const Fonts& fonts, double scale);  // "Texture", 560 x 110 at 1
Picture makeAtlas(const Fonts& fonts, double scale);  // "commonTextures", 600 x 480 at 1

}  // namespace Artwork

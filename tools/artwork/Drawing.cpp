/*
 * Draws the knob, the scale ring and the logo with cairo, and converts a finished surface to RGBA
 * bytes. knobAngle turns a 0..1 value into a cairo angle for the value arc, the pointer and the
 * ring's dots alike, which is what keeps them aligned. Knob and ring are drawn around the origin
 * in unscaled units, and the caller's cairo state is restored afterwards. Fonts owns the FreeType
 * library and the two faces used by the logo. toPicture comes last, once drawing on the surface is
 * done.
 */
#include "Drawing.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace Artwork {
namespace {

struct Rgb {
    double r, g, b;
};

// Bits above the low 24 are ignored. 0xFF8000 gives 1.0, 128/255 (about 0.502) and 0.
Rgb rgb(std::uint32_t hex) {
    return {((hex >> 16) & 255) / 255.0, ((hex >> 8) & 255) / 255.0, (hex & 255) / 255.0};
}

// The value arc's colour at position t (0..1) along the sweep.
Rgb arcColour(double t) {
    struct Stop {
        double at;
        std::uint32_t hex;
    };
    static const Stop stops[] = {
        {0.00, 0x3FC24C},  // green
        {0.40, 0xD9D62E},  // yellow
        {0.70, 0xF0921E},  // orange
        {1.00, 0xE4342A},  // red
    };
    // Takes the first stop at or beyond t and blends from the one before it. For t = 0.55 that is
    // the stop at 0.70, so u = 0.15 / 0.30 = 0.5, halfway from yellow to orange. The last segment
    // accepts any larger t, and beyond 1 it extrapolates.
    for (std::size_t i = 1; i < sizeof stops / sizeof stops[0]; ++i) {
        if (t <= stops[i].at || i + 1 == sizeof stops / sizeof stops[0]) {
            const double u = (t - stops[i - 1].at) / (stops[i].at - stops[i - 1].at);
            const Rgb a = rgb(stops[i - 1].hex), b = rgb(stops[i].hex);
            return {a.r + (b.r - a.r) * u, a.g + (b.g - a.g) * u, a.b + (b.b - a.b) * u};
        }
    }
    return rgb(stops[0].hex);
}

void setRgba(cairo_t* cr, std::uint32_t hex, double alpha) {
    const Rgb c = rgb(hex);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// Starting a new sub-path keeps cairo from drawing a line from the current point to the start of
// the arc.
void circle(cairo_t* cr, double x, double y, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * kPi);
}

// A vertical linear gradient between two colours.
cairo_pattern_t* verticalGradient(double y0, double y1, std::uint32_t top, double topAlpha, std::uint32_t bottom,
                                  double bottomAlpha) {
    // Both x coordinates are 0, so the colour depends on y alone. The caller owns the result and
    // normally hands it to fillWith or strokeWith.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    const Rgb a = rgb(top), b = rgb(bottom);
    cairo_pattern_add_color_stop_rgba(p, 0, a.r, a.g, a.b, topAlpha);
    cairo_pattern_add_color_stop_rgba(p, 1, b.r, b.g, b.b, bottomAlpha);
    return p;
}

// Takes over the pattern and destroys it, so the caller must not use it again. Filling also clears
// the path, so a second layer has to build its shape anew.
void fillWith(cairo_t* cr, cairo_pattern_t* p) {
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void strokeWith(cairo_t* cr, cairo_pattern_t* p) {
    cairo_set_source(cr, p);
    cairo_stroke(cr);
    cairo_pattern_destroy(p);
}

}  // namespace

Fonts::Fonts(const std::string& directory) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) throw std::runtime_error("FreeType did not start");
    // Stored before any face is loaded, so that release() can free the library if a font is
    // missing.
    library = lib;
    const char* files[2] = {"/Vera.ttf", "/VeraBd.ttf"};
    for (int i = 0; i < 2; ++i) {
        const std::string path = directory + files[i];
        FT_Face face = nullptr;
        if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) {
            // A constructor that throws never gets its destructor run, so the cleanup has to
            // happen here.
            release();
            throw std::runtime_error("cannot read the font " + path);
        }
        // The cairo face does not own the FreeType face, which must therefore live until release()
        // closes the library.
        faces[i] = cairo_ft_font_face_create_for_ft_face(face, 0);
    }
}

Fonts::~Fonts() { release(); }

// Contexts and surfaces that use these fonts must be gone before this runs, because the reset
// below expects no live cairo objects. Each pointer is nulled once freed, so a repeated call frees
// nothing twice.
void Fonts::release() {
    for (cairo_font_face_t*& f : faces) {
        if (f) cairo_font_face_destroy(f);
        f = nullptr;
    }
    // cairo's font caches still point at the FreeType faces: empty them
    // before FreeType frees the faces with the library.
    cairo_debug_reset_static_data();
    if (library) FT_Done_FreeType(static_cast<FT_Library>(library));
    library = nullptr;
}

// SplitMix64: the state advances by a fixed odd step, wrapping at 64 bits, and the output is a
// scrambled copy of it. The same starting state gives the same sequence.
std::uint64_t Random::next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, and multiplies by 2^-53. The result is
// at least 0 and below 1.
double Random::uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }

// cairo measures angles from the positive x axis, clockwise on screen, hence the quarter turn
// back. A value of 0.5 gives fromTop = 0 and so -pi/2, straight up; 0 and 1 lie half the sweep to
// either side. Values are not clamped.
double knobAngle(double value) {
    const double fromTop = (-kSweepDegrees / 2 + kSweepDegrees * value) * kPi / 180.0;
    return fromTop - kPi / 2;
}

void setFont(cairo_t* cr, cairo_font_face_t* face, double pixelSize) {
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, pixelSize);
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
    // Unrounded advances keep text widths proportional at each scale.
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, o);
    cairo_font_options_destroy(o);
}

// Measures byte by byte, so the text must be ASCII. Tracking goes between characters only: "AB"
// yields A's advance + tracking + B's advance, and an empty string yields 0.
double trackedWidth(cairo_t* cr, const char* text, double tracking) {
    double w = 0;
    for (const char* p = text; *p; ++p) {
        const char one[2] = {*p, 0};
        cairo_text_extents_t e;
        cairo_text_extents(cr, one, &e);
        w += e.x_advance + (p[1] ? tracking : 0);
    }
    return w;
}

// Starts at the current point, which the caller must have set. It follows the same sum as
// trackedWidth, so the two agree for the same font, and it leaves the current point at the end of
// the text.
double showTracked(cairo_t* cr, const char* text, double tracking) {
    double x0, y0;
    cairo_get_current_point(cr, &x0, &y0);
    double x = x0;
    for (const char* p = text; *p; ++p) {
        const char one[2] = {*p, 0};
        cairo_text_extents_t e;
        cairo_text_extents(cr, one, &e);
        cairo_move_to(cr, x, y0);
        cairo_show_text(cr, one);
        x += e.x_advance + (p[1] ? tracking : 0);
    }
    cairo_move_to(cr, x, y0);
    return x - x0;
}

// Layers are painted from back to front, so their order matters. At scale 1 the widest part is the
// glow, reaching 17.2 + 4.6 / 2 = 19.5 from the centre, just inside a 40 x 40 cell.
void drawKnob(cairo_t* cr, double cx, double cy, double scale, double value) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, scale, scale);
    const double start = knobAngle(0), end = knobAngle(value);
    const double arcRadius = 17.2, capRadius = 13.2, faceRadius = 10.2;

    // The arc's groove over the whole sweep.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_width(cr, 3.2);
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, arcRadius, start, knobAngle(1));
    setRgba(cr, 0x000000, 0.55);
    cairo_stroke(cr);

    // The value arc: short opaque pieces, each coloured by its place in the
    // sweep, so the colour runs from green to red as the arc grows. A soft
    // wider copy under it gives it a little glow.
    if (value > 0) {
        // Each piece spans at most 1/96 of the sweep: 0.5 gives 48 pieces, and the smallest
        // positive value still gives one.
        const int pieces = int(std::ceil(value * 96));
        for (int pass = 0; pass < 2; ++pass) {
            // The pieces are drawn opaque into a group that is then painted once with its alpha.
            // Translucent strokes drawn directly would show a darker band at each overlap.
            cairo_push_group(cr);
            cairo_set_line_width(cr, pass == 0 ? 4.6 : 2.2);
            for (int i = 0; i < pieces; ++i) {
                const double t0 = value * i / pieces, t1 = value * (i + 1) / pieces;
                const Rgb c = arcColour((t0 + t1) / 2);
                cairo_new_path(cr);
                // Overlap the next piece slightly so no seam shows.
                cairo_arc(cr, 0, 0, arcRadius, knobAngle(t0), i + 1 < pieces ? knobAngle(t1) + 0.01 : knobAngle(t1));
                cairo_set_source_rgb(cr, c.r, c.g, c.b);
                cairo_stroke(cr);
            }
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, pass == 0 ? 0.28 : 1.0);
        }
    }

    // Shadow under the cap, the light coming from above.
    cairo_pattern_t* shadow = cairo_pattern_create_radial(0, 1.4, capRadius - 1.5, 0, 1.4, capRadius + 2.2);
    cairo_pattern_add_color_stop_rgba(shadow, 0, 0, 0, 0, 0.75);
    cairo_pattern_add_color_stop_rgba(shadow, 1, 0, 0, 0, 0);
    cairo_new_path(cr);
    // Same centre and radius as the gradient's outer circle, where alpha reaches 0, so the shadow
    // has no hard edge.
    circle(cr, 0, 1.4, capRadius + 2.2);
    fillWith(cr, shadow);

    // The skirt: a metal cone lit from the top.
    cairo_new_path(cr);
    circle(cr, 0, 0, capRadius);
    fillWith(cr, verticalGradient(-capRadius, capRadius, 0x6A6E73, 1, 0x1E2023, 1));

    // Knurling on the skirt turns with the knob.
    cairo_save(cr);
    cairo_new_path(cr);
    circle(cr, 0, 0, capRadius);
    // The ridges run 0.5 past the skirt, and the clip trims them to its rim.
    cairo_clip(cr);
    cairo_set_line_width(cr, 0.7);
    for (int i = 0; i < 36; ++i) {
        // Counting from the pointer's angle, in steps of 10 degrees, makes the ridges turn with
        // the value.
        const double a = end + i * 2 * kPi / 36;
        cairo_new_path(cr);
        cairo_move_to(cr, std::cos(a) * (faceRadius + 0.6), std::sin(a) * (faceRadius + 0.6));
        cairo_line_to(cr, std::cos(a) * (capRadius + 0.5), std::sin(a) * (capRadius + 0.5));
        // Ridges catch more light on the upper half.
        const double lit = 0.5 - 0.5 * std::sin(a);
        // At the top sin(a) is -1, so lit is 1 and the line's alpha 0.22; at the bottom lit is 0
        // and the alpha 0.34.
        cairo_set_source_rgba(cr, 0, 0, 0, 0.22 + 0.12 * (1 - lit));
        cairo_stroke(cr);
    }
    cairo_restore(cr);

    // Rim highlight of the skirt.
    cairo_set_line_width(cr, 0.8);
    cairo_new_path(cr);
    circle(cr, 0, 0, capRadius - 0.4);
    // The highlight fades out at 0.3 of the radius below the centre, and the rim beneath stays
    // unlit.
    strokeWith(cr, verticalGradient(-capRadius, capRadius * 0.3, 0xFFFFFF, 0.35, 0xFFFFFF, 0));

    // The top face, slightly dished: darker at the top than at the bottom.
    cairo_new_path(cr);
    circle(cr, 0, 0, faceRadius);
    fillWith(cr, verticalGradient(-faceRadius, faceRadius, 0x2A2C30, 1, 0x44474C, 1));
    cairo_new_path(cr);
    circle(cr, 0, 0, faceRadius);
    cairo_pattern_t* sheen = cairo_pattern_create_radial(-3, -4, 0, -3, -4, faceRadius * 1.4);
    cairo_pattern_add_color_stop_rgba(sheen, 0, 1, 1, 1, 0.10);
    cairo_pattern_add_color_stop_rgba(sheen, 1, 1, 1, 1, 0);
    fillWith(cr, sheen);
    cairo_set_line_width(cr, 0.9);
    cairo_new_path(cr);
    circle(cr, 0, 0, faceRadius);
    strokeWith(cr, verticalGradient(-faceRadius, faceRadius, 0x000000, 0.55, 0xFFFFFF, 0.22));

    // The pointer: a bright line from near the centre over the skirt's edge,
    // with a dark groove beside it for contrast.
    const double ca = std::cos(end), sa = std::sin(end);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_new_path(cr);
    // The groove is shifted by 0.4 and 0.7 and is wider than the pointer, so a dark edge remains
    // visible once the bright line covers it.
    cairo_move_to(cr, ca * 4.0 + 0.4, sa * 4.0 + 0.7);
    cairo_line_to(cr, ca * (capRadius - 1.2) + 0.4, sa * (capRadius - 1.2) + 0.7);
    cairo_set_line_width(cr, 2.8);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_stroke(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, ca * 4.0, sa * 4.0);
    cairo_line_to(cr, ca * (capRadius - 1.2), sa * (capRadius - 1.2));
    cairo_set_line_width(cr, 1.9);
    setRgba(cr, 0xF4F4F2, 1);
    cairo_stroke(cr);

    cairo_restore(cr);
}

void drawScaleRing(cairo_t* cr, double cx, double cy, double scale) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, scale, scale);
    const int dots = 21;
    const double radius = 29.0;
    for (int i = 0; i < dots; ++i) {
        // 21 dots leave 20 equal steps, so dot 10 stands at value 0.5, straight up, where a knob
        // at that value points.
        const double a = knobAngle(double(i) / (dots - 1));
        const bool major = i % 5 == 0;
        // The two end dots are a little smaller: the captions come close.
        const bool end = i == 0 || i == dots - 1;
        cairo_new_path(cr);
        // Both end dots, 0 and 20, also count as major: they take the smaller 1.2 radius but keep
        // the stronger alpha.
        circle(cr, std::cos(a) * radius, std::sin(a) * radius, end ? 1.2 : major ? 1.45 : 0.95);
        setRgba(cr, 0xD8DCE0, major ? 0.85 : 0.5);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

namespace {

// Shared by logoWidth and drawLogo, so that the measured width matches what is drawn.
constexpr double kMarkSize = 15.0;
constexpr double kLogoTextSize = 11.5;
constexpr double kLogoGap = 5.0;

}  // namespace

// Does not save the context: the regular font remains selected on return.
double logoWidth(cairo_t* cr, const Fonts& fonts) {
    cairo_text_extents_t a, b;
    setFont(cr, fonts.bold(), kLogoTextSize);
    cairo_text_extents(cr, "Norve", &a);
    setFont(cr, fonts.regular(), kLogoTextSize);
    cairo_text_extents(cr, "kraft", &b);
    return kMarkSize + kLogoGap + a.x_advance + b.x_advance;
}

void drawLogo(cairo_t* cr, const Fonts& fonts, double x, double baseline) {
    cairo_save(cr);
    // The mark: a rounded tile in the accent green with an N cut into it.
    const double s = kMarkSize, top = baseline - 11.5, r = 3.2;
    cairo_new_path(cr);
    // cairo joins each arc to the previous one with a straight line, which forms three sides of
    // the tile; closing the path adds the top.
    cairo_arc(cr, x + s - r, top + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + s - r, top + s - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, top + s - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, top + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
    fillWith(cr, verticalGradient(top, top + s, 0xD4EE7E, 1, 0x8DB23A, 1));
    cairo_new_path(cr);
    cairo_move_to(cr, x + 4.2, top + s - 3.5);
    cairo_line_to(cr, x + 4.2, top + 3.5);
    cairo_line_to(cr, x + s - 4.2, top + s - 3.5);
    cairo_line_to(cr, x + s - 4.2, top + 3.5);
    cairo_set_line_width(cr, 2.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    setRgba(cr, 0x1A1C1E, 1);
    cairo_stroke(cr);

    // The wordmark, the first half heavier.
    cairo_move_to(cr, x + s + kLogoGap, baseline);
    setFont(cr, fonts.bold(), kLogoTextSize);
    setRgba(cr, 0xE6E8EA, 1);
    cairo_show_text(cr, "Norve");
    // Showing text moves the current point to its end, so the second half follows on without a
    // move.
    setFont(cr, fonts.regular(), kLogoTextSize);
    setRgba(cr, 0xAEB2B6, 1);
    cairo_show_text(cr, "kraft");
    cairo_restore(cr);
}

Picture toPicture(cairo_surface_t* surface, bool opaque) {
    // Pending drawing must reach the pixel memory before it is read directly.
    cairo_surface_flush(surface);
    Picture p;
    p.width = unsigned(cairo_image_surface_get_width(surface));
    p.height = unsigned(cairo_image_surface_get_height(surface));
    // Rows may be padded, so the source is addressed by stride while the output is packed tightly.
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    p.rgba.resize(std::size_t(p.width) * p.height * 4);
    std::uint8_t* out = p.rgba.data();
    for (unsigned y = 0; y < p.height; ++y) {
        for (unsigned x = 0; x < p.width; ++x) {
            std::uint32_t w;
            // Reading a whole word lets the shifts work for either byte order. 0x80402010 is
            // written as 40 20 10 80, or with 255 last if opaque. The colour bytes stay
            // premultiplied in both cases.
            std::memcpy(&w, data + std::size_t(y) * stride + x * 4, 4);  // native-endian 0xAARRGGBB
            *out++ = std::uint8_t(w >> 16);
            *out++ = std::uint8_t(w >> 8);
            *out++ = std::uint8_t(w);
            *out++ = opaque ? 255 : std::uint8_t(w >> 24);
        }
    }
    return p;
}

}  // namespace Artwork

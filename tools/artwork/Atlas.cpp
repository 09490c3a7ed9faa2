// "commonTextures": the atlas of knob frames and small graphics. Transparent
// wherever nothing is drawn; colour premultiplied by alpha.
#include "Drawing.h"

namespace Artwork {
namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 480;
constexpr int kFrames = 96;

// Status lamps, off and on, 14 x 14 each.
void lamp(cairo_t* cr, double cx, double cy, bool on) {
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, 5.5, 0, 2 * kPi);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_fill(cr);
    if (on) {
        cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, 0, cx, cy, 7);
        cairo_pattern_add_color_stop_rgba(glow, 0, 0xBD / 255.0, 0xDF / 255.0, 0x60 / 255.0, 0.6);
        cairo_pattern_add_color_stop_rgba(glow, 1, 0xBD / 255.0, 0xDF / 255.0, 0x60 / 255.0, 0);
        cairo_new_path(cr);
        cairo_arc(cr, cx, cy, 7, 0, 2 * kPi);
        cairo_set_source(cr, glow);
        cairo_fill(cr);
        cairo_pattern_destroy(glow);
    }
    cairo_pattern_t* body = cairo_pattern_create_radial(cx - 1.2, cy - 1.5, 0.3, cx, cy, 4.5);
    if (on) {
        cairo_pattern_add_color_stop_rgb(body, 0, 0.97, 1.0, 0.85);
        cairo_pattern_add_color_stop_rgb(body, 1, 0x8D / 255.0, 0xB2 / 255.0, 0x3A / 255.0);
    } else {
        cairo_pattern_add_color_stop_rgb(body, 0, 0.42, 0.45, 0.38);
        cairo_pattern_add_color_stop_rgb(body, 1, 0.16, 0.18, 0.15);
    }
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, 4.5, 0, 2 * kPi);
    cairo_set_source(cr, body);
    cairo_fill(cr);
    cairo_pattern_destroy(body);
}

}  // namespace

Picture makeAtlas(const Fonts& fonts, double scale) {
    // Every region at scale times its designed place and size: 150 % and
    // 200 % keep all of them on whole pixels.
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth * scale), int(kHeight * scale));
    cairo_t* cr = cairo_create(surface);

    // The film strip: frame n in a 40 x 40 cell, eight to a row.
    const double cell = 40 * scale;
    for (int n = 0; n < kFrames; ++n) {
        const double x = (n % 8) * cell, y = (n / 8) * cell;
        cairo_save(cr);
        cairo_rectangle(cr, x, y, cell, cell);
        cairo_clip(cr);
        drawKnob(cr, x + cell / 2, y + cell / 2, scale, n / double(kFrames - 1));
        cairo_restore(cr);
    }

    // The scale ring behind every knob, 80 x 80.
    drawScaleRing(cr, 360 * scale, 40 * scale, scale);

    // The rest in designed pixels.
    cairo_scale(cr, scale, scale);

    // Small parts for other panels: lamps, a small scale ring and a small
    // film strip of 24 x 24 cells.
    lamp(cr, 411, 11, false);
    lamp(cr, 427, 11, true);
    drawScaleRing(cr, 564, 28, 0.6);
    for (int n = 0; n < kFrames; ++n) {
        const double x = 404 + (n % 8) * 24, y = 96 + (n / 8) * 24;
        cairo_save(cr);
        cairo_rectangle(cr, x, y, 24, 24);
        cairo_clip(cr);
        drawKnob(cr, x + 12, y + 12, 0.6, n / double(kFrames - 1));
        cairo_restore(cr);
    }

    // The maker's logo in its 90 x 30 cell.
    const double w = logoWidth(cr, fonts);
    drawLogo(cr, fonts, 422 + (90 - w) / 2, 69);

    cairo_destroy(cr);
    Picture p = toPicture(surface, false);
    cairo_surface_destroy(surface);
    return p;
}

}  // namespace Artwork

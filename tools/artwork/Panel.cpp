// "Texture": the panel behind the controls. Dark brushed metal with wells
// for the knobs, engraved lines between the groups of controls, the
// product's name at the lower left and the maker's logo at the lower right.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Drawing.h"

namespace Artwork {
namespace {

// Designed at 100 %, in the editor's pixels; a larger size draws the same
// shapes scaled, with lines kept on whole pixels.
constexpr int kWidth = 560;
constexpr int kHeight = 110;
constexpr int kKnobX[7] = {8, 80, 152, 240, 312, 384, 472};
constexpr int kKnobY = 5;
constexpr double kKnobCentre = 36;  // the knob picture's centre below the knob's top

// Where the editor puts a designed length at this scale: rounded half up.
double placed(double designed, double scale) { return std::floor(designed * scale + 0.5); }

// A line's thickness in pixels at this scale: whole pixels, at least one.
int lineWidth(double scale) { return std::max(1, int(scale)); }

// The metal: a vertical gradient with horizontal brushing, written straight
// into the surface's pixels.
void paintMetal(cairo_surface_t* surface, double scale) {
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    Random random(0x4E6F7276656B7261ull);

    // Brushing: white noise smeared along each row, plus a faint per-row
    // offset so that some strokes run the full width.
    const int reach = int(placed(24, scale));
    std::vector<double> row(width + 2 * reach), streak(width);
    for (int y = 0; y < height; ++y) {
        for (double& v : row) v = random.uniform() - 0.5;
        double sum = 0;
        for (int i = 0; i < 2 * reach; ++i) sum += row[i];
        for (int x = 0; x < width; ++x) {
            sum += row[x + 2 * reach];
            streak[x] = sum / (2 * reach + 1);
            sum -= row[x];
        }
        const double rowTone = (random.uniform() - 0.5) * 1.6;
        const double t = double(y) / (height - 1);
        // Cool charcoal, lighter at the top.
        const double base[3] = {47 - 18 * t, 49 - 19 * t, 53 - 20 * t};
        for (int x = 0; x < width; ++x) {
            const double grain = (random.uniform() - 0.5) * 2.2;
            const double d = streak[x] * 40 + rowTone + grain;
            std::uint32_t word = 0;
            for (int c = 0; c < 3; ++c) {
                const double v = std::clamp(std::floor(base[c] + d + 0.5), 0.0, 255.0);
                word = (word << 8) | std::uint32_t(v);
            }
            *reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride + x * 4) = word;
        }
    }
    cairo_surface_mark_dirty(surface);
}

// A shallow round recess that each knob sits in.
void knobWell(cairo_t* cr, double cx, double cy) {
    const double r = 22.5;
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_pattern_t* floor = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(floor, 0, 0, 0, 0, 0.30);
    cairo_pattern_add_color_stop_rgba(floor, 0.8, 0, 0, 0, 0.24);
    cairo_pattern_add_color_stop_rgba(floor, 1, 0, 0, 0, 0.10);
    cairo_set_source(cr, floor);
    cairo_fill(cr);
    cairo_pattern_destroy(floor);

    // The lip: shadowed at the top, catching light at the bottom.
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r - 0.5, 0, 2 * kPi);
    cairo_pattern_t* lip = cairo_pattern_create_linear(0, cy - r, 0, cy + r);
    cairo_pattern_add_color_stop_rgba(lip, 0, 0, 0, 0, 0.55);
    cairo_pattern_add_color_stop_rgba(lip, 0.5, 0, 0, 0, 0.15);
    cairo_pattern_add_color_stop_rgba(lip, 1, 1, 1, 1, 0.16);
    cairo_set_source(cr, lip);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_pattern_destroy(lip);
}

// An engraved line: a dark cut with a lit edge below or to the right, each
// a whole number of pixels wide, drawn in pixels from designed positions.
void engrave(cairo_t* cr, double scale, double x0, double y0, double x1, double y1) {
    const bool vertical = x0 == x1;
    const double w = lineWidth(scale), half = w / 2;
    x0 = std::floor(x0 * scale), y0 = std::floor(y0 * scale), x1 = std::floor(x1 * scale), y1 = std::floor(y1 * scale);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_line_width(cr, w);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_new_path(cr);
    cairo_move_to(cr, x0 + half, y0 + half);
    cairo_line_to(cr, x1 + half, y1 + half);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.42);
    cairo_stroke(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, x0 + (vertical ? w + half : half), y0 + (vertical ? half : w + half));
    cairo_line_to(cr, x1 + (vertical ? w + half : half), y1 + (vertical ? half : w + half));
    cairo_set_source_rgba(cr, 1, 1, 1, 0.07);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Fades an engraved line out towards its ends.
void engraveFaded(cairo_t* cr, double scale, double x0, double y0, double x1, double y1) {
    cairo_push_group(cr);
    engrave(cr, scale, x0, y0, x1, y1);
    cairo_pop_group_to_source(cr);
    cairo_pattern_t* fade = cairo_pattern_create_linear(x0, y0, x1, y1);
    cairo_pattern_add_color_stop_rgba(fade, 0, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(fade, 0.2, 0, 0, 0, 1);
    cairo_pattern_add_color_stop_rgba(fade, 0.8, 0, 0, 0, 1);
    cairo_pattern_add_color_stop_rgba(fade, 1, 0, 0, 0, 0);
    cairo_mask(cr, fade);
    cairo_pattern_destroy(fade);
}

// Light on the top and left edges, shade on the bottom and right, and a
// faint darkening towards the sides. The edges are whole pixels wide.
void bevel(cairo_t* cr, double scale) {
    cairo_pattern_t* sides = cairo_pattern_create_linear(0, 0, kWidth, 0);
    cairo_pattern_add_color_stop_rgba(sides, 0, 0, 0, 0, 0.18);
    cairo_pattern_add_color_stop_rgba(sides, 0.06, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(sides, 0.94, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(sides, 1, 0, 0, 0, 0.22);
    cairo_rectangle(cr, 0, 0, kWidth, kHeight);
    cairo_set_source(cr, sides);
    cairo_fill(cr);
    cairo_pattern_destroy(sides);

    struct Edge {
        double x, y, w, h, r, g, b, a;
    };
    const double W = placed(kWidth, scale), H = placed(kHeight, scale), l = lineWidth(scale);
    const Edge edges[] = {
        {0, 0, W, l, 1, 1, 1, 0.16},           {0, l, W, l, 1, 1, 1, 0.05},
        {0, l, l, H - 2 * l, 1, 1, 1, 0.08},   {0, H - l, W, l, 0, 0, 0, 0.6},
        {0, H - 2 * l, W, l, 0, 0, 0, 0.2},    {W - l, 0, l, H, 0, 0, 0, 0.5},
    };
    cairo_save(cr);
    cairo_identity_matrix(cr);
    for (const Edge& e : edges) {
        cairo_rectangle(cr, e.x, e.y, e.w, e.h);
        cairo_set_source_rgba(cr, e.r, e.g, e.b, e.a);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

// "BRISOLEN CAVERNS" in spaced capitals with a small "stereo reverb" after
// it in the accent colour the editor uses for captions.
void lettering(cairo_t* cr, const Fonts& fonts) {
    const double x = 16, baseline = 102;
    setFont(cr, fonts.bold(), 10.5);
    cairo_move_to(cr, x, baseline + 1);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    showTracked(cr, "BRISOLEN CAVERNS", 1.7);
    cairo_move_to(cr, x, baseline);
    cairo_set_source_rgb(cr, 0xD6 / 255.0, 0xD9 / 255.0, 0xDC / 255.0);
    const double w = showTracked(cr, "BRISOLEN CAVERNS", 1.7);

    const double bar = x + w + 9;
    cairo_rectangle(cr, bar, baseline - 8, 1, 9);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.22);
    cairo_fill(cr);

    setFont(cr, fonts.regular(), 10);
    cairo_move_to(cr, bar + 9, baseline);
    cairo_set_source_rgba(cr, 0xBD / 255.0, 0xDF / 255.0, 0x60 / 255.0, 0.9);
    showTracked(cr, "stereo reverb", 0.6);
}

}  // namespace

Picture makePanel(const Fonts& fonts, double scale) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(placed(kWidth, scale)), int(placed(kHeight, scale)));
    paintMetal(surface, scale);
    cairo_t* cr = cairo_create(surface);
    // From here on in designed pixels.
    cairo_scale(cr, scale, scale);

    // Under each knob as the editor places it: its top rounded, then the
    // picture's centre below it.
    const double wellY = placed(kKnobY, scale) / scale + kKnobCentre;
    for (int x : kKnobX) knobWell(cr, x + 40, wellY);
    // Between the groups: time and space, tone, level.
    engraveFaded(cr, scale, 236, 6, 236, 80);
    engraveFaded(cr, scale, 468, 6, 468, 80);
    // Under the value texts, above the lettering, which sits on a slightly
    // darker strip.
    engraveFaded(cr, scale, 8, 88, 552, 88);
    const double stripTop = std::floor(89 * scale) / scale;
    cairo_pattern_t* strip = cairo_pattern_create_linear(0, stripTop, 0, kHeight);
    cairo_pattern_add_color_stop_rgba(strip, 0, 0, 0, 0, 0.16);
    cairo_pattern_add_color_stop_rgba(strip, 1, 0, 0, 0, 0.04);
    cairo_rectangle(cr, 0, stripTop, kWidth, kHeight - stripTop);
    cairo_set_source(cr, strip);
    cairo_fill(cr);
    cairo_pattern_destroy(strip);

    lettering(cr, fonts);
    // The logo in the corner the frame's menu answers in.
    const double logoX = kWidth - 14 - logoWidth(cr, fonts);
    drawLogo(cr, fonts, logoX, 102);

    bevel(cr, scale);
    cairo_destroy(cr);
    Picture p = toPicture(surface, true);
    cairo_surface_destroy(surface);
    return p;
}

}  // namespace Artwork

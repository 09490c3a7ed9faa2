/*
 * Draws a render's result as a PNG of two panels, the waveform above and the energy decay below.
 * Panel maps seconds and values to pixels, and frame paints a panel's background, grid and labels,
 * so it must run before the data is drawn over it. The finished picture is encoded into memory
 * first and then handed to writeFileAtomically, so a drawing failure leaves the file at the path
 * untouched.
 */
#include "tools/render/Plot.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "tools/render/AudioFile.h"
#include "tools/render/Host.h"

namespace Render {

namespace {

// Pixels. Both panels share kLeft and kRight, so their plot areas are 900 columns wide.
constexpr int kWidth = 1000;
constexpr int kHeight = 660;
constexpr double kLeft = 70, kRight = 970;
// The bottom of the decay panel; curve and fitted line are cut off there.
constexpr double kFloorDb = -100.0;

// A linear map from data to pixels. Cairo's y grows downwards, so y() subtracts from bottom: in a
// panel from 44 to 284 with values -1..1, 0 lands on 164. Neither range may be empty, or the
// division fails.
struct Panel {
    double top, bottom;
    double x0, x1;  // seconds
    double y0, y1;  // values at bottom and top
    double x(double t) const { return kLeft + (t - x0) / (x1 - x0) * (kRight - kLeft); }
    double y(double v) const { return bottom - (v - y0) / (y1 - y0) * (bottom - top); }
};

// The smallest step of 1, 2, 5 or 10 times a power of ten that is at least span / maxTicks. A span
// of 2 with 8 ticks gives raw 0.25 and p 0.1; 0.2 is too small, so the step is 0.5. span must be
// positive for the logarithm. The last return covers rounding in the power.
double niceStep(double span, int maxTicks) {
    const double raw = span / maxTicks;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw) return m * p;
    return 10.0 * p;
}

// alignX is the part of the text's width that lies left of x: 0 starts there, 0.5 centres, 1 ends
// there. The font size must be set before the call, as the width depends on it.
void text(cairo_t* cr, double x, double y, const char* s, double alignX = 0.0) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s, &e);
    cairo_move_to(cr, x - alignX * e.x_advance, y);
    cairo_show_text(cr, s);
}

// yFormat must hold one conversion for a double. Colour, line width and font size are left
// changed, so callers set their own afterwards.
void frame(cairo_t* cr, const Panel& p, const char* yLabel, double yStep, const char* yFormat) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, kLeft, p.top, kRight - kLeft, p.bottom - p.top);
    cairo_fill(cr);
    cairo_set_font_size(cr, 11);
    cairo_set_line_width(cr, 1);
    char s[32];
    const double xStep = niceStep(p.x1 - p.x0, 10);
    // Starts at the first multiple of the step inside the range. The small allowance keeps the
    // last line when repeated adding has drifted just past x1.
    for (double t = std::ceil(p.x0 / xStep) * xStep; t <= p.x1 + 1e-9; t += xStep) {
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        // Half a pixel off the whole number centres a line of width 1 on one pixel column instead
        // of smearing it over two.
        cairo_move_to(cr, std::round(p.x(t)) + 0.5, p.top);
        cairo_line_to(cr, std::round(p.x(t)) + 0.5, p.bottom);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        // Rounded back to a multiple of xStep, which removes the drift of the additions from the
        // label.
        std::snprintf(s, sizeof s, "%g", std::round(t / xStep) * xStep);
        text(cr, p.x(t), p.bottom + 14, s, 0.5);
    }
    for (double v = std::ceil(p.y0 / yStep) * yStep; v <= p.y1 + 1e-9; v += yStep) {
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        cairo_move_to(cr, kLeft, std::round(p.y(v)) + 0.5);
        cairo_line_to(cr, kRight, std::round(p.y(v)) + 0.5);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        // Drift can leave a tiny negative number where 0 is meant, which would print as "-0.00".
        std::snprintf(s, sizeof s, yFormat, std::fabs(v) < 1e-9 ? 0.0 : v);
        text(cr, kLeft - 6, p.y(v) + 4, s, 1.0);
    }
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_rectangle(cr, kLeft + 0.5, p.top + 0.5, kRight - kLeft - 1, p.bottom - p.top - 1);
    cairo_stroke(cr);
    cairo_save(cr);
    // The quarter turn makes the text run upwards. The relative move is then along the text, so
    // half its width back centres it on the panel's height.
    cairo_move_to(cr, 18, (p.top + p.bottom) / 2);
    cairo_rotate(cr, -1.5707963267948966);
    cairo_text_extents_t e;
    cairo_text_extents(cr, yLabel, &e);
    cairo_rel_move_to(cr, -e.x_advance / 2, 0);
    cairo_show_text(cr, yLabel);
    cairo_restore(cr);
}

// Cairo calls this for each piece of the PNG; closure is the byte vector that writePlot passes in.
cairo_status_t collect(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

void writePlot(const std::string& path, const PlotData& d) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.94);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_font_size(cr, 15);
    text(cr, kLeft, 24, d.title.c_str());

    // Waveform envelope over the whole output.
    const double duration = std::max(1e-3, double(d.low.size()) * d.envelopeStep / d.rate);
    float peak = 0;
    for (std::size_t i = 0; i < d.low.size(); ++i) peak = std::max({peak, -d.low[i], d.high[i]});
    // The axis shows at least -1..1. A higher peak is rounded up to the next quarter: 1.1 gives
    // 1.25.
    const double scale = peak > 1.0f ? std::ceil(peak * 4.0) / 4.0 : 1.0;
    const Panel wave{44, 284, 0, duration, -scale, scale};
    frame(cr, wave, "amplitude", niceStep(2 * scale, 8), "%.2f");
    cairo_set_font_size(cr, 11);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    text(cr, (kLeft + kRight) / 2, 312, "time (s)", 0.5);
    const int columns = int(kRight - kLeft);
    cairo_set_source_rgb(cr, 0.15, 0.35, 0.65);
    cairo_set_line_width(cr, 1);
    for (int c = 0; c < columns && !d.low.empty(); ++c) {
        // Each pixel column covers the envelope points a..b-1, and at least one. With 450 points
        // for 900 columns, neighbouring columns share a point, so no gaps appear.
        const std::size_t a = std::size_t(double(c) / columns * d.low.size());
        const std::size_t b = std::max(a + 1, std::size_t(double(c + 1) / columns * d.low.size()));
        float lo = 0, hi = 0;
        for (std::size_t i = a; i < b && i < d.low.size(); ++i) lo = std::min(lo, d.low[i]), hi = std::max(hi, d.high[i]);
        cairo_move_to(cr, kLeft + c + 0.5, wave.y(hi));
        // At least one pixel high, so silence still shows as a line.
        cairo_line_to(cr, kLeft + c + 0.5, std::max(wave.y(lo), wave.y(hi) + 1.0));
    }
    cairo_stroke(cr);
    // Where the decay curve starts.
    cairo_set_source_rgb(cr, 0.8, 0.2, 0.1);
    const double dash[] = {4, 3};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_move_to(cr, std::round(wave.x(d.tailStart)) + 0.5, wave.top);
    cairo_line_to(cr, std::round(wave.x(d.tailStart)) + 0.5, wave.bottom);
    cairo_stroke(cr);
    // Back to solid lines, or the grid of the next panel would be dashed too.
    cairo_set_dash(cr, nullptr, 0, 0);

    // Energy decay curve of the tail.
    const double tailLength = std::max(1e-3, double(d.curve.size()) / d.rate);
    const Panel edc{340, 610, 0, tailLength, kFloorDb, 0};
    frame(cr, edc, "energy decay (dB)", 10, "%.0f");
    cairo_set_font_size(cr, 11);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    text(cr, (kLeft + kRight) / 2, 640, "time after the input ends (s)", 0.5);
    // This rectangle becomes the clip for curve and fit; the restore below lifts it again for the
    // label.
    cairo_rectangle(cr, kLeft, edc.top, kRight - kLeft, edc.bottom - edc.top);
    cairo_save(cr);
    cairo_clip(cr);
    if (!d.curve.empty()) {
        cairo_set_source_rgb(cr, 0.15, 0.35, 0.65);
        cairo_set_line_width(cr, 1.5);
        for (int c = 0; c <= columns; ++c) {
            // At the last column the quotient equals the size, one past the end, so the index is
            // held to the last value.
            const std::size_t i = std::min(d.curve.size() - 1, std::size_t(double(c) / columns * d.curve.size()));
            // Values under the floor, minus infinity included, are held 1 dB below it, where the
            // clip hides them.
            const double v = std::max<double>(kFloorDb - 1, d.curve[i]);
            if (c == 0) cairo_move_to(cr, kLeft + c, edc.y(v));
            else cairo_line_to(cr, kLeft + c, edc.y(v));
        }
        cairo_stroke(cr);
    }
    if (d.fit.valid) {
        cairo_set_source_rgb(cr, 0.8, 0.2, 0.1);
        cairo_set_line_width(cr, 1.2);
        cairo_set_dash(cr, dash, 2, 0);
        // The line ends where it meets the floor or where the tail ends, whichever comes first. An
        // intercept of 0 and a slope of -50 dB/s reach -100 dB at 2 s.
        const double tEnd = std::min(tailLength, (kFloorDb - d.fit.intercept) / d.fit.slope);
        cairo_move_to(cr, edc.x(0), edc.y(d.fit.intercept));
        cairo_line_to(cr, edc.x(tEnd), edc.y(d.fit.intercept + d.fit.slope * tEnd));
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
    }
    cairo_restore(cr);
    char label[128];
    if (d.fit.valid)
        std::snprintf(label, sizeof label, "RT60 %.2f s (T%d, %s)", d.fit.rt60, d.fit.range, d.band.c_str());
    else
        std::snprintf(label, sizeof label, "RT60 not measurable (%s): the tail is too short or too quiet",
                      d.band.c_str());
    cairo_set_font_size(cr, 14);
    cairo_set_source_rgb(cr, 0.8, 0.2, 0.1);
    text(cr, kRight - 10, edc.top + 22, label, 1.0);

    cairo_destroy(cr);
    std::vector<std::uint8_t> png;
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, collect, &png);
    cairo_surface_destroy(surface);
    // Font caches freed: leak checkers then see a clean exit.
    cairo_debug_reset_static_data();
    // Comes after cairo's reset, as cairo's font caches hold fontconfig objects. The reset in turn
    // needs every context and surface destroyed first.
    FcFini();
    if (status != CAIRO_STATUS_SUCCESS)
        throw Failure("--plot " + path + ": cannot draw: " + cairo_status_to_string(status));
    writeFileAtomically(path, png.data(), png.size(), "--plot " + path);
}

}  // namespace Render

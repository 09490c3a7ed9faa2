/*
 * Rasterises a TrueType face with FreeType into one atlas and draws text as textured quads cut
 * from it. createFont renders the glyphs first, sizes a uniform cell from them, filters their
 * coverage into the atlas texels and uploads these once. draw and width then walk the same glyph
 * table with the same skipping of characters, so their advances agree. The smoothing flags are
 * shared by all fonts: createFont refreshes them at its end, and draw reads them to choose between
 * one pass and three.
 */
#include "render/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/Resources.h"
#include "render/Device.h"
#include "render/Exception.h"
#include "render/Quad.h"
#include "render/Shader.h"
#include "render/Texture.h"

using namespace DXBlit;

bool DXBlit::subpixelText = false;
bool DXBlit::subpixelOrderRGB = true;

namespace {

constexpr int kFirstChar = 32;
constexpr int kGlyphCount = 96;

// FreeType reports failure by return code. Throwing instead lets createFont's one catch answer
// null while the destructors free the face, the library and the half-built font.
void check(FT_Error error) {
    if (error) throw Exception();
}

// FreeType is only needed while the atlas is built.
struct FreeType {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The face goes first: closing the library also frees its faces, and a later FT_Done_Face
    // would touch freed memory.
    ~FreeType() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

bool printable(char c) {
    // The signed cast makes bytes from 0x80 up negative, 0xE9 becoming -23, so they fail the lower
    // bound and never index the glyph table. 'A', 65, passes and is glyph 33.
    const int ch = static_cast<signed char>(c);
    return ch >= kFirstChar && ch <= 127;
}

std::size_t textLength(const char* text, int length) {
    // A length given by the caller is used as it is; null text counts as empty only when the
    // length is negative.
    if (length >= 0) return static_cast<std::size_t>(length);
    return text ? std::strlen(text) : 0;
}

}  // namespace

DXBlit::Font::~Font() {
    if (atlas) atlas->release();
}

void DXBlit::applyFontSmoothing(const Platform::FontSmoothing& setting) {
    if (!setting.smoothingOn || !setting.typeRead) {
        subpixelText = false;  // the order keeps its value
    } else {
        subpixelText = setting.clearType;
        // Red comes first unless subpixel text is on and the system's order could be read.
        subpixelOrderRGB = subpixelText && setting.orientationRead ? setting.orientationRGB : true;
    }
    // A way out for users whose screens make coloured fringes of subpixel text.
    if (setting.shiftCtrlAltDown) subpixelText = false;
}

DXBlit::Font* DXBlit::createFont(Context& context, const char* name, float pointSize, float dpi) {
    Platform::Resource resource;
    if (!name || !Platform::findResource("TTF", name, resource)) return nullptr;
    try {
        auto font = std::make_unique<Font>();
        FreeType ft;
        check(FT_Init_FreeType(&ft.library));
        check(FT_New_Memory_Face(ft.library, resource.data, static_cast<FT_Long>(resource.size), 0, &ft.face));
        FT_Face face = ft.face;
        // 48 times the horizontal resolution, scaled by 1/16: glyphs come out
        // three times as wide as they are drawn, one texel per subpixel.
        const FT_F26Dot6 size = static_cast<FT_F26Dot6>(pointSize * 64.0f);
        const FT_UInt vres = static_cast<FT_UInt>(dpi);
        check(FT_Set_Char_Size(face, size, size, 48 * vres, vres));
        // At 96 dpi the resolution set is 4608 across; 0x1000 is 1/16 in 16.16, which leaves 288,
        // three times 96. The vertical factor 0x10000 is 1.
        FT_Matrix matrix{0x1000, 0, 0, 0x10000};
        FT_Set_Transform(face, &matrix, nullptr);

        // Font units times a 16.16 scale give 26.6 * 65536, that is 2^22 per pixel.
        const FT_Long yScale = face->size->metrics.y_scale;
        // FreeType measures upwards from the baseline and the window downwards, hence the minus
        // sign.
        font->underlineOffset = static_cast<float>(-face->underline_position * yScale) / 4194304.0f;
        font->underlineThickness = static_cast<float>(face->underline_thickness * yScale) / 4194304.0f;
        // A thinner line is widened upwards, its lower edge staying put: offset 1.5 and thickness
        // 0.6 become 1.1 and 1.0, both ending at 2.1.
        if (font->underlineThickness < 1.0f) {
            font->underlineOffset -= 1.0f - font->underlineThickness;
            font->underlineThickness = 1.0f;
        }

        // Every glyph rendered first: the cell must hold the largest.
        struct Rendered {
            unsigned width = 0, rows = 0;
            std::vector<unsigned char> coverage;  // rows of width bytes
        };
        std::vector<Rendered> rendered(kGlyphCount);
        unsigned widest = 0, tallest = 0;
        for (int i = 0; i < kGlyphCount; ++i) {
            Glyph& g = font->glyphs[i];
            // A character the face lacks gives index 0, the face's missing-glyph shape, and is no
            // error.
            const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(kFirstChar + i));
            check(FT_Load_Glyph(face, index, FT_LOAD_FORCE_AUTOHINT));
            check(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL));
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            g.bitmapLeft = static_cast<float>(slot->bitmap_left);
            g.bitmapTop = static_cast<float>(slot->bitmap_top);
            // The filter below widens the bitmap by four columns, and two empty ones lead the
            // cell. A bitmap 10 wide fills columns 2 to 15 of a cell at least 16 wide.
            g.width = static_cast<float>(bitmap.width + 6);
            g.height = static_cast<float>(bitmap.rows + 2);
            // Advances arrive in 26.6 fixed point on the tripled grid: 1344 is 21 texels, drawn as
            // 7 pixels.
            g.advanceX = static_cast<float>(slot->advance.x / 64);
            g.advanceY = static_cast<float>(slot->advance.y / 64);
            Rendered& r = rendered[i];
            // A blank glyph such as the space keeps its metrics and advance but has no coverage to
            // copy.
            if (bitmap.width == 0 || bitmap.rows == 0) continue;
            r.width = bitmap.width;
            r.rows = bitmap.rows;
            r.coverage.resize(static_cast<std::size_t>(r.width) * r.rows);
            // The face has a single glyph slot that the next load overwrites, so the coverage is
            // copied out. Rows go one by one because pitch, the distance between rows, may differ
            // from the width.
            for (unsigned j = 0; j < r.rows; ++j)
                std::memcpy(&r.coverage[static_cast<std::size_t>(j) * r.width],
                            bitmap.buffer + static_cast<std::ptrdiff_t>(j) * bitmap.pitch, r.width);
            widest = std::max(widest, r.width);
            tallest = std::max(tallest, r.rows);
        }

        // The cell from the face's bounding box in font units fits every
        // glyph up to about 10 points at 96 dpi; larger sizes (the editor's
        // larger scales) grow it to their largest glyph.
        const unsigned cellWidth =
            std::max(static_cast<unsigned>((face->bbox.xMax - face->bbox.xMin) / 64 + 6), widest + 6);
        const unsigned cellHeight =
            std::max(static_cast<unsigned>((face->bbox.yMax - face->bbox.yMin) / 64 + 2), tallest + 2);
        // Doubles the trial width until the rows needed for 96 cells are at most twice as high.
        // With 30 by 20 cells, 64 gives 2 columns and height 962, 128 gives 4 and 482, 256 gives 8
        // and 242, which fits; the atlas is then 240 wide.
        unsigned trial = 64, columns = 0, atlasHeight = 0;
        for (;;) {
            columns = (trial - 2) / cellWidth;
            if (columns > 0) {
                atlasHeight = ((columns + kGlyphCount - 1) / columns) * cellHeight + 2;
                if (atlasHeight <= 2 * trial) break;
            }
            if (trial >= 1u << 15) throw Exception();  // no such face: a cell larger than any texture
            trial *= 2;
        }
        const unsigned atlasWidth = columns * cellWidth;
        font->columns = columns;
        std::vector<std::uint32_t> texels(static_cast<std::size_t>(atlasWidth) * atlasHeight, 0);

        for (int i = 0; i < kGlyphCount; ++i) {
            Glyph& g = font->glyphs[i];
            const unsigned cellX = (i % columns) * cellWidth, cellY = (i / columns) * cellHeight;
            g.atlasX = static_cast<float>(cellX + 1);
            g.atlasY = static_cast<float>(cellY + 1);
            const Rendered& r = rendered[i];
            if (r.width == 0) continue;

            // A five-tap filter spreads each subpixel's coverage over its
            // neighbours, against colour fringes. Output column k sits at
            // texel atlasX + 1 + k; the cell holds the glyph with its spread.
            const unsigned outputs = r.width + 4;
            // The weights 1, 2, 4, 2, 1 add up to 10, so solid coverage of 255 stays 255, while a
            // lone 255 spreads to 25, 51, 102, 51, 25.
            for (unsigned j = 0; j < r.rows; ++j) {
                const unsigned char* src = &r.coverage[static_cast<std::size_t>(j) * r.width];
                std::uint32_t* dst = &texels[static_cast<std::size_t>(cellY + 2 + j) * atlasWidth + cellX + 2];
                unsigned s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;  // s0 = s[k], s1 = s[k-1], ...
                for (unsigned k = 0; k < outputs; ++k) {
                    s4 = s3, s3 = s2, s2 = s1, s1 = s0;
                    // Zeros past the row's end push the last samples through the filter, filling
                    // the four extra columns.
                    s0 = k < r.width ? src[k] : 0;
                    const std::uint32_t v = (s0 + 2 * s1 + 4 * s2 + 2 * s3 + s4) / 10;
                    // The coverage goes into all four bytes: one-pass drawing needs it in the
                    // alpha too, and the subpixel passes read it from the colour channels.
                    dst[k] = v * 0x01010101u;
                }
            }
        }

        font->device = context.getDevice();
        // Stored in the font at once, so that if the upload throws, the font's destructor releases
        // the texture.
        font->atlas = font->device->createTexture(atlasWidth, atlasHeight);
        font->atlas->update(texels.data(), atlasWidth, 0, 0, atlasWidth, atlasHeight);
        applyFontSmoothing(Platform::readFontSmoothing());
        return font.release();
    } catch (...) {
        return nullptr;
    }
}

float DXBlit::draw(Font& font, Context& context, const char* text, int length, float x, float y,
                   std::uint32_t colour, bool underline) {
    const std::size_t n = textLength(text, length);
    const int passes = subpixelText ? 3 : 1;
    // Red's quad moves right when red is the left subpixel, so that it samples coverage further
    // left; the sign turns for the opposite order.
    const float shift = subpixelOrderRGB ? 0.25f : -0.25f;
    std::vector<Quad> quads;
    quads.reserve(n * static_cast<std::size_t>(passes));
    float penX = 0.0f, penY = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        if (!printable(text[i])) continue;
        const Glyph& g = font.glyphs[static_cast<signed char>(text[i]) - kFirstChar];
        Quad q{};
        q.x0 = x + penX + g.bitmapLeft / 3.0f - 1.0f;
        q.x1 = q.x0 + g.width / 3.0f;
        // Atlas rows are whole pixels, and a fractional y would blur them under linear filtering.
        // x keeps its fractions, since the atlas has three texels to the pixel.
        q.y0 = std::floor(y + penY - g.bitmapTop - 1.0f);
        q.y1 = q.y0 + g.height;
        q.t0x0 = g.atlasX + 1.0f;
        q.t0y0 = g.atlasY;
        q.t0x1 = g.atlasX + 1.0f + g.width;
        q.t0y1 = g.atlasY + g.height;
        if (passes == 1) {
            q.colour = colour;
            quads.push_back(q);
        } else {
            // One pass per channel, its coverage in the alpha: the blend then
            // mixes that channel alone. The outer channels sit a quarter
            // pixel to either side.
            Quad r = q;
            // For 0xFF336699 the three passes get 0x33FF0000, 0x6600FF00 and 0x990000FF.
            r.colour = ((colour << 8) & 0xFF000000u) | 0x00FF0000u;
            r.x0 += shift, r.x1 += shift;
            quads.push_back(r);
            Quad gr = q;
            gr.colour = ((colour << 16) & 0xFF000000u) | 0x0000FF00u;
            quads.push_back(gr);
            Quad b = q;
            b.colour = ((colour << 24) & 0xFF000000u) | 0x000000FFu;
            b.x0 -= shift, b.x1 -= shift;
            quads.push_back(b);
        }
        penX += g.advanceX / 3.0f;
        penY += g.advanceY;
    }

    Shader shader(context, passes == 3 ? kBlendSubpixelText : kBlendPremultiplied,
                  passes == 3 ? kTextureModulateColour : kTextureModulate, font.atlas, nullptr);
    context.drawQuads(quads.data(), static_cast<unsigned>(quads.size()));
    if (underline) {
        Shader lineShader(context, kBlendPremultiplied, kTextureUntextured, nullptr, nullptr);
        // The underline spans the whole advance and is drawn after the text, over any descenders.
        drawQuad(context, makeQuad(x, y + font.underlineOffset, penX, font.underlineThickness, 0, 0, colour));
    }
    return penX;
}

float DXBlit::width(const Font& font, const char* text, int length) {
    const std::size_t n = textLength(text, length);
    float w = 0.0f;
    // Must skip and add exactly as draw does, or measured text would not match drawn text.
    for (std::size_t i = 0; i < n; ++i)
        if (printable(text[i])) w += font.glyphs[static_cast<signed char>(text[i]) - kFirstChar].advanceX / 3.0f;
    return w;
}

// Text: the atlas geometry for the embedded Vera face, widths, the drawn
// coverage in one and three passes, the underline, and the smoothing flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "render/Font.h"
#include "render/GLDevice.h"
#include "render/GLTexture.h"
#include "render/Shader.h"
#include "tests/render/RenderTestSupport.h"

using namespace DXBlit;
using namespace RenderTest;

namespace {

class FontTest : public DeviceTest {
protected:
    void TearDown() override {
        fonts.clear();
        DeviceTest::TearDown();
    }
    Font& font(float points) {
        Font* f = nullptr;
        frame([&](Context& c) { f = createFont(c, "Vera", points, 96); });
        EXPECT_NE(f, nullptr);
        fonts.emplace_back(f);
        return *f;
    }
    std::vector<std::unique_ptr<Font>> fonts;
};

TEST_P(FontTest, VeraAtlasGeometry) {
    for (float points : {8.0f, 10.0f}) {
        SCOPED_TRACE(points);
        Font& f = font(points);
        EXPECT_EQ(f.columns, 9u);
        const GLTexture* atlas = glTexture(f.atlas);
        ASSERT_NE(atlas, nullptr);
        EXPECT_EQ(atlas->allocatedWidth(), GetParam() ? 477u : 512u);
        EXPECT_EQ(atlas->allocatedHeight(), GetParam() ? 431u : 512u);
        // 53 x 39 cells, 9 to a row, 11 rows.
        for (int i : {0, 8, 9, 33, 95}) {
            EXPECT_EQ(f.glyphs[i].atlasX, static_cast<float>((i % 9) * 53 + 1)) << i;
            EXPECT_EQ(f.glyphs[i].atlasY, static_cast<float>((i / 9) * 39 + 1)) << i;
        }
        for (const Glyph& g : f.glyphs) {
            EXPECT_LE(g.width, 53.0f);
            EXPECT_LE(g.height, 39.0f);
            EXPECT_EQ(g.advanceY, 0.0f);
        }
        EXPECT_GE(f.underlineThickness, 1.0f);
        EXPECT_GT(f.underlineOffset, 0.0f);
        EXPECT_EQ(f.device, device);
    }
    EXPECT_EQ(gl().stats.textures, 3);
}

// The editor's larger sizes: glyphs wider than the face's designed cell
// (a W at 20 points) must get a cell that holds them, not be cut.
TEST_P(FontTest, EveryGlyphFitsItsCellAtTheLargerSizes) {
    Font& reference = font(10);
    for (float points : {12.0f, 15.0f, 16.0f, 20.0f}) {
        SCOPED_TRACE(points);
        Font& f = font(points);
        ASSERT_GT(f.columns, 1u);
        const float cellWidth = f.glyphs[1].atlasX - f.glyphs[0].atlasX;
        const float cellHeight = f.glyphs[f.columns].atlasY - f.glyphs[0].atlasY;
        for (int i = 0; i < 96; ++i) {
            EXPECT_LE(f.glyphs[i].width, cellWidth) << static_cast<char>(32 + i);
            EXPECT_LE(f.glyphs[i].height, cellHeight) << static_cast<char>(32 + i);
        }
        // Text grows with the size (hinting moves each advance by under a pixel).
        const float ratio = points / 10.0f;
        EXPECT_NEAR(width(f, "Reverb Time", -1), width(reference, "Reverb Time", -1) * ratio, 4.0f);
    }
    // The W spans most of its advance at 20 points: nothing of it was cut.
    Font& large = font(20);
    subpixelText = false;
    Pixels p;
    frame([&](Context& c) {
        {
            Shader s(c, kBlendOpaque, kTextureUntextured);
            drawQuad(c, makeQuad(0, 0, 64, 48, 0, 0, 0xFF000000));
        }
        draw(large, c, "W", -1, 4, 36, 0xFFFFFFFF, false);
        p = readFrame();
    });
    int left = 64, right = -1;
    for (unsigned y = 0; y < p.height; ++y)
        for (unsigned x = 0; x < p.width; ++x)
            if ((p.at(x, y) & 0xFF) > 0x80) {
                left = std::min(left, static_cast<int>(x));
                right = std::max(right, static_cast<int>(x));
            }
    EXPECT_GE(right - left + 1, static_cast<int>(width(large, "W", -1)) - 3);
}

TEST_P(FontTest, Widths) {
    Font& small = font(8);
    Font& large = font(10);
    struct Case {
        const char* text;
        int length;
        float small, large;
    };
    // Advances of the hinted glyphs, whole thirds of a pixel.
    const Case cases[] = {
        {"", -1, 0, 0},
        {"Reverb Time", -1, 66.0f, 82.666664f},
        {"HF Damping", -1, 64.666672f, 81.0f},
        {"12.5 ms", -1, 42.333332f, 52.333336f},
        {"12.5 ms", 2, 13.333333f, 16.666666f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_FLOAT_EQ(width(small, k.text, k.length), k.small);
        EXPECT_FLOAT_EQ(width(large, k.text, k.length), k.large);
    }
    // Bytes outside 32 to 127 neither draw nor advance.
    EXPECT_FLOAT_EQ(width(small, "\tRe\x80verb\xff", -1), width(small, "Reverb", -1));
    // draw returns the width.
    float drawn = -1, empty = -1;
    frame([&](Context& c) {
        drawn = draw(small, c, "Reverb Time", -1, 2, 20, 0xFFFFFFFF, false);
        empty = draw(small, c, "", -1, 2, 30, 0xFFFFFFFF, true);
    });
    EXPECT_FLOAT_EQ(drawn, width(small, "Reverb Time", -1));
    EXPECT_EQ(empty, 0.0f);
}

// Pixels of "H" at pen (10, 30) over a background, in one or three passes.
struct Pass {
    const char* what;
    bool subpixel;
    std::uint32_t background, colour;
};

TEST_P(FontTest, Coverage) {
    Font& f = font(10);
    const Pass cases[] = {
        {"grey, white on black", false, 0x000000, 0xFFFFFFFF},
        // Premultiplied: a colour with alpha 0 adds light and takes none.
        {"grey, alpha 0 adds", false, 0x404040, 0x00C00000},
        {"subpixel, black on white", true, 0xFFFFFF, 0xFF000000},
        // In three passes the colour's alpha plays no part.
        {"subpixel, alpha 0 still draws", true, 0x000000, 0x00FFFFFF},
    };
    for (const Pass& k : cases) {
        SCOPED_TRACE(k.what);
        subpixelText = k.subpixel;
        subpixelOrderRGB = true;
        Pixels p;
        frame([&](Context& c) {
            {
                Shader s(c, kBlendOpaque, kTextureUntextured);
                drawQuad(c, makeQuad(0, 0, 64, 48, 0, 0, 0xFF000000 | k.background));
            }
            draw(f, c, "H", -1, 10, 30, k.colour, false);
            p = readFrame();
        });
        // The H of Vera at 10 points: stems about 1 px wide, cap height about 10 px.
        int changed = 0, outside = 0, darker = 0;
        for (unsigned y = 0; y < p.height; ++y)
            for (unsigned x = 0; x < p.width; ++x) {
                const std::uint32_t v = p.at(x, y);
                if (v == k.background) continue;
                ++changed;
                if (x < 9 || x > 20 || y < 19 || y > 30) ++outside;
                for (int s = 0; s < 24; s += 8)
                    if ((v >> s & 0xFF) < (k.background >> s & 0xFF)) ++darker;
            }
        EXPECT_GT(changed, 15);
        EXPECT_EQ(outside, 0);
        if (!k.subpixel && (k.colour >> 24) == 0) {
            EXPECT_EQ(darker, 0);
        }
        // A stem pixel is (almost) full colour.
        std::uint32_t full = k.colour & 0xFFFFFF;
        if (!k.subpixel)
            for (int s = 0; s < 24; s += 8)
                full = (full & ~(0xFFu << s)) | std::min(0xFFu, (k.colour >> s & 0xFF) + (k.background >> s & 0xFF)) << s;
        bool found = false;
        for (unsigned y = 22; y < 28 && !found; ++y)
            for (unsigned x = 9; x < 21 && !found; ++x) found = closeTo(full, p.at(x, y), 40);
        EXPECT_TRUE(found);
    }
    subpixelText = false;
}

TEST_P(FontTest, Underline) {
    Font& f = font(10);
    subpixelText = false;
    Pixels p;
    float w = 0;
    frame([&](Context& c) {
        w = draw(f, c, "  ", -1, 10, 20, 0xFF00FF00, true);  // spaces: only the line shows
        p = readFrame();
    });
    // The one-pixel line covers the centre of this row.
    const unsigned top = static_cast<unsigned>(std::ceil(20 + f.underlineOffset - 0.5f));
    EXPECT_TRUE(closeTo(0x00FF00, p.at(12, top + 0), 130)) << "row " << top;
    EXPECT_TRUE(closeTo(kClearColour, p.at(12, top - 3)));
    EXPECT_TRUE(closeTo(kClearColour, p.at(static_cast<unsigned>(10 + w + 2), top)));
}

INSTANTIATE_TEST_SUITE_P(Targets, FontTest, ::testing::Bool(), targetName);

TEST(FontSmoothing, FlagsFromTheSystemSetting) {
    struct Case {
        const char* what;
        Platform::FontSmoothing setting;
        bool orderBefore;
        bool subpixel, rgb;
    };
    using S = Platform::FontSmoothing;
    const Case cases[] = {
        {"not read or off: order kept", S{false, false, false, false, false, false}, false, false, false},
        {"on, type not read: order kept", S{true, false, false, false, false, false}, false, false, false},
        {"grey", S{true, true, false, false, false, false}, false, false, true},
        {"ClearType RGB", S{true, true, true, true, true, false}, false, true, true},
        {"ClearType BGR", S{true, true, true, true, false, false}, true, true, false},
        {"ClearType, order unread", S{true, true, true, false, false, false}, false, true, true},
        {"Shift Ctrl Alt", S{true, true, true, true, false, true}, true, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        subpixelOrderRGB = k.orderBefore;
        subpixelText = !k.subpixel;
        applyFontSmoothing(k.setting);
        EXPECT_EQ(subpixelText, k.subpixel);
        EXPECT_EQ(subpixelOrderRGB, k.rgb);
    }
    subpixelText = false;
    subpixelOrderRGB = true;
}

TEST(FontCreation, UnknownFaceGivesNull) {
    struct NoContext : Context {
        void* reserved(void*) override { return nullptr; }
        Shader* setShader(Shader*) override { return nullptr; }
        void setRenderState(int, int, Texture*, Texture*) override {}
        void drawQuads(const Quad*, unsigned) override {}
        Device* getDevice() override { return nullptr; }
    } context;
    EXPECT_EQ(createFont(context, "NoSuchFace", 8, 96), nullptr);
    EXPECT_EQ(createFont(context, nullptr, 8, 96), nullptr);
}

}  // namespace

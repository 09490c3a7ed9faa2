// Textures: storage sizes on both targets, update and its clipping, the
// live-texture count, the leak message, and textures from PNG bytes.
#include <gtest/gtest.h>

#include "render/GLDevice.h"
#include "render/GLTexture.h"
#include "render/Image.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/ui/WindowTestSupport.h"

using namespace DXBlit;
using namespace RenderTest;

namespace {

// Checks textures by what they look like when drawn: show puts one on the frame and hands back the
// pixels, which the tests compare with the texels they uploaded.
class TextureTest : public DeviceTest {
protected:
    // Draws the texture's top-left w x h texels one to one at (0, 0).
    Pixels show(StaticTexture* t, unsigned w, unsigned h) {
        // readFrame works only while the scene is drawn, so the lambda copies the pixels into this
        // local, which outlives the frame.
        Pixels p;
        frame([&](Context& c) {
            // Opaque blending and a white quad leave the texel's own colour in the frame:
            // 0x80402010 is expected back as 402010, not mixed with the clear colour.
            Shader s(c, kBlendOpaque, kTextureModulate, t);
            drawQuad(c, makeQuad(0, 0, static_cast<float>(w), static_cast<float>(h), 0, 0, 0xFFFFFFFF));
            p = readFrame();
        });
        return p;
    }
};

// A colour that tells its coordinates: (5, 2) gives red 100, green 80, blue 128. Red fits its byte
// up to x = 12 and green up to y = 6; the tests compare columns 0 to 5 and rows 0 to 2.
std::uint32_t texel(unsigned x, unsigned y) { return 0xFF000000 | (x * 20) << 16 | (y * 40) << 8 | 0x80; }

TEST_P(TextureTest, AllocatedSizes) {
    struct Case {
        unsigned width, height;
        unsigned w2d, h2d;
    };
    // On the 2D path each side grows to the next power of two: 560 becomes 1024 and 110 becomes
    // 128, while 64 stays and 0 becomes 1.
    const Case cases[] = {{560, 110, 1024, 128}, {600, 480, 1024, 512}, {0, 0, 1, 1},
                          {1, 1, 1, 1},          {64, 65, 64, 128},     {477, 431, 512, 512}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.width << " x " << k.height);
        StaticTexture* t = device->createTexture(k.width, k.height);
        const GLTexture* g = glTexture(t);
        ASSERT_NE(g, nullptr);
        // A rectangle texture is allocated exactly as asked, even at 0 x 0.
        EXPECT_EQ(g->allocatedWidth(), GetParam() ? k.width : k.w2d);
        EXPECT_EQ(g->allocatedHeight(), GetParam() ? k.height : k.h2d);
        t->release();
    }
}

TEST_P(TextureTest, PictureTexelsKeepTheirCoordinates) {
    // 6 x 3 is no power of two: the 2D path stores it in 8 x 4 and scales.
    std::vector<std::uint32_t> picture;
    for (unsigned y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 6; ++x) picture.push_back(texel(x, y));
    StaticTexture* t = device->createTexture(6, 3);
    // The second argument is the distance between source rows in texels, here the same as the
    // width.
    t->update(picture.data(), 6, 0, 0, 6, 3);
    const Pixels p = show(t, 6, 3);
    for (unsigned y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 6; ++x) EXPECT_TRUE(closeTo(texel(x, y), p.at(x, y))) << x << "," << y;
    t->release();
}

TEST_P(TextureTest, UpdateWritesItsRectangleAndClipsAtTheEdges) {
    struct Case {
        const char* what;
        unsigned x, y, width, height;
    };
    // The texture is 4 x 4. In "past the right edge" five columns are asked for from x = 2, so
    // columns 2 and 3 get source columns 0 and 1 and the rest is dropped.
    const Case cases[] = {
        {"inside", 1, 1, 2, 2},
        {"past the right edge", 2, 0, 5, 2},
        {"past the bottom edge", 0, 3, 2, 9},
        {"past both", 3, 3, 8, 8},
        {"corner at the right edge", 4, 0, 2, 2},
        {"corner beyond the edge", 9, 9, 2, 2},
        {"empty", 1, 1, 0, 0},
    };
    // A source 10 texels wide: rows are further apart than the width written.
    std::vector<std::uint32_t> source;
    for (unsigned y = 0; y < 10; ++y)
        for (unsigned x = 0; x < 10; ++x) source.push_back(texel(x, y));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case starts from a fresh black texture, so a texel update should not touch reads
        // back as 0.
        StaticTexture* t = solidTexture(4, 4, 0xFF000000);
        t->update(source.data(), 10, k.x, k.y, k.width, k.height);
        const Pixels p = show(t, 4, 4);
        for (unsigned y = 0; y < 4; ++y)
            for (unsigned x = 0; x < 4; ++x) {
                // x and y stay below 4, so this is the rectangle already clipped to the texture.
                // The last three cases match no texel, and the whole texture must stay black.
                const bool written = x >= k.x && x < k.x + k.width && y >= k.y && y < k.y + k.height;
                EXPECT_TRUE(closeTo(written ? texel(x - k.x, y - k.y) : 0, p.at(x, y))) << x << "," << y;
            }
        t->release();
    }
}

// The count must fall at the release itself, with no frame drawn in between.
TEST_P(TextureTest, LiveTextureCount) {
    EXPECT_EQ(gl().stats.textures, 1);  // the fallback
    StaticTexture* a = device->createTexture(8, 8);
    StaticTexture* b = device->createTexture(8, 8);
    EXPECT_EQ(gl().stats.textures, 3);
    a->release();
    EXPECT_EQ(gl().stats.textures, 2);
    b->release();
    EXPECT_EQ(gl().stats.textures, 1);
}

TEST_P(TextureTest, FromPng) {
    const std::vector<std::uint32_t> picture = {0xFFFF0000, 0x80402010, 0xFF00FF00,
                                                0xFF0000FF, 0x00000000, 0xFFFFFFFF};
    const std::vector<std::uint8_t> png = makePng(3, 2, picture);
    StaticTexture* t = device->createTextureFromPNG(png.data(), static_cast<unsigned>(png.size()));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(gl().stats.textures, 2);
    const Pixels p = show(t, 3, 2);
    // The picture is 3 wide, so i = 4 is column 1 of row 1.
    for (unsigned i = 0; i < 6; ++i) EXPECT_TRUE(closeTo(picture[i], p.at(i % 3, i / 3))) << i;
    t->release();

    std::vector<std::uint8_t> damaged = png;
    // A PNG has 8 signature bytes, then the length and type of its header chunk, 4 bytes each, so
    // the big-endian width fills bytes 16 to 19. The 3 sits in the last of them.
    damaged[16 + 3] = 0;  // width 0
    // Signature and header chunk take 8 + 25 = 33 bytes, so the cut falls 7 bytes into the next
    // chunk, before any pixel data.
    std::vector<std::uint8_t> truncated(png.begin(), png.begin() + 40);
    const std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0};
    struct Case {
        const char* what;
        const std::uint8_t* data;
        unsigned size;
    };
    const Case cases[] = {
        {"3 bytes of a PNG", png.data(), 3},
        {"a JPEG", jpeg, sizeof jpeg},
        {"width 0", damaged.data(), static_cast<unsigned>(damaged.size())},
        {"cut short", truncated.data(), static_cast<unsigned>(truncated.size())},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Refused data gives null, and the count of 1 shows that no half-made texture stays
        // behind.
        EXPECT_EQ(device->createTextureFromPNG(k.data, k.size), nullptr);
        EXPECT_EQ(gl().stats.textures, 1);
    }
}

TEST_P(TextureTest, FromImage) {
    const std::vector<std::uint32_t> picture = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC};
    const std::vector<std::uint8_t> png = makePng(2, 2, picture);
    const Zarvex::Image image(png.data(), static_cast<unsigned>(png.size()));
    // The image keeps its pixels and makes as many textures as asked.
    for (int i = 0; i < 2; ++i) {
        StaticTexture* t = createTexture(*device, image);
        const Pixels p = show(t, 2, 2);
        for (unsigned k = 0; k < 4; ++k) EXPECT_TRUE(closeTo(picture[k], p.at(k % 2, k / 2))) << k;
        t->release();
    }
    EXPECT_EQ(gl().stats.textures, 1);
}

// Every TEST_P above runs twice, with false for the power-of-two path and true for rectangle
// textures.
INSTANTIATE_TEST_SUITE_P(Targets, TextureTest, ::testing::Bool(), targetName);

// Uses no fixture, because the device has to be released in the middle of the test, while a
// recorder is listening.
TEST(TextureLeak, ReportedOnceWhenADeviceGoesWithALiveTexture) {
    const Platform::NativeWindow w = WindowTest::createParent(0, 0, 8, 8);
    {
        DebugOutputRecorder output;
        Device* d = createGLDevice(w);
        d->createTexture(2, 2)->release();
        d->release();
        EXPECT_TRUE(output.lines.empty()) << "the fallback alone is no leak";
    }
    {
        // The recorder must outlive the release of the device, since the message comes out during
        // that call.
        DebugOutputRecorder output;
        Device* d = createGLDevice(w);
        StaticTexture* kept = d->createTexture(2, 2);
        StaticTexture* alsoKept = d->createTexture(2, 2);  // a second one still gives one line
        d->release();
        ASSERT_EQ(output.lines.size(), 1u);
        EXPECT_EQ(output.lines[0], "Norvekraft GL stats.textures non-zero; possible leak.\r\n");
        delete kept;  // their device is gone: free the objects alone
        delete alsoKept;
    }
    WindowTest::destroyParent(w);
}

}  // namespace

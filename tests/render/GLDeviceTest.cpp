// The device by pixels read back: texture modes, blend modes, the fallback
// pattern, shader nesting, the caller's GL context, and the failure paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/MessageBox.h"
#include "render/Exception.h"
#include "render/GLDevice.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "tests/TestSupport.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/ui/WindowTestSupport.h"

using namespace DXBlit;
using namespace RenderTest;

namespace {

// Channels as fractions, 0 to 1 when unpacked. Blending may push a sum past 1; expectedPixel
// clamps it at the end.
struct Rgba {
    double r, g, b, a;
};
// Takes 0xAARRGGBB: 0x80FF0000 becomes r = 1, g = b = 0 and a = 128/255, about 0.502.
Rgba unpack(std::uint32_t c) {
    return {(c >> 16 & 0xFF) / 255.0, (c >> 8 & 0xFF) / 255.0, (c & 0xFF) / 255.0, (c >> 24) / 255.0};
}

// What one pixel should become, written from the mode tables.
std::uint32_t expectedPixel(int blend, int mode, std::uint32_t t0w, std::uint32_t t1w, std::uint32_t vw,
                            std::uint32_t dw) {
    // Destinations come as 0xRRGGBB, so alpha is filled in here; none of the blend formulas below
    // reads d.a.
    const Rgba t0 = unpack(t0w), t1 = unpack(t1w), v = unpack(vw), d = unpack(dw | 0xFF000000);
    Rgba s{};
    switch (mode) {
        case kTextureUntextured: s = v; break;
        case kTextureModulate: s = {t0.r * v.r, t0.g * v.g, t0.b * v.b, t0.a * v.a}; break;
        // Alpha comes from the vertex alone. With texture 0x00FFFFFF, vertex 0x80FF8000 and
        // kBlendAlpha over 0x0000FF the result is 0x80407F; had the texture's alpha of 0 counted,
        // the background would show unchanged.
        case kTextureModulateColour: s = {t0.r * v.r, t0.g * v.g, t0.b * v.b, v.a}; break;
        case kTextureModulateTwo:
            s = {t0.r * t1.r * v.r, t0.g * t1.g * v.g, t0.b * t1.b * v.b, t0.a * t1.a * v.a};
            break;
        case kTextureCrossfade: {
            // The vertex alpha is the weight of the second texture and does not scale the
            // resulting alpha; the vertex colour still tints. Red 0xFFFF0000 and blue 0xFF0000FF
            // at vertex 0x40FFFFFF keep 191 of red and gain 64 of blue: 0xBF0040.
            auto mix = [&](double x1, double x0) { return x1 * v.a + x0 * (1 - v.a); };
            s = {mix(t1.r, t0.r) * v.r, mix(t1.g, t0.g) * v.g, mix(t1.b, t0.b) * v.b, mix(t1.a, t0.a)};
            break;
        }
    }
    Rgba o{};
    switch (blend) {
        case kBlendOpaque: o = s; break;
        // The source is added whole because its colour already contains its alpha. 0x80402000 over
        // 0x6080A0 gives red 64 + 96 * 127/255, about 112, and in all 0x706050.
        case kBlendPremultiplied: o = {s.r + d.r * (1 - s.a), s.g + d.g * (1 - s.a), s.b + d.b * (1 - s.a), 0}; break;
        case kBlendAdditive: o = {s.r + d.r, s.g + d.g, s.b + d.b, 0}; break;
        case kBlendAlpha:
            o = {s.r * s.a + d.r * (1 - s.a), s.g * s.a + d.g * (1 - s.a), s.b * s.a + d.b * (1 - s.a), 0};
            break;
        case kBlendSubpixelText:
            // Each channel hides the background by its own source colour, not by the shared alpha.
            // Texture 0xC0C0C0C0 with vertex 0x80FF0000 over 0x4080C0 gives red 192 * 0.502 + 64 *
            // 0.247, about 112; green and blue have no source and stay, so 0x7080C0.
            o = {s.r * s.a + d.r * (1 - s.r), s.g * s.a + d.g * (1 - s.g), s.b * s.a + d.b * (1 - s.b), 0};
            break;
    }
    // Sums above 1 stop at 255, and rounding is to the nearest level. Alpha is left out of the
    // packed result.
    auto byte = [](double x) { return static_cast<std::uint32_t>(std::lround(std::clamp(x, 0.0, 1.0) * 255)); };
    return byte(o.r) << 16 | byte(o.g) << 8 | byte(o.b);
}

// Adds nothing to DeviceTest; it gives these tests a suite name, which the instantiation below
// runs with both parameter values.
class GLDeviceTest : public DeviceTest {};

TEST_P(GLDeviceTest, NullTextureShowsTheFallbackPattern) {
    Pixels p;
    frame([&](Context& c) {
        Shader s(c, kBlendOpaque, kTextureModulate);
        drawQuad(c, makeQuad(0, 0, 4, 4, 0, 0, 0xFFFFFFFF));
        // Stretched: quadrant centres keep their colours.
        drawQuad(c, makeQuad(8, 8, 40, 40, 0, 0, 0xFFFFFFFF));
        Quad q = makeQuad(8, 8, 40, 40, 0, 0, 0xFFFFFFFF);
        // Ends the texture range at 4, so the 4x4 pattern spreads over 40 pixels, 10 to a texel.
        // This quad covers the one drawn just before it.
        q.t0x1 = q.t0y1 = 4;
        drawQuad(c, q);
        p = readFrame();
    });
    const std::uint32_t pattern[4][4] = {{0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00},
                                         {0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00},
                                         {0xFFFF00, 0xFFFF00, 0x0000FF, 0x0000FF},
                                         {0xFFFF00, 0xFFFF00, 0x0000FF, 0x0000FF}};
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 4; ++x) EXPECT_TRUE(closeTo(pattern[y][x], p.at(x, y))) << x << "," << y;
    // Pixel 14 lies at texel (14.5 - 8) / 10 = 0.65 and pixel 41 at 3.35. Both fall between the
    // centres of two texels of equal colour, so filtering between neighbours would not change
    // them.
    EXPECT_TRUE(closeTo(0xFF0000, p.at(14, 14)));
    EXPECT_TRUE(closeTo(0x00FF00, p.at(41, 14)));
    EXPECT_TRUE(closeTo(0xFFFF00, p.at(14, 41)));
    EXPECT_TRUE(closeTo(0x0000FF, p.at(41, 41)));
    // Outside both quads, so it must still hold the clear colour.
    EXPECT_TRUE(closeTo(kClearColour, p.at(60, 2)));
}

// Each case paints the destination colour, draws a 4x4 quad with the modes under test, and
// compares a pixel inside it with expectedPixel. A second pixel, well away, must still have the
// destination colour.
TEST_P(GLDeviceTest, TextureAndBlendModes) {
    struct Case {
        const char* what;
        int blend, mode;
        // t0, t1 and vertex are 0xAARRGGBB. dest has no alpha; it is added when the background is
        // drawn.
        std::uint32_t t0, t1, vertex, dest;
    };
    // Textures hold premultiplied colour, as the editor's pictures do.
    const Case cases[] = {
        {"panel: opaque, modulate", kBlendOpaque, kTextureModulate, 0xFF8040C0, 0xFFFFFFFF, 0xFFFFFFFF, 0x102030},
        {"modulate by the vertex", kBlendOpaque, kTextureModulate, 0xFFFFFFFF, 0, 0xFF8040C0, 0x102030},
        {"overlay: premultiplied, modulate", kBlendPremultiplied, kTextureModulate, 0x80402000, 0, 0xFFFFFFFF,
         0x6080A0},
        {"premultiplied, half vertex", kBlendPremultiplied, kTextureModulate, 0xFF806040, 0, 0x80808080, 0x204060},
        {"underline: premultiplied, untextured", kBlendPremultiplied, kTextureUntextured, 0, 0, 0x80400020,
         0x406080},
        {"untextured opaque", kBlendOpaque, kTextureUntextured, 0, 0, 0xFF30A050, 0x000000},
        {"text: subpixel, modulate colour", kBlendSubpixelText, kTextureModulateColour, 0xC0C0C0C0, 0, 0x80FF0000,
         0x4080C0},
        {"modulate colour keeps the vertex alpha", kBlendAlpha, kTextureModulateColour, 0x00FFFFFF, 0, 0x80FF8000,
         0x0000FF},
        {"additive", kBlendAdditive, kTextureModulate, 0xFF402010, 0, 0xFFFFFFFF, 0x204080},
        {"alpha", kBlendAlpha, kTextureUntextured, 0, 0, 0x40FF0000, 0x0000FF},
        {"modulate two", kBlendOpaque, kTextureModulateTwo, 0xFF80FF40, 0xFFFF8080, 0xFFFFFFFF, 0},
        {"modulate two, alphas", kBlendPremultiplied, kTextureModulateTwo, 0x80808080, 0x80808080, 0xFFFFFFFF,
         0xFFFFFF},
        {"crossfade opaque", kBlendOpaque, kTextureCrossfade, 0xFFFF0000, 0xFF0000FF, 0x40FFFFFF, 0},
        {"knob: premultiplied crossfade", kBlendPremultiplied, kTextureCrossfade, 0xFF00FF00, 0x80800000,
         0xC0FFFFFF, 0x0000FF},
        {"crossfade tinted", kBlendOpaque, kTextureCrossfade, 0xFFFFFFFF, 0xFF000000, 0x80FF8000, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Both textures are made and bound in every case, also for modes that read one or neither;
        // such modes must ignore them.
        StaticTexture* t0 = solidTexture(4, 4, k.t0);
        StaticTexture* t1 = solidTexture(4, 4, k.t1);
        Pixels p;
        frame([&](Context& c) {
            {
                // The scope ends this shader before the one under test starts.
                Shader background(c, kBlendOpaque, kTextureUntextured);
                drawQuad(c, makeQuad(0, 0, 64, 48, 0, 0, 0xFF000000 | k.dest));
            }
            Shader s(c, k.blend, k.mode, t0, t1);
            drawQuad(c, makeQuad(10, 10, 4, 4, 0, 0, k.vertex));
            p = readFrame();
        });
        EXPECT_TRUE(closeTo(expectedPixel(k.blend, k.mode, k.t0, k.t1, k.vertex, k.dest), p.at(11, 11), 3));
        EXPECT_TRUE(closeTo(k.dest, p.at(30, 30)));
        // Released after the frame, since the Shader inside it uses both textures.
        t0->release();
        t1->release();
    }
}

TEST_P(GLDeviceTest, CrossfadeOfTwoFilmStripCells) {
    // Two 4x4 cells side by side, every texel different, like adjacent knob frames.
    std::vector<std::uint32_t> strip(8 * 4);
    // Red grows by 32 a column and green by 64 a row, while blue is 255 in the left cell and 0 in
    // the right. Column 5 of row 2 is 0xFFA08000, so a read from a wrong texel shows up.
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 8; ++x) strip[y * 8 + x] = 0xFF000000 | (x * 32) << 16 | (y * 64) << 8 | (x < 4 ? 0xFF : 0);
    StaticTexture* atlas = device->createTexture(8, 4);
    atlas->update(strip.data(), 8, 0, 0, 8, 4);
    // The ends matter most: 0x00 must show the left cell alone and 0xFF the right cell alone.
    const std::uint32_t weights[] = {0x00, 0x40, 0x80, 0xFF};
    for (std::uint32_t a : weights) {
        SCOPED_TRACE(a);
        Pixels p;
        frame([&](Context& c) {
            // One texture serves both slots; the cells differ only in the quad's coordinates.
            Shader s(c, kBlendPremultiplied, kTextureCrossfade, atlas, atlas);
            Quad q = makeQuad(20, 20, 4, 4, 0, 0, a << 24 | 0xFFFFFF);
            // Moves the second slot's range to columns 4 to 8, so each pixel mixes column x with
            // column x + 4.
            q.t1x0 = 4, q.t1x1 = 8;  // the next frame
            c.drawQuads(&q, 1);
            p = readFrame();
        });
        for (unsigned y = 0; y < 4; ++y)
            for (unsigned x = 0; x < 4; ++x) {
                // kBlendOpaque is enough here though the quad is drawn premultiplied: both texels
                // have full alpha, so the destination's share is zero and its colour, passed as 0,
                // plays no part.
                const std::uint32_t expected =
                    expectedPixel(kBlendOpaque, kTextureCrossfade, strip[y * 8 + x], strip[y * 8 + x + 4], a << 24 | 0xFFFFFF, 0);
                EXPECT_TRUE(closeTo(expected, p.at(20 + x, 20 + y), 3)) << x << "," << y;
            }
    }
    atlas->release();
}

// Three quads side by side: textured green, untextured magenta from the nested shader, then green
// again once that shader has ended.
TEST_P(GLDeviceTest, EndedShaderReinstallsThePreviousState) {
    StaticTexture* green = solidTexture(2, 2, 0xFF00FF00);
    Pixels p;
    frame([&](Context& c) {
        Shader outer(c, kBlendOpaque, kTextureModulate, green);
        drawQuad(c, makeQuad(0, 0, 4, 4, 0, 0, 0xFFFFFFFF));
        {
            Shader inner(c, kBlendOpaque, kTextureUntextured);
            drawQuad(c, makeQuad(4, 0, 4, 4, 0, 0, 0xFFFF00FF));
            // An empty batch with a null pointer must be accepted and draw nothing.
            c.drawQuads(nullptr, 0);
        }
        // White vertices tell the states apart: if the untextured state were still installed, this
        // quad would come out white.
        drawQuad(c, makeQuad(8, 0, 2, 2, 0, 0, 0xFFFFFFFF));
        EXPECT_EQ(c.getDevice(), device);
        EXPECT_EQ(c.reserved(nullptr), nullptr);
        p = readFrame();
    });
    EXPECT_TRUE(closeTo(0x00FF00, p.at(1, 1)));
    EXPECT_TRUE(closeTo(0xFF00FF, p.at(5, 1)));
    EXPECT_TRUE(closeTo(0x00FF00, p.at(9, 1)));
    green->release();
}

// Creating and filling a texture inside a frame must leave the same context current and the depth
// at 1; after the frame the depth is back to 0.
TEST_P(GLDeviceTest, TextureMadeWhileDrawingNeedsNoSwitch) {
    Pixels p;
    frame([&](Context& c) {
        const std::uintptr_t drawing = WindowTest::currentContext();
        EXPECT_EQ(gl().contextDepth(), 1);
        StaticTexture* t = c.getDevice()->createTexture(2, 2);
        const std::uint32_t blue[4] = {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
        t->update(blue, 2, 0, 0, 2, 2);
        EXPECT_EQ(WindowTest::currentContext(), drawing);
        EXPECT_EQ(gl().contextDepth(), 1);
        {
            Shader s(c, kBlendOpaque, kTextureModulate, t);
            drawQuad(c, makeQuad(0, 0, 2, 2, 0, 0, 0xFFFFFFFF));
        }
        // The Shader using the texture has ended by now, and the quad is drawn before the release.
        t->release();
        p = readFrame();
    });
    EXPECT_TRUE(closeTo(0x0000FF, p.at(1, 1)));
    EXPECT_EQ(gl().contextDepth(), 0);
}

// The caller makes a context of its own current on another window; after each step, also one that
// throws, that context must be current again.
TEST_P(GLDeviceTest, CallersContextIsRestored) {
    const Platform::NativeWindow other = WindowTest::createParent(0, 0, 16, 16);
    const std::uintptr_t own = WindowTest::makeOwnContextCurrent(other);
    ASSERT_NE(own, 0u);
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    // Shared by the steps, which capture it by reference. Their order counts: it is created,
    // updated and released by separate entries.
    StaticTexture* t = nullptr;
    const std::uint32_t texel = 0xFFFFFFFF;
    const Step steps[] = {
        {"createTexture", [&] { t = device->createTexture(1, 1); }},
        {"update", [&] { t->update(&texel, 1, 0, 0, 1, 1); }},
        {"render", [&] { frame([](Context&) {}); }},
        {"release texture", [&] { t->release(); }},
        {"render throwing", [&] { EXPECT_THROW(frame([](Context&) { throw Exception(); }), Exception); }},
        {"PNG", [&] {
             const auto png = makePng(1, 1, {0xFF102030});
             StaticTexture* fromPng = device->createTextureFromPNG(png.data(), static_cast<unsigned>(png.size()));
             // A failed decode is not reported here; this step is about the context alone.
             if (fromPng) fromPng->release();
         }},
        {"new device", [&] {
             const Platform::NativeWindow w = WindowTest::createParent(0, 0, 8, 8);
             // The device is released before the window it was created on is destroyed.
             createGLDevice(w)->release();
             WindowTest::destroyParent(w);
         }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.run();
        EXPECT_EQ(WindowTest::currentContext(), own);
    }
    // The caller's context goes first, then a frame runs with none current, and its window is
    // destroyed last.
    WindowTest::deleteOwnContext(own);
    // With no context current, none is left current.
    frame([](Context&) {});
    EXPECT_EQ(WindowTest::currentContext(), 0u);
    WindowTest::destroyParent(other);
}

// An unknown mode must throw out of the frame, write exactly one debug line and bring the context
// depth back to 0.
TEST_P(GLDeviceTest, UnknownModesFailTheirChecks) {
    struct Case {
        const char* what;
        int blend, mode;
    };
    const Case cases[] = {{"blend mode 5", 5, kTextureModulate}, {"texture mode 5", kBlendOpaque, 5},
                          {"texture mode -1", kBlendOpaque, -1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Made anew for each case, so the count of one line below belongs to this case.
        DebugOutputRecorder output;
        EXPECT_THROW(frame([&](Context& c) {
                         Shader s(c, k.blend, k.mode);
                         drawQuad(c, makeQuad(0, 0, 1, 1, 0, 0, 0xFFFFFFFF));
                     }),
                     Exception);
        ASSERT_EQ(output.lines.size(), 1u);
        // rfind with position 0 can match only at the start, so this is a prefix test. The line
        // number that follows is left unchecked.
        EXPECT_EQ(output.lines[0].rfind("Norvekraft GL: check failed at line ", 0), 0u);
        EXPECT_NE(output.lines[0].find(" (please report this bug).\r\n"), std::string::npos);
        EXPECT_EQ(gl().contextDepth(), 0);
    }
    // The device draws on afterwards.
    Pixels p;
    // The same device must still draw correctly after the three exceptions.
    frame([&](Context& c) {
        Shader s(c, kBlendOpaque, kTextureUntextured);
        drawQuad(c, makeQuad(0, 0, 2, 2, 0, 0, 0xFFFFFFFF));
        p = readFrame();
    });
    EXPECT_TRUE(closeTo(0xFFFFFF, p.at(0, 0)));
}

INSTANTIATE_TEST_SUITE_P(Targets, GLDeviceTest, ::testing::Bool(), targetName);

// extensions is the list given to the device through its options. rectangle is compared only when
// works is true.
struct CreationCase {
    const char* what;
    const char* extensions;
    bool works;
    bool rectangle;
};

// The table requires multitexture together with either form of combine; rectangle textures are
// optional and, when listed in either form, must be used.
TEST(GLDeviceCreation, ExtensionChecks) {
    const CreationCase cases[] = {
        {"nothing", "", false, false},
        {"multitexture alone", "GL_ARB_multitexture GL_ARB_texture_rectangle", false, false},
        {"combine alone", "GL_ARB_texture_env_combine GL_EXT_texture_env_combine", false, false},
        {"ARB combine", "GL_ARB_multitexture GL_ARB_texture_env_combine", true, false},
        {"EXT combine, EXT rectangle", "GL_EXT_texture_env_combine GL_ARB_multitexture GL_EXT_texture_rectangle", true,
         true},
        {"ARB rectangle", "GL_ARB_multitexture GL_ARB_texture_env_combine GL_ARB_texture_rectangle", true, true},
    };
    // Lives across the whole loop, so the boxes of all failed creations are counted together.
    TestSupport::MessageBoxRecorder boxes;
    const Platform::NativeWindow w = WindowTest::createParent(0, 0, 8, 8);
    for (const CreationCase& k : cases) {
        SCOPED_TRACE(k.what);
        GLDeviceOptions options;
        options.extensions = k.extensions;
        DebugOutputRecorder output;
        if (!k.works) {
            EXPECT_THROW(createGLDevice(w, options), Exception);
            // Missing extensions are reported by the message box and the exception, with no debug
            // line.
            EXPECT_TRUE(output.lines.empty());
            continue;
        }
        Device* d = createGLDevice(w, options);
        EXPECT_EQ(static_cast<GLDevice*>(d)->usesRectangleTextures(), k.rectangle);
        EXPECT_EQ(static_cast<GLDevice*>(d)->stats.textures, 1);  // the fallback
        d->release();
        EXPECT_TRUE(output.lines.empty());
    }
    // Three failed creations, one message box.
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].caption, "Norvekraft GL error");
    EXPECT_EQ(boxes.calls()[0].style, Platform::kMbTaskModal | Platform::kMbIconError);
    // Compares only the start of the text, so whatever follows the first line is free to vary.
    EXPECT_EQ(boxes.calls()[0].text.rfind("Multitexturing with texture-env-combine not support by OpenGL.\n", 0), 0u);
    WindowTest::destroyParent(w);
}

TEST(GLDeviceCreation, WindowThatIsNotThere) {
    // Unlike missing extensions, a bad window is expected to write a failed-check line, exactly
    // one.
    DebugOutputRecorder output;
    // Neither an X error nor a null device context may take the process down.
    EXPECT_THROW(createGLDevice(0x7FFFFFF0), Exception);
    ASSERT_EQ(output.lines.size(), 1u);
    EXPECT_EQ(output.lines[0].rfind("Norvekraft GL: check failed at line ", 0), 0u);
}

}  // namespace

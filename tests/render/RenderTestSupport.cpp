/*
 * Gives render tests their fixture and helpers: a window with a GL device on it, frame readback,
 * colour comparison, capture of debug output, and a small PNG writer. A DeviceTest draws through
 * frame, which wraps a function as a scene for the device. Pixels from readFrame are 0xRRGGBB with
 * the top row first, the form closeTo compares.
 */
#include "tests/render/RenderTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/DebugOutput.h"
#include "render/GLApi.h"
#include "render/Texture.h"
#include "tests/ui/WindowTestSupport.h"

using namespace RenderTest;

Pixels RenderTest::readFrame() {
    // The viewport supplies the size only; reading starts at (0, 0), so the viewport is expected
    // to start there too.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    Pixels p;
    p.width = static_cast<unsigned>(viewport[2]);
    p.height = static_cast<unsigned>(viewport[3]);
    std::vector<std::uint32_t> raw(p.width * p.height);
    // The back buffer is undefined after a swap, so the frame must be read before one.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glFinish();
    glReadPixels(0, 0, viewport[2], viewport[3], DXBlit::Gl::kBgra, GL_UNSIGNED_BYTE, raw.data());
    p.rgb.resize(raw.size());
    for (unsigned y = 0; y < p.height; ++y)  // GL rows run from the bottom
        for (unsigned x = 0; x < p.width; ++x) p.rgb[y * p.width + x] = raw[(p.height - 1 - y) * p.width + x] & 0xFFFFFF;
    return p;
}

::testing::AssertionResult RenderTest::closeTo(std::uint32_t expected, std::uint32_t actual, int tolerance) {
    // Compares blue, green and red separately and ignores the top byte. With tolerance 2, 0x102030
    // against 0x102033 fails, as blue differs by 3.
    for (int shift = 0; shift < 24; shift += 8) {
        const int e = static_cast<int>((expected >> shift) & 0xFF), a = static_cast<int>((actual >> shift) & 0xFF);
        if (std::abs(e - a) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "expected %06X, got %06X", expected & 0xFFFFFF, actual & 0xFFFFFF);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

namespace {
void recordLine(void* context, const char* text) {
    static_cast<DebugOutputRecorder*>(context)->lines.emplace_back(text);
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    // Copies exactly four characters, leaving out the terminating null.
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(&out[start], out.size() - start));
}
}  // namespace

DebugOutputRecorder::DebugOutputRecorder() { Platform::setDebugOutputHook(recordLine, this); }
// The hook holds a pointer to this object, so it must be removed before the object goes away.
DebugOutputRecorder::~DebugOutputRecorder() { Platform::setDebugOutputHook(nullptr, nullptr); }

// argb holds width * height values as 0xAARRGGBB, top row first, and is written as 8-bit RGBA. The
// image data is not compressed, only split into stored deflate blocks.
std::vector<std::uint8_t> RenderTest::makePng(unsigned width, unsigned height, const std::vector<std::uint32_t>& argb) {
    std::vector<std::uint8_t> raw;
    for (unsigned y = 0; y < height; ++y) {
        raw.push_back(0);  // filter None
        for (unsigned x = 0; x < width; ++x) {
            const std::uint32_t c = argb[y * width + x];
            raw.insert(raw.end(), {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c), std::uint8_t(c >> 24)});
        }
    }
    std::vector<std::uint8_t> z = {0x78, 0x01};
    std::size_t pos = 0;
    do {
        const std::size_t n = std::min<std::size_t>(raw.size() - pos, 65535);
        // Stored blocks begin on a byte boundary, so the final flag, the zero type bits and the
        // padding make up one whole byte. 70000 raw bytes give blocks of 65535 and 4465.
        z.push_back(pos + n == raw.size() ? 1 : 0);
        z.insert(z.end(), {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(~n), std::uint8_t(~n >> 8)});
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos), raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    std::uint32_t a = 1, b = 0;
    // b must add the a that was just updated, which the comma operator's order ensures.
    for (std::uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
    put32(z, b << 16 | a);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    put32(ihdr, width);
    put32(ihdr, height);
    // Bit depth 8 and colour type 6 (RGBA), then compression, filter and interlace methods, all 0.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

void DeviceTest::SetUp() {
    window = WindowTest::createParent(0, 0, kWindowWidth, kWindowHeight);
    DXBlit::GLDeviceOptions options;
    options.allowRectangleTextures = GetParam();
    device = DXBlit::createGLDevice(window, options);
    // Without this check a driver lacking rectangle textures could run the same path under both
    // parameters.
    ASSERT_EQ(gl().usesRectangleTextures(), GetParam()) << "the driver lacks rectangle textures";
}

void DeviceTest::TearDown() {
    // GoogleTest calls TearDown even after a fatal failure in SetUp, so the device may be null. It
    // goes before the window it was created on.
    if (device) device->release();
    WindowTest::destroyParent(window);
}

void DeviceTest::frame(std::function<void(DXBlit::Context&)> body) {
    // The scene lives only until this function returns, so body may safely capture the test's
    // locals by reference if render finishes with it by then.
    FunctionScene scene(std::move(body));
    device->render(scene);
}

DXBlit::StaticTexture* DeviceTest::solidTexture(unsigned width, unsigned height, std::uint32_t argb) {
    std::vector<std::uint32_t> texels(width * height, argb);
    // The caller gets the raw pointer; the fixture does not keep it.
    DXBlit::StaticTexture* t = device->createTexture(width, height);
    t->update(texels.data(), width, 0, 0, width, height);
    return t;
}

std::string RenderTest::targetName(const ::testing::TestParamInfo<bool>& info) {
    // GoogleTest puts this in the test name, so it must be unique and use only letters, digits and
    // underscores.
    return info.param ? "Rectangle" : "PowerOfTwo2D";
}

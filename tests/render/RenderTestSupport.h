// Shared fixtures of the rendering tests: a window with a device on it, a
// scene made of a function, pixels read back from the frame being drawn.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/NativeWindow.h"
#include "render/Device.h"
#include "render/GLDevice.h"

namespace RenderTest {

constexpr unsigned kWindowWidth = 64;
constexpr unsigned kWindowHeight = 48;
// What render clears to: red 0, green and blue 0.2.
constexpr std::uint32_t kClearColour = 0x003333;

struct FunctionScene : DXBlit::Scene {
    std::function<void(DXBlit::Context&)> body;
    explicit FunctionScene(std::function<void(DXBlit::Context&)> f) : body(std::move(f)) {}
    void draw(DXBlit::Context& context) override { body(context); }
};

// The frame's pixels drawn so far, 0x00RRGGBB, rows from the top. Only
// inside Scene::draw.
struct Pixels {
    unsigned width = 0, height = 0;
    std::vector<std::uint32_t> rgb;
    std::uint32_t at(unsigned x, unsigned y) const { return rgb[y * width + x]; }
};
Pixels readFrame();

// Each channel of a and b within tolerance.
::testing::AssertionResult closeTo(std::uint32_t expected, std::uint32_t actual, int tolerance = 2);

// Captures debugger output while it lives.
class DebugOutputRecorder {
public:
    DebugOutputRecorder();
    ~DebugOutputRecorder();
    DebugOutputRecorder(const DebugOutputRecorder&) = delete;
    DebugOutputRecorder& operator=(const DebugOutputRecorder&) = delete;
    std::vector<std::string> lines;
};

// A small RGBA PNG made of stored deflate blocks.
std::vector<std::uint8_t> makePng(unsigned width, unsigned height, const std::vector<std::uint32_t>& argb);

// A window with a device; the parameter says whether rectangle textures may
// be used (false: the power-of-two 2D path).
class DeviceTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override;
    void TearDown() override;
    // Renders one frame with the function as the scene.
    void frame(std::function<void(DXBlit::Context&)> body);
    DXBlit::StaticTexture* solidTexture(unsigned width, unsigned height, std::uint32_t argb);
    DXBlit::GLDevice& gl() { return *static_cast<DXBlit::GLDevice*>(device); }

    Platform::NativeWindow window = 0;
    DXBlit::Device* device = nullptr;
};

std::string targetName(const ::testing::TestParamInfo<bool>& info);

}  // namespace RenderTest

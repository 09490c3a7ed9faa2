// The plug-in's message boxes on Linux through the test host: a display that
// takes the connection and never answers must not hang the host.
#include <gtest/gtest.h>

#include "tests/SilentDisplay.h"
#include "tests/integration/Plugin.h"

namespace {

TEST(MessageBox, ABadChunkWithASilentDisplayGoesToStderr) {
    TestSupport::SilentDisplay silent;
    ASSERT_TRUE(silent.listening());
    vsthost::TestHost host;
    ASSERT_TRUE(integration::openPlugin(host));
    TestSupport::DisplayVariable variable(silent.name());
    ::testing::internal::CaptureStderr();
    host.setChunk({1, 2, 3}, false);
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("Error loading chunk"), std::string::npos) << written;
}

}  // namespace

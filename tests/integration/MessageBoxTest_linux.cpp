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

// Without a display the editor cannot open: the user hears of it once, not
// once for the window and again for its timer.
TEST(MessageBox, AFailedEditorOpenSaysSoOnce) {
    vsthost::TestHost host;
    ASSERT_TRUE(integration::openPlugin(host));
    TestSupport::DisplayVariable variable("");
    ::testing::internal::CaptureStderr();
    host.openEditor(nullptr);
    host.idleEditor();
    host.closeEditor();
    const std::string written = ::testing::internal::GetCapturedStderr();
    std::size_t messages = 0;
    for (std::size_t at = written.find("Error!: "); at != std::string::npos; at = written.find("Error!: ", at + 1))
        ++messages;
    EXPECT_EQ(messages, 1u) << written;
    EXPECT_NE(written.find("Error!: Failed to create a control.\n"), std::string::npos) << written;
}

}  // namespace

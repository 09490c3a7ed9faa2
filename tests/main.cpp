/*
 * Runs the gtest suite, calling resetUserFolder once before it and again, together with
 * failOnMessageBox, as each test starts.
 */
#include <gtest/gtest.h>

#include "tests/TestSupport.h"

namespace {

class ResetEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        TestSupport::resetUserFolder();
        TestSupport::failOnMessageBox();
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Covers code that runs before the first OnTestStart, such as suite set-up.
    TestSupport::resetUserFolder();
    TestSupport::keepGLDriverLoaded();
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetEachTest);
    return RUN_ALL_TESTS();
}

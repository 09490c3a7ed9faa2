// The Linux interposers see the C library's calls too.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "tests/hardening/AudioRules.h"

TEST(AudioRules, TheLinuxInterposersSeeTheCLibrary) {
    std::mutex m;
    AudioRules::reset();
    AudioRules::watchThisThread(true);
    void* p = std::malloc(10);
    // Hands the pointer to code the compiler cannot see through, so it must keep the malloc and
    // free pair.
    asm volatile("" : : "r"(p) : "memory");
    std::free(p);
    m.lock();
    m.unlock();
    const ssize_t written = write(1, "", 0);
    // Watching ends before the expectations, whose own allocations would otherwise be counted.
    AudioRules::watchThisThread(false);
    EXPECT_EQ(written, 0);
    const AudioRules::Counts counts = AudioRules::counts();
    EXPECT_EQ(counts.allocations, 1);
    EXPECT_EQ(counts.frees, 1);
    // One, not two: pthread_mutex_unlock has no interposer.
    EXPECT_EQ(counts.locks, 1);
    EXPECT_EQ(counts.systemCalls, 1);
}

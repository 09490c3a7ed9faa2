// The maker's page on Linux: xdg-open started without the host's descriptors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/WebPage.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(WebPage, XdgOpenGetsTheAddressAndNoneOfTheHostsDescriptors) {
    char pattern[] = "/tmp/brisolen-webpage-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string report = folder + "/report", done = folder + "/done";
    // A stand-in for xdg-open early in PATH: it reports its argument and
    // where each of its open descriptors leads.
    {
        std::ofstream script(folder + "/xdg-open");
        script << "#!/bin/sh\n"
                  "{ echo \"address $1\"; for f in /proc/$$/fd/*; do readlink \"$f\"; done; } > '" << report << "'\n"
                  "touch '" << done << "'\n";
    }
    ASSERT_EQ(chmod((folder + "/xdg-open").c_str(), 0755), 0);
    // Descriptors a host holds without close-on-exec, as many do.
    const std::string marker = folder + "/host-file";
    const int hostFile = open(marker.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(hostFile, 0);
    int hostPipe[2];
    ASSERT_EQ(pipe(hostPipe), 0);

    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (folder + ":" + oldPath).c_str(), 1);
    const bool started = Platform::openSystemWebPage("https://norvekraft.example/?a=1&b='2'");
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(started);
    // Wait for the script, however long the machine takes.
    while (access(done.c_str(), F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));

    const std::string seen = slurp(report);
    EXPECT_NE(seen.find("address https://norvekraft.example/?a=1&b='2'\n"), std::string::npos) << seen;
    EXPECT_EQ(seen.find(marker), std::string::npos) << "the host's file was inherited:\n" << seen;
    struct stat pipeInfo {};
    ASSERT_EQ(fstat(hostPipe[1], &pipeInfo), 0);
    const std::string pipeName = "pipe:[" + std::to_string(pipeInfo.st_ino) + "]";
    EXPECT_EQ(seen.find(pipeName), std::string::npos) << "the host's pipe was inherited:\n" << seen;
    close(hostFile);
    close(hostPipe[0]);
    close(hostPipe[1]);
    for (const char* name : {"/xdg-open", "/report", "/done", "/host-file"}) unlink((folder + name).c_str());
    rmdir(folder.c_str());
}

}  // namespace

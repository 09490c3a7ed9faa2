// The defaults file on real Linux file systems: FIFOs and devices, symbolic
// links, permissions, missing parents, read-only and full file systems and a
// file-size limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "reverb/Reverb.h"
#include "tests/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Sets up real links, permissions, mounts and limits under XDG_CONFIG_HOME and checks that Reverb
// reads and saves its defaults correctly on them. A test shapes the file system, creates an
// instance or saves, then compares file bytes with bankOf and looks at modes and leftover names.
// Set-ups that would affect the whole process, such as mounts and size limits, run in a forked
// child that reports through its exit code. Table cases tidy up after themselves because the next
// one creates the same folders again.
Reverb* newReverb() { return new Reverb(&TestSupport::hostCallback); }

// The variable is read anew on each call, so the paths built from it follow a setenv. It must be
// set, since a string cannot be made from null.
std::string userFolder() { return std::getenv("XDG_CONFIG_HOME"); }
std::string makerFolder() { return userFolder() + "/Norvekraft"; }
std::string defaultsPath() { return TestSupport::defaultsFilePath(); }

// Follows links and keeps the set-ID and sticky bits along with the permissions. A file that
// cannot be examined gives 0, which no case expects as a mode.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// lstat looks at the link itself, so a dangling link counts as well.
bool isLink(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Removes what a case left in the maker folder (links, FIFOs, folders, files).
void clearMakerFolder() {
    for (const std::string& name : TestSupport::filesIn(makerFolder())) {
        const std::string path = makerFolder() + "/" + name;
        // rmdir fails on anything but a folder, and unlink then takes the rest. For a link this
        // removes the link and leaves its target alone.
        if (rmdir(path.c_str()) != 0) unlink(path.c_str());
    }
}

// The new instance first reads whatever defaults file is in place, then has parameter 4
// overwritten. The result depends on value alone only while such a file differs from the factory
// bank in nothing but parameter 4, as is the case in these tests.
Bytes bankOf(float value) {
    std::unique_ptr<Reverb> r(newReverb());
    r->setParameter(4, value);
    Bytes chunk;
    r->buildChunk(false, chunk);
    return chunk;
}

TEST(DefaultsOnLinux, OnlyARegularFileIsRead) {
    struct Case {
        const char* what;
        // Returns nothing because the ASSERT macros inside need a function they can leave with a
        // plain return.
        std::function<void(const std::string&)> make;
    };
    // Each entry puts something at the defaults path that a plain open and read would handle
    // badly: the FIFO blocks, and /dev/zero delivers bytes without end.
    const Case cases[] = {
        // Opening a FIFO for reading waits for a writer: instance creation hung.
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
        {"a folder", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }},
        {"a link to a device", [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); }},
        {"a dangling link", [](const std::string& p) { ASSERT_EQ(symlink("nowhere", p.c_str()), 0); }},
    };
    // 0.25 is also parameter 4's factory value, so this equals the state of an untouched instance.
    // It is built before the folder exists, so no file has a say in it.
    const Bytes factory = bankOf(0.25f);
    ASSERT_EQ(mkdir(makerFolder().c_str(), 0755), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make(defaultsPath());
        std::unique_ptr<Reverb> r(newReverb());  // no message box: absent, not damaged
        Bytes state;
        r->buildChunk(false, state);
        EXPECT_EQ(state, factory) << "the factory bank alone";
        clearMakerFolder();
    }
}

TEST(DefaultsOnLinux, SavingThroughASymbolicLinkReplacesItsTarget) {
    struct Case {
        const char* what;
        const char* link;  // relative to the maker folder; "%" stands for the target folder
        mode_t mode;       // of the existing target; 0: no target yet
    };
    // The relative link counts from the folder that holds it, so ../elsewhere leads from
    // Norvekraft to its neighbour. Resolving it against the working directory would miss the
    // target.
    const Case cases[] = {
        {"absolute link, private file", "%/real.defaults", 0600},
        {"relative link", "../elsewhere/real.defaults", 0640},
        {"dangling link", "%/real.defaults", 0},
    };
    const std::string elsewhere = userFolder() + "/elsewhere";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(mkdir(makerFolder().c_str(), 0755), 0);
        ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
        const std::string target = elsewhere + "/real.defaults";
        if (c.mode) {
            TestSupport::writeFile(target, bankOf(0.25f));
            ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
        }
        std::string link = c.link;
        // Turns "%/real.defaults" into the full path of the target; the relative link goes in as
        // written.
        if (link[0] == '%') link = elsewhere + link.substr(1);
        ASSERT_EQ(symlink(link.c_str(), defaultsPath().c_str()), 0);

        std::unique_ptr<Reverb> r(newReverb());
        r->setParameter(4, 0.75f);
        r->saveDefaults();
        EXPECT_TRUE(isLink(defaultsPath())) << "the link stays a link";
        EXPECT_EQ(TestSupport::readFile(target), bankOf(0.75f)) << "the target holds the new defaults";
        if (c.mode) {
            EXPECT_EQ(modeOf(target), c.mode);
        } else {
            // The mask can only be read by setting it, so it is put back at once. With a mask of
            // 022 a new file gets 0666 & ~022 = 0644.
            const mode_t mask = umask(0);
            umask(mask);
            EXPECT_EQ(modeOf(target), 0666 & ~mask);
        }
        // Both folders are listed, because a forgotten temporary file could lie beside the target
        // or beside the link.
        EXPECT_EQ(TestSupport::filesIn(elsewhere), std::vector<std::string>{"real.defaults"});
        EXPECT_EQ(TestSupport::filesIn(makerFolder()), std::vector<std::string>{"Brisolen Caverns.defaults"});
        // The target goes before its folder, since rmdir only removes empty folders, and the next
        // case's mkdir fails if one remains.
        unlink(target.c_str());
        rmdir(elsewhere.c_str());
        clearMakerFolder();
        rmdir(makerFolder().c_str());
    }
}

TEST(DefaultsOnLinux, APrivateFileStaysPrivate) {
    ASSERT_EQ(mkdir(makerFolder().c_str(), 0755), 0);
    TestSupport::writeFile(defaultsPath(), bankOf(0.25f));
    ASSERT_EQ(chmod(defaultsPath().c_str(), 0600), 0);
    std::unique_ptr<Reverb> r(newReverb());
    // The saved file must carry over the old mode; one created afresh under a common mask of 022
    // would be readable by everyone.
    r->saveDefaults();
    EXPECT_EQ(modeOf(defaultsPath()), 0600u);
}

TEST(DefaultsOnLinux, AConfigurationFolderWhoseParentsAreMissingIsMade) {
    const std::string previous = userFolder();
    // None of the three levels exists yet, so the save has to make each of them and the maker
    // folder.
    const std::string deep = previous + "/not/yet/there";
    setenv("XDG_CONFIG_HOME", deep.c_str(), 1);
    std::unique_ptr<Reverb> r(newReverb());
    r->setParameter(4, 0.75f);
    r->saveDefaults();  // no message box
    // Restored before the checks, because the path helpers and later tests depend on it. The
    // expected file is therefore spelled out from deep.
    setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    const std::string file = deep + "/Norvekraft/Brisolen Caverns.defaults";
    EXPECT_EQ(TestSupport::readFile(file), bankOf(0.75f));
    unlink(file.c_str());
    // Deepest first, as each folder must be empty before it can be removed.
    for (const char* folder : {"/not/yet/there/Norvekraft", "/not/yet/there", "/not/yet", "/not"})
        rmdir((previous + folder).c_str());
}

// Runs body in a child process (a file-system namespace of its own when it
// mounts), which exits 0 when all went as expected, 77 when the system does
// not allow the set-up, and otherwise with the number of the failed check.
struct ChildResult {
    // These initial values describe a child that never ran or could not be waited for, and the
    // caller's checks fail on them.
    bool exited = false;
    int code = -1;
    int signal = 0;
};

ChildResult inChild(const std::function<int()>& body) {
    ChildResult result;
    const pid_t child = fork();
    // _exit skips the exit handlers and the buffered output copied from the parent, which would
    // otherwise run or be printed twice.
    if (child == 0) _exit(body());
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return result;
    result.exited = WIFEXITED(status);
    result.code = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

// A tmpfs of our own at folder, private to this process.
bool mountOwnTmpfs(const std::string& folder, const char* options) {
    // The order matters: first a namespace of its own, then private propagation for the whole tree
    // so that no mount reaches the parent, then the tmpfs. It disappears with the child, and a
    // system that forbids any step makes the case a skip.
    return unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", folder.c_str(), "tmpfs", 0, options) == 0;
}

TEST(DefaultsOnLinux, AFailedSaveSaysWhyAndLeavesNothingBehind) {
    struct Case {
        const char* what;
        const char* reason;  // the message's second line
        // Prepares the user folder after the first save; false: not possible here.
        std::function<bool(const std::string& folder)> spoil;
        const char* mountOptions;  // null: no file system of its own
    };
    const Case cases[] = {
        {"read-only file system", "The folder or the file is read-only.",
         [](const std::string& folder) {
             // A remount changes only the flags, so the file from the first save stays and can
             // still be read.
             return mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
         },
         "size=1m"},
        {"full file system", "The disk is full.",
         [](const std::string& folder) {
             const int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
             static const char block[4096] = {};
             // Whole blocks fill the disk quickly, and single bytes then use up any remainder. If
             // the open failed, both loops stop at once and the case is skipped.
             while (write(fd, block, sizeof block) > 0) {
             }
             while (write(fd, block, 1) > 0) {
             }
             close(fd);
             return fd >= 0;
         },
         "size=256k"},
        // Under ulimit -f the host died of SIGXFSZ and the temporary stayed.
        {"file-size limit", "The file is larger than this program may write.",
         [](const std::string&) {
             rlimit limit{};
             getrlimit(RLIMIT_FSIZE, &limit);
             // Only the soft limit drops, and only in the child. A write beyond 100 bytes raises
             // SIGXFSZ, whose default action ends the process, so the save must hold that signal
             // off to report the reason.
             limit.rlim_cur = 100;
             return setrlimit(RLIMIT_FSIZE, &limit) == 0;
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = userFolder() + "/mounted";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        const ChildResult result = inChild([&]() -> int {
            if (c.mountOptions && !mountOwnTmpfs(folder, c.mountOptions)) return 77;
            setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
            const std::string file = folder + "/Norvekraft/Brisolen Caverns.defaults";
            std::unique_ptr<Reverb> r(newReverb());
            r->setParameter(4, 0.25f);
            r->saveDefaults();
            const Bytes old = TestSupport::readFile(file);
            // Without a good first save there would be no old file to preserve, and the later
            // comparisons would mean nothing.
            if (old.empty()) return 1;
            if (!c.spoil(folder)) return 77;
            r->setParameter(4, 0.75f);
            // Set up after the first save, so the count covers the failing one alone.
            TestSupport::MessageBoxRecorder boxes;
            r->saveDefaults();
            if (boxes.calls().size() != 1) return 2;
            const std::string& text = boxes.calls()[0].text;
            if (text != "The defaults could not be saved to \"" + file + "\".\n" + c.reason +
                            "\nThe previous defaults are kept.") {
                std::fprintf(stderr, "message: %s\n", text.c_str());
                return 3;
            }
            if (TestSupport::readFile(file) != old) return 4;
            if (TestSupport::filesIn(folder + "/Norvekraft") != std::vector<std::string>{"Brisolen Caverns.defaults"})
                return 5;
            if (std::abs(r->param(4).defaultValue - 0.25f) > 1e-6) return 6;  // the old defaults stay
            struct sigaction now {};
            // With null for the new action the call only reads the present one.
            sigaction(SIGXFSZ, nullptr, &now);
            if (now.sa_handler != SIG_DFL) return 7;  // the host's disposition is back
            return 0;
        });
        rmdir(folder.c_str());
        // Printing and moving on skips this case alone; a skip of the test would drop the
        // remaining cases too.
        if (result.exited && result.code == 77) {
            std::printf("skipped: %s (not allowed on this system)\n", c.what);
            continue;
        }
        EXPECT_TRUE(result.exited) << "killed by signal " << result.signal;
        EXPECT_EQ(result.code, 0) << "failed check " << result.code;
    }
}

}  // namespace

/*
 * Starts the tool as a child process, waits for it to end and returns its exit status with what it
 * wrote to standard output and standard error. A run gets its own numbered folder below one
 * temporary root, and both streams go to files there, so a long output cannot fill a pipe and
 * block the child. The root is made at first use and removed when the process exits normally. The
 * paths come from environment variables, read again at each call.
 */
#include "tests/tools/render/ToolRunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace RenderTest {

namespace {

// An empty variable counts as unset, so a caller gets a non-empty value or an exception.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) throw std::runtime_error(std::string(name) + " is not set (run through ctest)");
    return v;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Scratch {
    std::string root;
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "render-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root = pattern;
    }
    ~Scratch() {
        // The overload with an error code reports a failed removal there, as a destructor must not
        // throw.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

}  // namespace

std::string toolPath() { return env("BRISOLEN_RENDER"); }
std::string pluginPath() { return env("BRISOLEN_PLUGIN"); }
std::string noEntryPath() { return env("BRISOLEN_NOENTRY"); }

std::string scratchFolder() {
    static int counter = 0;
    const std::string folder = scratch().root + "/" + std::to_string(++counter);
    std::filesystem::create_directories(folder);
    return folder;
}

ToolRun runTool(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    const std::string folder = scratchFolder();
    const std::string outPath = folder + "/stdout", errPath = folder + "/stderr";
    std::vector<std::string> argStore{toolPath()};
    argStore.insert(argStore.end(), args.begin(), args.end());
    // These pointers lead into argStore, which must not change until the child has started; the
    // null pointer ends the list.
    std::vector<char*> argv;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // The comparison includes the '=', so "PATH=x" replaces an inherited "PATH=/bin" but
        // leaves "PATHS=y" alone. Dropping the old entry first keeps a name from appearing twice.
        for (const std::string& x : extraEnv)
            if (entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
        if (!replaced) envStore.push_back(entry);
    }
    envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + argStore[0]);
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so it is repeated.
    while (waitpid(pid, &status, 0) < 0) {
    }
    ToolRun r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    return r;
}

}  // namespace RenderTest

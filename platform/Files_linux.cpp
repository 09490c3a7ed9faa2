#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <ctime>

#include "platform/Files.h"

namespace {

Platform::WriteResult failure(int error) {
    Platform::WriteResult r;
    switch (error) {
    case EROFS:
    case EACCES:
    case EPERM: r.error = Platform::WriteError::readOnly; break;
    case ENOSPC:
    case EDQUOT: r.error = Platform::WriteError::diskFull; break;
    case ENOTDIR: r.error = Platform::WriteError::notAFolder; break;
    case EFBIG: r.error = Platform::WriteError::tooLarge; break;
    default:
        r.error = Platform::WriteError::other;
        r.systemText = std::strerror(error);
        break;
    }
    return r;
}

// A file-size limit (ulimit -f) raises SIGXFSZ, which ends the host by
// default: while a write runs it is ignored, so the write fails with EFBIG
// instead, and the host's disposition comes back afterwards. Saves are rare:
// one at a time keeps the saved disposition right.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored() : lock(mutex) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        restore = sigaction(SIGXFSZ, &ignore, &previous) == 0;
    }
    ~FileSizeSignalIgnored() {
        if (restore) sigaction(SIGXFSZ, &previous, nullptr);
    }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock;
    struct sigaction previous {};
    bool restore = false;
};
std::mutex FileSizeSignalIgnored::mutex;

int writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a save must replace: path, or the end of its chain of symbolic
// links (which need not exist yet). Replacing the link itself would leave its
// target with the old contents.
std::string linkTarget(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return path;
        target.resize(static_cast<std::size_t>(n));
        path = target[0] == '/' ? target : folderOf(path) + "/" + target;
    }
    return path;
}

// A new name beside path for each call, in this process and across
// processes; O_EXCL makes it certain, the clock makes a clash unlikely.
std::string temporaryName(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".tmp%d-%u-%08lx", static_cast<int>(getpid()), counter.fetch_add(1),
                  static_cast<unsigned long>(now.tv_nsec) & 0xFFFFFFFFul);
    return path + suffix;
}

}  // namespace

Platform::ReadResult Platform::readFile(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& out) {
    out.clear();
    // O_NONBLOCK: opening a FIFO for reading would wait for a writer forever.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::missing : ReadResult::failed;
    struct stat info {};
    ReadResult result = ReadResult::ok;
    if (fstat(fd, &info) != 0) {
        result = ReadResult::failed;
    } else if (!S_ISREG(info.st_mode)) {
        result = ReadResult::missing;
    } else if (static_cast<unsigned long long>(info.st_size) >= limit) {
        result = ReadResult::tooLarge;
    } else {
        // Regular files ignore O_NONBLOCK; clear it anyway for file systems that do not.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        out.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = read(fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        if (done != out.size()) result = ReadResult::failed;
    }
    close(fd);
    if (result != ReadResult::ok) out.clear();
    return result;
}

bool Platform::createFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0) return true;
    struct stat info {};
    return errno == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Platform::WriteResult Platform::createFolders(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? WriteResult{} : failure(ENOTDIR);
    if (errno == ENOTDIR) return failure(ENOTDIR);
    const std::string parent = folderOf(path);
    if (parent != path && parent != "/" && parent != ".") {
        const WriteResult above = createFolders(parent);
        if (!above.ok()) return above;
    }
    if (mkdir(path.c_str(), 0777) == 0) return {};
    const int error = errno;
    if (error == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    return failure(error == EEXIST ? ENOTDIR : error);
}

Platform::WriteResult Platform::replaceFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const std::string target = linkTarget(path);
    struct stat old {};
    const bool exists = stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryName(target);
        // O_EXCL: never a file another save is writing. New files get the
        // usual 0666 less the umask.
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return failure(errno);
    }
    if (fd < 0) return failure(EEXIST);

    int error = 0;
    {
        FileSizeSignalIgnored quiet;
        error = writeAll(fd, data, size);
    }
    if (!error && exists && fchmod(fd, old.st_mode & 0777) != 0) error = errno;
    if (!error && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && !error) error = errno;
    if (!error && rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error) {
        unlink(temporary.c_str());
        return failure(error);
    }
    // The rename itself reaches the disk with its folder.
    const int folder = open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return {};
}

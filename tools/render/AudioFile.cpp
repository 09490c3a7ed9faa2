/*
 * Reads audio for the renderer and writes results that appear under their final name only when
 * complete. InputFile checks the file once at opening, then hands out interleaved frames from
 * where the last read stopped. For output, chooseFormat turns option text or an extension into the
 * format code an OutputFile is opened with. OutputFile and writeFileAtomically both fill a file
 * from makeTemporary and finish through renameOver. An OutputFile needs its writes followed by one
 * commit, after which it takes no more frames.
 */
#include "tools/render/AudioFile.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/render/Host.h"

namespace Render {

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes of a UTF-8 path can be where char is signed.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string extensionOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "takes.v2/out" has no extension, while
    // "takes.v2/out.WAV" gives "wav".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return lower(path.substr(dot + 1));
}

struct Container {
    const char* name;
    int major;
    int defaultSub;
};

// Names are compared after lower(), so they must be lower case. The first entry is also the
// fallback of chooseFormat for an unknown extension, so WAV has to stay first.
constexpr Container kContainers[] = {
    {"wav", SF_FORMAT_WAV, SF_FORMAT_FLOAT},   {"aiff", SF_FORMAT_AIFF, SF_FORMAT_FLOAT},
    {"aif", SF_FORMAT_AIFF, SF_FORMAT_FLOAT},  {"flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_24},
    {"ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
};

struct Subtype {
    const char* name;
    int sub;
};

// No sub here may be 0, since chooseFormat uses 0 to mean that no name matched.
constexpr Subtype kSubtypes[] = {{"16", SF_FORMAT_PCM_16},    {"24", SF_FORMAT_PCM_24},
                                 {"32", SF_FORMAT_PCM_32},    {"float", SF_FORMAT_FLOAT},
                                 {"double", SF_FORMAT_DOUBLE}, {"vorbis", SF_FORMAT_VORBIS}};

// A fresh file beside path, so that the rename stays on one file system.
int makeTemporary(const std::string& path, std::string& temporary, const std::string& option) {
    std::vector<char> name(path.begin(), path.end());
    const char suffix[] = ".partial-XXXXXX";
    // mkstemp overwrites the six X characters in place, so it needs a writable buffer ending in a
    // null. sizeof suffix counts that null, so it is copied too.
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    const int fd = mkstemp(name.data());
    if (fd < 0) throw Failure(option + ": cannot create a file beside it: " + std::strerror(errno));
    temporary = name.data();
    // mkstemp makes 0600; give the output the permissions a plain create would.
    const mode_t mask = umask(0);
    // The mask can be read only by setting it, so the old value is put back at once. With a mask
    // of 022 the file gets 0666 & ~022 = 0644.
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) {
        // Not fatal: the file is only less readable by others.
    }
    return fd;
}

void renameOver(const std::string& temporary, const std::string& path, const std::string& option) {
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved first, because unlink may change errno before the message is built.
        const int error = errno;
        unlink(temporary.c_str());
        throw Failure(option + ": cannot replace it: " + std::strerror(error));
    }
}

}  // namespace

InputFile::InputFile(const std::string& path) : path(path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) throw Failure(path + ": cannot open: " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) throw Failure(path + ": is a folder, not an audio file");
    SF_INFO info{};
    // Without a handle, sf_strerror(nullptr) reports why the last open failed.
    file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) throw Failure(path + ": cannot read as audio: " + sf_strerror(nullptr));
    if (info.channels < 1 || info.channels > 2) {
        // The destructor does not run when a constructor throws, so each check after the open
        // closes the file itself.
        sf_close(file);
        throw Failure(path + ": has " + std::to_string(info.channels) + " channels; mono or stereo only");
    }
    if (info.samplerate < 8000 || info.samplerate > 768000) {
        sf_close(file);
        throw Failure(path + ": sample rate " + std::to_string(info.samplerate) + " Hz is outside 8000..768000");
    }
    channelCount = info.channels;
    sampleRate = info.samplerate;
    frameCount = info.frames;
}

InputFile::~InputFile() {
    if (file) sf_close(file);
}

// The count is in frames, not samples: 512 stereo frames need room for 1024 floats. At the end of
// the file the result is 0.
std::int64_t InputFile::read(float* frames, std::int64_t count) {
    const sf_count_t got = sf_readf_float(file, frames, count);
    // A short count alone is just the end of the file; only the library's error state tells a
    // failed read apart from it.
    if (got < count && sf_error(file) != SF_ERR_NO_ERROR)
        throw Failure(path + ": read error: " + sf_strerror(file));
    return got;
}

std::int64_t InputFile::read(double* frames, std::int64_t count) {
    const sf_count_t got = sf_readf_double(file, frames, count);
    if (got < count && sf_error(file) != SF_ERR_NO_ERROR)
        throw Failure(path + ": read error: " + sf_strerror(file));
    return got;
}

int chooseFormat(const std::string& formatOption, const std::string& path, int channels, int rate) {
    std::string containerText = extensionOf(path);
    std::string subText;
    const bool fromOption = !formatOption.empty();
    if (fromOption) {
        const std::size_t colon = formatOption.find(':');
        // Without a colon the position is npos and substr takes the whole text. "FLAC:16" gives
        // "flac" and "16"; "ogg" leaves subText empty, so the container's default applies.
        containerText = lower(formatOption.substr(0, colon));
        if (colon != std::string::npos) subText = lower(formatOption.substr(colon + 1));
    }
    const Container* container = nullptr;
    for (const Container& c : kContainers)
        if (containerText == c.name) container = &c;
    // An unknown type is an error only when --format named it. An unknown extension, or none,
    // gives WAV.
    if (!container) {
        if (fromOption) throw Failure("--format " + formatOption + ": unknown type (wav, aiff, flac or ogg)", 2);
        container = &kContainers[0];
    }
    int sub = container->defaultSub;
    if (!subText.empty()) {
        sub = 0;
        for (const Subtype& s : kSubtypes)
            if (subText == s.name) sub = s.sub;
        if (!sub) throw Failure("--format " + formatOption + ": unknown sample type (16, 24, 32, float, double, vorbis)", 2);
    }
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = container->major | sub;
    // Both names can be known and still not fit together: "flac:float" passes the two lookups and
    // is refused here.
    if (!sf_format_check(&info))
        throw Failure((fromOption ? "--format " + formatOption : path) + ": " + container->name +
                          " cannot hold this sample type at " + std::to_string(rate) + " Hz",
                      2);
    return info.format;
}

std::string describeFormat(int format) {
    // Zeroed so that name stays null when libsndfile does not know the code; the text then shows
    // "?".
    SF_FORMAT_INFO major{}, sub{};
    major.format = format & SF_FORMAT_TYPEMASK;
    sub.format = format & SF_FORMAT_SUBMASK;
    sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major);
    sf_command(nullptr, SFC_GET_FORMAT_INFO, &sub, sizeof sub);
    return std::string(major.name ? major.name : "?") + ", " + (sub.name ? sub.name : "?");
}

bool formatClips(int format) {
    const int sub = format & SF_FORMAT_SUBMASK;
    return sub != SF_FORMAT_FLOAT && sub != SF_FORMAT_DOUBLE && sub != SF_FORMAT_VORBIS;
}

OutputFile::OutputFile(const std::string& path, int format, int channels, int rate) : path(path) {
    const int fd = makeTemporary(path, temporary, path);
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    // SF_TRUE hands the descriptor to libsndfile, so the later sf_close closes it as well.
    file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file) {
        close(fd);
        unlink(temporary.c_str());
        throw Failure(path + ": cannot write: " + sf_strerror(nullptr));
    }
    // Integer formats clip overs instead of wrapping them round.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

OutputFile::~OutputFile() {
    if (file) sf_close(file);
    // The name is non-empty until commit succeeds, so an output abandoned by an exception is
    // removed here.
    if (!temporary.empty()) unlink(temporary.c_str());
}

void OutputFile::fail(const char* what) {
    // Reads the error from the open handle, so it must be called before file is closed.
    const std::string reason = sf_strerror(file);
    throw Failure(path + ": " + what + ": " + reason);
}

void OutputFile::write(const float* frames, std::int64_t count) {
    if (sf_writef_float(file, frames, count) != count) fail("write error");
}

void OutputFile::write(const double* frames, std::int64_t count) {
    if (sf_writef_double(file, frames, count) != count) fail("write error");
}

void OutputFile::commit() {
    // Closing comes before the rename because libsndfile may still write header and buffered data
    // then, and a failure there must leave the target alone.
    const int status = sf_close(file);
    // Cleared before the throw below, or the destructor would close the handle twice.
    file = nullptr;
    if (status != 0) throw Failure(path + ": cannot finish writing: " + sf_error_number(status));
    renameOver(temporary, path, path);
    // The name no longer exists after the rename; clearing it tells the destructor that there is
    // nothing to remove.
    temporary.clear();
}

void writeFileAtomically(const std::string& path, const std::uint8_t* data, std::size_t size,
                         const std::string& option) {
    std::string temporary;
    const int fd = makeTemporary(path, temporary, option);
    std::size_t done = 0;
    while (done < size) {
        // write may take only part of the data: if 4 of 10 bytes go through, the next turn offers
        // the other 6. A call interrupted by a signal is repeated.
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = errno;
            close(fd);
            unlink(temporary.c_str());
            throw Failure(option + ": write error: " + std::strerror(error));
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so this is checked before the target
    // is replaced.
    if (close(fd) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        throw Failure(option + ": write error: " + std::strerror(error));
    }
    renameOver(temporary, path, option);
}

}  // namespace Render

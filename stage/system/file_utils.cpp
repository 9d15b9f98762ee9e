/*
 * Finds resource files by name and reads or writes whole files. A name goes through
 * fullPathForFilename, which gives a path or an empty string; readBounded turns an empty path into
 * "not found", so the by-name readers can pass the result straight on. Reads stop at a bound set
 * by the file's kind, and writes of ordinary files go through a temporary file and a rename.
 * Failures come back as false or an empty value with a reason in text. The search paths and the
 * writable folder are plain members without a lock, while reading and writing by path are static
 * and use neither.
 */
#include "stage/system/file_utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "stage/base/log.h"
#include "stage/system/property_list.h"

namespace stage {

namespace fs = std::filesystem;

namespace {

// Empty stays empty instead of becoming "/", the root folder; getWritablePath relies on this to
// tell that no folder is set.
std::string withSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

// The error_code overload does not throw: a missing file or a folder that may not be entered is
// simply false. Links are followed.
bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

const char* kindName(FileKind kind) {
    switch (kind) {
        case FileKind::Picture: return "a picture";
        case FileKind::PropertyList: return "a property list";
        case FileKind::Sound: return "a sound";
        case FileKind::Font: return "a font";
        case FileKind::Text: return "a text";
    }
    // Reached only by a value outside the enumeration, as each enumerator returns above.
    return "a file";
}

// Takes the code as an argument, so callers must pass errno before another system call can change
// it.
std::string systemError(int code) { return std::error_code(code, std::generic_category()).message(); }

// Owns one file descriptor and closes it at the end of the scope. Copying is deleted because two
// owners would close the same number twice, the second time perhaps after it was given to another
// file.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    /// Closes now, reporting what close reports (a write that had not reached the disk fails here).
    bool close() {
        const int fd = fd_;
        // Forgotten before closing, so the destructor does not close the number again, even when
        // close reports a failure.
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// The bytes of the file at `path` into a byte vector or a string, no more than the kind's bound.
template <typename Bytes>
bool readBounded(const std::string& path, FileKind kind, Bytes& out, std::string& error) {
    out.clear();
    if (path.empty()) {
        error = "not found";
        return false;
    }
    // Non-blocking: a pipe put in a file's place gives its end at once instead of waiting for a writer.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    // The open descriptor is examined, not the path, so the checks below hold for the very file
    // that is read, even if the path is replaced meanwhile.
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0) {
        error = systemError(errno);
        return false;
    }
    // Opening a folder for reading succeeds, so it has to be turned away here.
    if (S_ISDIR(status.st_mode)) {
        error = "it is a folder";
        return false;
    }
    const std::uint64_t bound = FileUtils::sizeBound(kind);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (S_ISREG(status.st_mode) && size > bound) {
        error = "it is " + std::to_string(size) + " bytes, over the " + std::to_string(bound) + "-byte bound for " +
                kindName(kind);
        return false;
    }
    if (S_ISREG(status.st_mode)) out.reserve(static_cast<std::size_t>(size));
    // One byte past the bound tells a file that grew since the stat (or a device without a size) from one that
    // fits exactly.
    const std::uint64_t limit = bound + 1;
    char buffer[64 * 1024];
    // For a text the bound is 1048576 and the limit 1048577: after sixteen full buffers one byte
    // is still asked for. A file of exactly the bound gives 0 there and passes; a longer one gives
    // that byte and is refused below.
    while (out.size() < limit) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, limit - out.size()));
        const ssize_t n = ::read(file.get(), buffer, want);
        // Interrupted by a signal before any byte came: nothing is lost by asking again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = systemError(errno);
            out.clear();
            return false;
        }
        if (n == 0) break;
        out.insert(out.end(), buffer, buffer + n);
    }
    if (out.size() > bound) {
        // Swapping with an empty container gives the memory back; clear() would keep up to the
        // whole bound allocated.
        Bytes().swap(out);
        error = "it holds more than the " + std::to_string(bound) + "-byte bound for " + std::string(kindName(kind));
        return false;
    }
    return true;
}

// One write may take only part of the bytes, so the loop moves on by what was accepted until
// nothing is left.
bool writeAll(int fd, const void* bytes, std::size_t size, std::string& error) {
    const auto* p = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as a failure too, or the loop could repeat without end.
        if (n <= 0) {
            error = n < 0 ? systemError(errno) : "nothing could be written";
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// For devices and pipes, where a rename would put an ordinary file in their place. The target must
// exist: the open neither creates nor truncates.
bool writeInPlace(const std::string& path, const void* bytes, std::size_t size, std::string& error) {
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (file.get() < 0) {
        error = systemError(errno);
        return false;
    }
    if (!writeAll(file.get(), bytes, size, error)) return false;
    if (!file.close()) {
        error = systemError(errno);
        return false;
    }
    return true;
}

}  // namespace

FileUtils* FileUtils::getInstance() {
    static FileUtils instance;
    return &instance;
}

// Going through addSearchPath gives a repeated folder its last place: "a", "b", "a" becomes "b/",
// "a/".
void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    searchPaths_.clear();
    for (const std::string& path : paths) addSearchPath(path);
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    if (path.empty()) return;
    // The slash is added before comparing, so "res" and "res/" are one entry. Being a copy, it
    // also survives the erase when `path` refers to an element of the list.
    const std::string dir = withSlash(path);
    searchPaths_.erase(std::remove(searchPaths_.begin(), searchPaths_.end(), dir), searchPaths_.end());
    searchPaths_.insert(front ? searchPaths_.begin() : searchPaths_.end(), dir);
}

const std::vector<std::string>& FileUtils::getSearchPaths() const { return searchPaths_; }

std::string FileUtils::fullPathForFilename(const std::string& name) const {
    if (name.empty()) return {};
    if (fs::path(name).is_absolute()) return isRegularFile(name) ? name : std::string();
    for (const std::string& dir : searchPaths_) {
        // Plain joining works because addSearchPath ends every entry with a slash.
        std::string candidate = dir + name;
        if (isRegularFile(candidate)) return candidate;
    }
    return isRegularFile(name) ? name : std::string();
}

// Looks on the disk at each call; nothing is cached.
bool FileUtils::isFileExist(const std::string& name) const { return !fullPathForFilename(name).empty(); }

std::uint64_t FileUtils::sizeBound(FileKind kind) {
    constexpr std::uint64_t kMiB = 1024 * 1024;
    switch (kind) {
        case FileKind::Picture:
        case FileKind::Sound:
        case FileKind::Font: return 32 * kMiB;
        case FileKind::PropertyList: return 8 * kMiB;
        case FileKind::Text: return kMiB;
    }
    return kMiB;
}

bool FileUtils::readFile(const std::string& path, FileKind kind, ValueData& out, std::string& error) {
    return readBounded(path, kind, out, error);
}

bool FileUtils::readFile(const std::string& path, FileKind kind, std::string& out, std::string& error) {
    return readBounded(path, kind, out, error);
}

ValueData FileUtils::getDataFromFile(const std::string& name, FileKind kind, std::string* error) const {
    ValueData data;
    std::string why;
    // An empty file and a failed read both return empty data. `error` is written only on failure,
    // so a caller telling them apart must pass it in empty.
    if (!readFile(fullPathForFilename(name), kind, data, why) && error != nullptr) *error = why;
    return data;
}

std::string FileUtils::getStringFromFile(const std::string& name, FileKind kind, std::string* error) const {
    std::string text;
    std::string why;
    if (!readFile(fullPathForFilename(name), kind, text, why) && error != nullptr) *error = why;
    return text;
}

bool FileUtils::writeFile(const std::string& path, const void* bytes, std::size_t size, std::string& error) {
    if (path.empty()) {
        error = "no path";
        return false;
    }
    std::error_code ec;
    fs::path target = path;
    // A link stays a link: the file it names is the one replaced.
    if (fs::is_symlink(target, ec)) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) target = resolved;
    }
    // A missing target is neither a folder nor existing, so it passes both checks and is created
    // by the rename.
    const fs::file_status status = fs::status(target, ec);
    if (fs::is_directory(status)) {
        error = "it is a folder";
        return false;
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) return writeInPlace(target.string(), bytes, size, error);

    // With the process id, keeps names apart between processes and between threads: the first
    // write of "save.dat" in process 812 uses ".save.dat.part-812-0".
    static std::atomic<unsigned> counter{0};
    // Appended piece by piece: GCC 12 sees a false overlap in "literal" + std::string at -O3 (-Wrestrict).
    std::string name = ".";
    name += target.filename().string();
    name += ".part-";
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(counter++);
    // The same folder means the same file system, which rename needs to replace the target in one
    // step.
    const fs::path temporary = target.parent_path() / name;
    // O_EXCL fails on a name already present instead of writing into a file that something else
    // made.
    Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (file.get() < 0) {
        error = systemError(errno);
        return false;
    }
    const bool written = writeAll(file.get(), bytes, size, error);
    // Closed even after a failed write, whose own error text is kept.
    const bool closed = file.close();
    if (written && !closed) error = systemError(errno);
    // The rename runs only after a complete write and a good close, so a reader of the path sees
    // the old content or the whole new one.
    if (!written || !closed || ::rename(temporary.c_str(), target.c_str()) != 0) {
        if (written && closed) error = systemError(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

ValueMap FileUtils::getValueMapFromFile(const std::string& name) const {
    const std::string path = fullPathForFilename(name);
    // Checked here rather than left to readFile, so that the log line can show the requested name
    // instead of an empty path.
    if (path.empty()) {
        logTagged("FileUtils", "property list '%s' not found", name.c_str());
        return {};
    }
    std::string text;
    std::string why;
    if (!readFile(path, FileKind::PropertyList, text, why)) {
        logTagged("FileUtils", "cannot read the property list '%s': %s", path.c_str(), why.c_str());
        return {};
    }
    std::string error;
    Value root = parsePropertyList(text.data(), text.size(), &error);
    if (root.isNull()) {
        logTagged("FileUtils", "'%s' is not a property list: %s", name.c_str(), error.c_str());
        return {};
    }
    if (root.type() != Value::Type::Dictionary) {
        logTagged("FileUtils", "the property list '%s' does not hold a dictionary", name.c_str());
        return {};
    }
    return std::move(root.asDict());
}

// Without a folder set, the current directory is asked at each call, so the result follows a
// change of directory.
std::string FileUtils::getWritablePath() const {
    if (!writablePath_.empty()) return writablePath_;
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    return ec ? std::string("./") : withSlash(cwd.string());
}

void FileUtils::setWritablePath(const std::string& dir) {
    // Kept even when the folder cannot be created; the failure is only logged.
    writablePath_ = withSlash(dir);
    if (writablePath_.empty()) return;
    std::error_code ec;
    fs::create_directories(writablePath_, ec);
    if (ec) logTagged("FileUtils", "cannot create the writable folder '%s': %s", dir.c_str(), ec.message().c_str());
}

}  // namespace stage

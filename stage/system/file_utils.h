// Resource files by name: the search path, existence, reading, property-list dictionaries, the writable folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stage/base/value.h"

namespace stage {

/// What a file holds, which sets the most of it that is read: a file larger than its kind's bound is refused
/// whole, so that no resource, however made, can take the memory or the time of its size.
enum class FileKind {
    Picture,       // PNG and other pictures: 32 MiB
    PropertyList,  // sprite sheets, particle definitions, texts: 8 MiB
    Sound,         // effects and music: 32 MiB
    Font,          // TrueType and collections: 32 MiB
    Text,          // plain text (licences): 1 MiB
};

class FileUtils {
public:
    /// Process-wide, created on first use and kept until the process ends.
    static FileUtils* getInstance();

    FileUtils(const FileUtils&) = delete;
    FileUtils& operator=(const FileUtils&) = delete;

    /// Folders searched in order for relative names (the host sets the resources folder). Each is kept with a
    /// trailing '/'; empty entries and repeats are dropped.
    void setSearchPaths(const std::vector<std::string>& paths);
    /// Appends `path` (or puts it first); a path already present moves to the new place.
    void addSearchPath(const std::string& path, bool front = false);
    const std::vector<std::string>& getSearchPaths() const;

    /// Full path of a resource name ("res/ludo.plist"), searched in order; an absolute path that exists is
    /// returned as it is; empty when not found (nothing logged here).
    /// A relative name is tried in each search path, then relative to the current directory; only a regular
    /// file (or a link to one) counts as found.
    std::string fullPathForFilename(const std::string& name) const;
    bool isFileExist(const std::string& name) const;

    /// The most bytes read of a file of `kind`.
    static std::uint64_t sizeBound(FileKind kind);
    /// The whole file at `path` (as it is, not searched) into `out`. False, with `out` empty and `error` saying
    /// why (missing, unreadable, or its size against the bound), when it cannot be read or holds more than the
    /// kind's bound. The size is checked before reading, and a file that grows meanwhile (or a device that
    /// reports no size) is still read no further than the bound.
    static bool readFile(const std::string& path, FileKind kind, ValueData& out, std::string& error);
    static bool readFile(const std::string& path, FileKind kind, std::string& out, std::string& error);

    /// Whole resource file by name, read as readFile does; empty when missing, unreadable or too large, with
    /// the reason in `error` when given. Nothing is logged here.
    ValueData getDataFromFile(const std::string& name, FileKind kind, std::string* error = nullptr) const;
    std::string getStringFromFile(const std::string& name, FileKind kind, std::string* error = nullptr) const;
    /// The top-level dictionary of an XML property list; empty (and one log line naming the file) when the file
    /// is missing, too large, is not a plist, or its top level is not a dictionary.
    ValueMap getValueMapFromFile(const std::string& name) const;

    /// Writes `bytes` as the whole file at `path`: through a temporary file in the same folder, renamed over
    /// `path` once every byte and the close succeeded, so that a failed write (a full disk) leaves no partial
    /// file and the old one stands. A path naming a device or a pipe is written in place. False with `error`
    /// set on any failure.
    static bool writeFile(const std::string& path, const void* bytes, std::size_t size, std::string& error);

    /// Directory for saved data (the host sets it; default: current directory). Ends with '/'.
    std::string getWritablePath() const;
    /// Sets that directory, creating it when missing; empty goes back to the current directory.
    void setWritablePath(const std::string& dir);

private:
    FileUtils() = default;

    std::vector<std::string> searchPaths_;
    std::string writablePath_;
};

}  // namespace stage

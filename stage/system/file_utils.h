// Resource files by name: the search path, existence, reading, property-list dictionaries, the writable folder.
#pragma once

#include <string>
#include <vector>

#include "stage/base/value.h"

namespace stage {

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

    /// Whole file; empty when missing or unreadable.
    ValueData getDataFromFile(const std::string& name) const;
    std::string getStringFromFile(const std::string& name) const;
    /// The top-level dictionary of an XML property list; empty (and one log line naming the file) when the file
    /// is missing, is not a plist, or its top level is not a dictionary.
    ValueMap getValueMapFromFile(const std::string& name) const;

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

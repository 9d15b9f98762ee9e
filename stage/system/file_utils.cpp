#include "stage/system/file_utils.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "stage/base/log.h"
#include "stage/system/property_list.h"

namespace stage {

namespace fs = std::filesystem;

namespace {

std::string withSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The bytes of the file at `path` into a byte vector or a string; false (and `out` empty) when unreadable.
template <typename Bytes>
bool readWhole(const std::string& path, Bytes& out) {
    out.clear();
    if (path.empty()) return false;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    // The size is a hint only: the file may change between the stat and the reads.
    std::error_code ec;
    const auto hint = fs::file_size(path, ec);
    if (!ec) out.reserve(static_cast<std::size_t>(hint));
    char buffer[64 * 1024];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) out.insert(out.end(), buffer, buffer + n);
    if (std::ferror(file.get())) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace

FileUtils* FileUtils::getInstance() {
    static FileUtils instance;
    return &instance;
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    searchPaths_.clear();
    for (const std::string& path : paths) addSearchPath(path);
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    if (path.empty()) return;
    const std::string dir = withSlash(path);
    searchPaths_.erase(std::remove(searchPaths_.begin(), searchPaths_.end(), dir), searchPaths_.end());
    searchPaths_.insert(front ? searchPaths_.begin() : searchPaths_.end(), dir);
}

const std::vector<std::string>& FileUtils::getSearchPaths() const { return searchPaths_; }

std::string FileUtils::fullPathForFilename(const std::string& name) const {
    if (name.empty()) return {};
    if (fs::path(name).is_absolute()) return isRegularFile(name) ? name : std::string();
    for (const std::string& dir : searchPaths_) {
        std::string candidate = dir + name;
        if (isRegularFile(candidate)) return candidate;
    }
    return isRegularFile(name) ? name : std::string();
}

bool FileUtils::isFileExist(const std::string& name) const { return !fullPathForFilename(name).empty(); }

ValueData FileUtils::getDataFromFile(const std::string& name) const {
    ValueData data;
    readWhole(fullPathForFilename(name), data);
    return data;
}

std::string FileUtils::getStringFromFile(const std::string& name) const {
    std::string text;
    readWhole(fullPathForFilename(name), text);
    return text;
}

ValueMap FileUtils::getValueMapFromFile(const std::string& name) const {
    const std::string path = fullPathForFilename(name);
    if (path.empty()) {
        logTagged("FileUtils", "property list '%s' not found", name.c_str());
        return {};
    }
    std::string text;
    if (!readWhole(path, text)) {
        logTagged("FileUtils", "cannot read the property list '%s'", path.c_str());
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

std::string FileUtils::getWritablePath() const {
    if (!writablePath_.empty()) return writablePath_;
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    return ec ? std::string("./") : withSlash(cwd.string());
}

void FileUtils::setWritablePath(const std::string& dir) {
    writablePath_ = withSlash(dir);
    if (writablePath_.empty()) return;
    std::error_code ec;
    fs::create_directories(writablePath_, ec);
    if (ec) logTagged("FileUtils", "cannot create the writable folder '%s': %s", dir.c_str(), ec.message().c_str());
}

}  // namespace stage

/*
 * Turns a request target into a canonical path in stages: the text is decoded, its segments are
 * checked, and only then is the file system asked. The check on the text covers what the client
 * wrote, the later comparison with the root covers where symlinks lead, so neither replaces the
 * other. That comparison needs both sides canonical, which open() sees to once for the root and
 * resolve() for each file.
 */
#include "server/StaticFiles.h"

#include <algorithm>
#include <array>
#include <utility>

namespace LudoServer {

namespace fs = std::filesystem;

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// The path part of a target, percent escapes decoded once; nothing when malformed.
std::optional<std::string> decodedPath(std::string_view target) {
    target = target.substr(0, target.find_first_of("?#"));
    std::string out;
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target[i] != '%') {
            out += target[i];
            continue;
        }
        // Both digits must be there: a target ending in "%4" is refused, while "%41" becomes 4 *
        // 16 + 1 = 65, an "A".
        if (i + 2 >= target.size()) return std::nullopt;
        const int hi = hexValue(target[i + 1]), lo = hexValue(target[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        // Together with the loop's own step this passes the whole escape, so a decoded "%" is not
        // read again: "%252e" comes out as "%2e".
        i += 2;
    }
    return out;
}

/// Whether every segment of a decoded path is a plain name: no "..", ".", dot file, empty segment, "\" or NUL.
bool plainSegments(std::string_view path) {
    if (path.empty() || path.front() != '/') return false;
    std::size_t start = 1;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        const bool last = end == path.size();
        // Only the last segment may be empty: "/" and "/a/" pass as folders, "//a" does not.
        if (segment.empty() && !last) return false;
        if (!segment.empty() && segment.front() == '.') return false;
        // The explicit length 3 keeps the NUL and the colon in the set; without it the literal
        // would end after the backslash.
        if (segment.find_first_of(std::string_view("\\\0:", 3)) != std::string_view::npos) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::optional<StaticFiles> StaticFiles::open(const fs::path& root, std::string& error) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(root, ec);
    if (ec || !fs::is_directory(canonical, ec)) {
        error = root.string() + ": not a folder";
        return std::nullopt;
    }
    return StaticFiles(canonical);
}

std::optional<fs::path> StaticFiles::resolve(std::string_view target) const {
    std::optional<std::string> path = decodedPath(target);
    if (!path || !plainSegments(*path)) return std::nullopt;
    if (path->back() == '/') *path += "index.html";
    std::error_code ec;
    // The leading slash is dropped because joining an absolute path would replace root_. A file
    // that does not exist sets ec here.
    fs::path file = fs::canonical(root_ / fs::path(path->substr(1)), ec);
    if (!ec && fs::is_directory(file, ec)) file = fs::canonical(file / "index.html", ec);
    if (ec || !fs::is_regular_file(file, ec)) return std::nullopt;
    // After every symlink is followed, the file must still lie inside the folder.
    const auto [rootEnd, fileAt] = std::mismatch(root_.begin(), root_.end(), file.begin(), file.end());
    // The match goes component by component, so /srv/page2/x is outside /srv/page although the
    // strings share a prefix.
    if (rootEnd != root_.end()) return std::nullopt;
    return file;
}

const char* StaticFiles::mimeType(const fs::path& file) {
    // The count must equal the number of rows: a spare slot would hold null pointers, which the
    // comparison below cannot take.
    static const std::array<std::pair<const char*, const char*>, 17> kTypes = {{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".ttf", "font/ttf"},
        {".mp3", "audio/mpeg"},
        {".wav", "audio/wav"},
        {".ogg", "audio/ogg"},
        {".txt", "text/plain; charset=utf-8"},
        {".data", "application/octet-stream"},
    }};
    const std::string extension = file.extension().string();
    for (const auto& [ext, type] : kTypes) {
        if (extension == ext) return type;
    }
    return "application/octet-stream";
}

}  // namespace LudoServer

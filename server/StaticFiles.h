// The page's files, served from one folder: a request target becomes a file inside that folder or nothing. Every
// trick is refused rather than repaired: "..", "." and dot files, empty segments, a backslash, a NUL, malformed
// percent escapes (decoded once, then checked), and a symlink whose target lies outside the folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace LudoServer {

class StaticFiles {
public:
    /// Serves `root`; empty when it is no folder (error says why).
    static std::optional<StaticFiles> open(const std::filesystem::path& root, std::string& error);
    /// The regular file inside the folder that `target` (a request target, query allowed) names; "/" and a
    /// folder's "/" are its index.html.
    std::optional<std::filesystem::path> resolve(std::string_view target) const;
    /// The Content-Type of a file by its extension; application/octet-stream when unknown.
    static const char* mimeType(const std::filesystem::path& file);

private:
    explicit StaticFiles(std::filesystem::path root) : root_(std::move(root)) {}
    std::filesystem::path root_;
};

}  // namespace LudoServer

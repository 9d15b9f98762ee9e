// MANIFEST.txt against the files on disk: every resource, with its size, sorted, and nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "resource_files.h"

namespace ludo_test {
namespace {

namespace fs = std::filesystem;

// Reads the manifest into a map of sizes and the directory tree into another, then compares them
// in both directions.
TEST(ResourceManifest, ListsEveryResourceFileWithItsSizeInOrder) {
    std::ifstream in(resourcePath("MANIFEST.txt"));
    ASSERT_TRUE(in) << "resources/MANIFEST.txt is missing: run tools/manifest.py";
    std::vector<std::string> order;
    std::map<std::string, uintmax_t> listed;
    std::string line;
    while (std::getline(in, line)) {
        // Splitting at the last space keeps paths that contain spaces whole: "imgs/a b.png 120"
        // gives "imgs/a b.png" and 120.
        size_t space = line.rfind(' ');
        ASSERT_NE(space, std::string::npos) << "line without a size: " << line;
        std::string path = line.substr(0, space);
        order.push_back(path);
        listed[path] = std::stoull(line.substr(space + 1));
    }
    // The map folds a repeated path into one entry while the vector keeps both, so a duplicate
    // shows as differing sizes.
    EXPECT_EQ(order.size(), listed.size()) << "a file is listed twice";
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "the manifest is not sorted";

    std::map<std::string, uintmax_t> onDisk;
    const fs::path root(LUDO_RESOURCES_DIR);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        // The generic form uses forward slashes on every platform, so the keys match the
        // manifest's text.
        std::string rel = entry.path().lexically_relative(root).generic_string();
        // The manifest is left out here, so an entry for itself would fail the last loop.
        if (rel != "MANIFEST.txt") onDisk[rel] = entry.file_size();
    }
    for (const auto& [path, size] : onDisk) {
        auto it = listed.find(path);
        if (it == listed.end()) {
            ADD_FAILURE() << path << " is not in the manifest: run tools/manifest.py";
        } else {
            EXPECT_EQ(it->second, size) << path << " changed since the manifest was written";
        }
    }
    for (const auto& [path, size] : listed) {
        EXPECT_TRUE(onDisk.count(path)) << path << " is listed but not on disk";
    }
}

}  // namespace
}  // namespace ludo_test

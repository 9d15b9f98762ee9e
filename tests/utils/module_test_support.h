// What the module's tests share beside the fixture base (the repository's resources, the scene's nodes): a
// scratch folder per test, an application object.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "stage/app/application.h"
#include "support/module_fixture.h"

namespace ludo_test {

/// An empty folder for the running test, removed with its contents afterwards.
class ScratchDir {
public:
    ScratchDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("ludo-" + std::to_string(getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    /// The folder as a search path (trailing '/').
    std::string searchPath() const { return path_.string() + "/"; }
    /// Writes `contents` to `relative`, creating its folders.
    void write(const std::string& relative, const std::string& contents) const {
        const std::filesystem::path file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << contents;
    }

private:
    std::filesystem::path path_;
};

/// The application object the module asks for the device language; only one may exist at a time.
class TestApplication : public stage::Application {
public:
    explicit TestApplication(stage::Language language) { setCurrentLanguage(language); }
    bool onLaunchFinished() override { return true; }
    void onEnterBackground() override {}
    void onEnterForeground() override {}
};

}  // namespace ludo_test

/*
 * Checks how FileUtils finds, reads, bounds and replaces files, working on real files and devices
 * of a POSIX system. A test writes what it needs into a temporary folder, points the shared
 * FileUtils instance there through the search paths or the working directory, and compares what
 * comes back with what was written. That instance, the working directory, the file size limit and
 * the signal handler belong to the whole process, so the fixture or the test resets them and two
 * tests cannot share a process at the same time. Expected failures are read from an error string
 * or from the lines gathered by a LogCapture.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "stage/base/log.h"
#include "stage/system/file_utils.h"
#include "stage/system/property_list.h"

namespace stage {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, and the process-wide FileUtils and working directory put back afterwards.
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ludo-files-XXXXXX").string();
        // mkdtemp fills in the X's in place, so the pattern has to be a writable string and root_
        // may only be taken from it after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        savedPaths_ = files()->getSearchPaths();
        savedCwd_ = fs::current_path();
        // With no search paths left, a lookup can only succeed through what the test itself sets
        // or through the working directory.
        files()->setSearchPaths({});
    }
    void TearDown() override {
        files()->setSearchPaths(savedPaths_);
        // An empty path brings back the default, the working directory, so a folder set by one
        // test does not reach the next.
        files()->setWritablePath("");
        // Tests make root_ or a folder in it the working directory. Leaving it before the removal
        // keeps the process from standing in a folder that no longer exists, where relative paths
        // would fail.
        fs::current_path(savedCwd_);
        std::error_code ec;
        // The overload with an error code does not throw on a file system error, so a failed
        // cleanup does not fail the test.
        fs::remove_all(root_, ec);
    }

    static FileUtils* files() { return FileUtils::getInstance(); }

    // Creates the parent folders, replaces any earlier content and returns the full path, which
    // tests compare with the lookup's result.
    std::string write(const std::string& relative, const std::string& content) {
        const fs::path path = root_ / relative;
        fs::create_directories(path.parent_path());
        // The stream is a temporary that is flushed and closed at the end of this statement, so
        // the content is on file before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    // Only joins the names and creates nothing, so it also serves for paths that must be missing.
    std::string dir(const std::string& relative) const { return (root_ / relative).string(); }

    fs::path root_;
    std::vector<std::string> savedPaths_;
    fs::path savedCwd_;
};

TEST_F(FileUtilsTest, SearchPathsAreTriedInOrderThenTheWorkingDirectory) {
    // The same relative name exists in both folders with different content, so the result shows
    // which folder won.
    const std::string inA = write("a/res/ludo.plist", "A");
    const std::string inB = write("b/res/ludo.plist", "B");
    const std::string onlyB = write("b/sounds/effect_button.wav", "wav");
    write("cwd/res/only_here.txt", "here");
    fs::current_path(root_ / "cwd");

    files()->setSearchPaths({dir("a"), dir("b")});
    EXPECT_EQ(files()->fullPathForFilename("res/ludo.plist"), inA);
    EXPECT_EQ(files()->getStringFromFile("res/ludo.plist", FileKind::Text), "A");
    EXPECT_EQ(files()->fullPathForFilename("sounds/effect_button.wav"), onlyB);
    // A file found through the working directory comes back under the relative name that was asked
    // for, not as a full path.
    EXPECT_EQ(files()->fullPathForFilename("res/only_here.txt"), "res/only_here.txt");
    EXPECT_EQ(files()->getStringFromFile("res/only_here.txt", FileKind::Text), "here");

    // The list was a/, b/ and becomes b/, a/. The folders were given without a slash and are
    // stored with one.
    files()->addSearchPath(dir("b"), true);
    EXPECT_EQ(files()->getSearchPaths(), (std::vector<std::string>{dir("b") + "/", dir("a") + "/"}))
        << "moving a path to the front keeps one copy of it";
    EXPECT_EQ(files()->fullPathForFilename("res/ludo.plist"), inB);

    // Without the second argument the path goes to the end, so b/, a/ turns back into a/, b/. If
    // "b" and "b/" counted as two folders, the first b/ would stay in front and the lookup would
    // still give inB.
    files()->addSearchPath(dir("b") + "/");
    EXPECT_EQ(files()->fullPathForFilename("res/ludo.plist"), inA) << "a trailing slash names the same folder";
}

TEST_F(FileUtilsTest, OnlyRegularFilesAreFound) {
    const std::string file = write("res/imgs/board.png", "png");
    files()->setSearchPaths({dir("res")});
    fs::create_symlink(file, root_ / "res" / "link.png");
    // The working directory now holds a folder named res, which is what the "res" row needs to
    // test the fallback.
    fs::current_path(root_);

    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {"imgs/board.png", file},
        {"imgs/../imgs/board.png", dir("res") + "/imgs/../imgs/board.png"},  // our own names may climb
        {"link.png", dir("res") + "/link.png"},
        {file, file},                       // absolute and present: as it is
        {dir("res/imgs/missing.png"), ""},  // absolute and absent
        {"imgs", ""},                       // a folder is not a resource
        {"res", ""},                        // nor one in the working directory
        {dir("res/imgs"), ""},
        {"imgs/missing.png", ""},
        {"", ""},
    };
    // Both calls must agree: an empty path from the lookup means that the file does not exist. The
    // link row also shows that a link to a file counts as found and keeps its own name.
    for (const auto& c : cases) {
        EXPECT_EQ(files()->fullPathForFilename(c.name), c.expected) << c.name;
        EXPECT_EQ(files()->isFileExist(c.name), !c.expected.empty()) << c.name;
    }
}

TEST_F(FileUtilsTest, ReadsWholeFilesByteForByte) {
    std::string binary;
    // 7 and 256 share no factor, so each run of 256 bytes holds every byte value once; i = 37, for
    // example, gives 259 % 256 = 3.
    for (int i = 0; i < 200000; ++i) binary += static_cast<char>((i * 7) % 256);  // NULs included, past one buffer
    write("data.bin", binary);
    files()->setSearchPaths({root_.string()});

    const ValueData data = files()->getDataFromFile("data.bin", FileKind::Text);
    EXPECT_EQ(std::string(data.begin(), data.end()), binary);
    EXPECT_EQ(files()->getStringFromFile("data.bin", FileKind::Text), binary);

    write("empty.txt", "");
    // An empty file and a missing one give the same empty result here; telling them apart takes
    // the error argument.
    EXPECT_TRUE(files()->getDataFromFile("empty.txt", FileKind::Text).empty());
    EXPECT_TRUE(files()->getDataFromFile("missing.bin", FileKind::Text).empty());
    EXPECT_EQ(files()->getStringFromFile("missing.bin", FileKind::Text), "");
}

TEST_F(FileUtilsTest, ValueMapFromAPropertyListFile) {
    const ValueMap dict{{"frames", Value(ValueMap{{"dice_1.png", Value("{{0,0},{80,80}}")}})}, {"count", Value(6)}};
    write("res/sheet.plist", writePropertyList(Value(dict)));
    files()->setSearchPaths({root_.string()});
    // Captured from here on, so only what the read itself logs is counted.
    LogCapture log;
    EXPECT_EQ(files()->getValueMapFromFile("res/sheet.plist"), dict);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(FileUtilsTest, BrokenPropertyListFilesGiveAnEmptyMapAndOneLine) {
    // A valid list whose root is an array: the parser accepts it, but it cannot become a map.
    write("res/array.plist", writePropertyList(Value(ValueVector{Value(1)})));
    write("res/text.plist", "not a property list");
    write("res/unclosed.plist", "<plist><dict><key>a</key><true/>");
    files()->setSearchPaths({root_.string()});

    for (const char* name : {"res/missing.plist", "res/array.plist", "res/text.plist", "res/unclosed.plist"}) {
        LogCapture log;
        EXPECT_TRUE(files()->getValueMapFromFile(name).empty()) << name;
        // Has to be an ASSERT, because the next check indexes the first line and would run past
        // the end of an empty vector.
        ASSERT_EQ(log.lines().size(), 1u) << name;
        EXPECT_NE(log.lines()[0].find(name), std::string::npos) << log.lines()[0];
    }
}

TEST_F(FileUtilsTest, WritablePathEndsWithASlash) {
    fs::current_path(root_);
    // Read back from the system rather than taken from root_, since the temporary folder may be
    // reached through a link and the two spellings would then differ.
    const std::string cwd = fs::current_path().string() + "/";
    EXPECT_EQ(files()->getWritablePath(), cwd) << "the default is the working directory";

    const std::string saves = dir("saves/ludo");
    files()->setWritablePath(saves);
    EXPECT_EQ(files()->getWritablePath(), saves + "/");
    EXPECT_TRUE(fs::is_directory(saves)) << "a missing folder is created";

    // The slash is added only when it is missing, so both spellings give the same path.
    files()->setWritablePath(saves + "/");
    EXPECT_EQ(files()->getWritablePath(), saves + "/");
    files()->setWritablePath("");
    EXPECT_EQ(files()->getWritablePath(), cwd);
}

// Sparse files: a size of gigabytes costs no disk, and is refused before a byte is read.
TEST_F(FileUtilsTest, FilesAboveTheirKindsBoundAreRefusedWithTheirSize) {
    constexpr std::uint64_t kMiB = 1024 * 1024;
    // The first two rows show that the bound is inclusive: 1048576 bytes of text are read, 1048577
    // are refused. The 6 GiB rows need 64-bit sizes, as 6442450944 cut to 32 bits would read as
    // 2147483648.
    const struct {
        FileKind kind;
        std::uint64_t size;
        bool read;
    } cases[] = {
        {FileKind::Text, kMiB, true},
        {FileKind::Text, kMiB + 1, false},
        {FileKind::PropertyList, 8 * kMiB + 1, false},
        {FileKind::Picture, 32 * kMiB, true},
        {FileKind::Picture, 6ull << 30, false},
        {FileKind::Sound, 6ull << 30, false},
        {FileKind::Font, 32 * kMiB + 1, false},
    };
    files()->setSearchPaths({root_.string()});
    for (const auto& c : cases) {
        // Writing an empty string first cuts the file from the round before to nothing, so
        // resizing gives a sparse file again.
        const std::string file = write("sparse.bin", "");
        fs::resize_file(file, c.size);
        const std::string label = std::to_string(static_cast<int>(c.kind)) + " of " + std::to_string(c.size);
        std::string error;
        const ValueData data = files()->getDataFromFile("sparse.bin", c.kind, &error);
        EXPECT_EQ(data.size(), c.read ? c.size : 0u) << label;
        if (c.read) {
            EXPECT_EQ(error, "") << label;
            continue;
        }
        // The message must name both numbers; for the second row it holds "it is 1048577 bytes,
        // over the 1048576-byte bound".
        EXPECT_NE(error.find("it is " + std::to_string(c.size) + " bytes, over the " +
                             std::to_string(FileUtils::sizeBound(c.kind)) + "-byte bound"),
                  std::string::npos)
            << label << ": " << error;
    }

    // A device reports no size and never ends: the read stops one byte past the bound.
    std::string text, error;
    EXPECT_FALSE(FileUtils::readFile("/dev/zero", FileKind::Text, text, error));
    // What was read before the bound was hit is not handed to the caller.
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(error, "it holds more than the 1048576-byte bound for a text");

    write("texts/strings.plist", "");
    fs::resize_file(root_ / "texts/strings.plist", 6ull << 30);
    LogCapture log;
    // This overload has no error argument, so the reason for the refusal has to show up in the log
    // line instead.
    EXPECT_TRUE(files()->getValueMapFromFile("texts/strings.plist").empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("strings.plist': it is 6442450944 bytes"), std::string::npos) << log.lines()[0];
}

TEST_F(FileUtilsTest, WritesReplaceTheFileWholeOrLeaveItAsItWas) {
    const std::string shot = write("shots/shot.png", "old");
    const std::string bytes(300000, 'p');
    // Sorted because a directory iterator gives no fixed order. A temporary file left behind would
    // appear as an extra name.
    auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root_ / "shots")) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };
    // Uses the Picture kind because its 32 MiB bound leaves room for the 300000 bytes. The result
    // is ignored, as a failed read shows up as content that does not match.
    auto content = [](const std::string& path) {
        std::string text, error;
        FileUtils::readFile(path, FileKind::Picture, text, error);
        return text;
    };

    std::string error;
    ASSERT_TRUE(FileUtils::writeFile(shot, bytes.data(), bytes.size(), error)) << error;
    EXPECT_EQ(content(shot), bytes);
    fs::create_symlink(shot, root_ / "shots" / "link.png");
    ASSERT_TRUE(FileUtils::writeFile(dir("shots/link.png"), "new", 3, error)) << error;
    EXPECT_EQ(content(shot), "new") << "the file a link names is replaced";
    // Replacing the link itself would turn it into a plain file and leave shot.png with its old
    // content.
    EXPECT_TRUE(fs::is_symlink(root_ / "shots" / "link.png"));
    EXPECT_EQ(listing(), (std::vector<std::string>{"link.png", "shot.png"}));

    // A file size limit stands in for a full disk (the signal it would send is ignored, as the program does).
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered, since a process may raise that again up to its hard limit.
    // 65536 bytes are fewer than the 300000 to be written, so the write fails part of the way
    // through.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked after the limit and the handler are back, because the limit
    // holds for every file the process writes, including a test log.
    const bool written = FileUtils::writeFile(shot, bytes.data(), bytes.size(), error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, "File too large");
    EXPECT_EQ(content(shot), "new") << "the old file stands";
    EXPECT_EQ(listing(), (std::vector<std::string>{"link.png", "shot.png"})) << "no partial file is left";

    const struct {
        std::string path;
        std::string error;
    } failures[] = {
        {"/dev/full", "No space left on device"},  // a device is written in place
        {dir("missing/shot.png"), "No such file or directory"},
        {dir("shots"), "it is a folder"},
        {"", "no path"},
    };
    // The error string is shared by all rows, so each failure must replace the text of the one
    // before. The second row shows that a missing parent folder is not created.
    for (const auto& f : failures) {
        EXPECT_FALSE(FileUtils::writeFile(f.path, bytes.data(), bytes.size(), error)) << f.path;
        EXPECT_EQ(error, f.error) << f.path;
    }
}

}  // namespace
}  // namespace stage

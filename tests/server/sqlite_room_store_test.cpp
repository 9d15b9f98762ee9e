// The embedded room store on real files: compare-and-set, the token index, the change feed, what survives a reopen,
// and files that are not a room store refused and left exactly as they were.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sqlite3.h>

#include "server/SqliteRoomStore.h"

namespace {

using namespace LudoServer;
namespace fs = std::filesystem;

struct StoreFile : ::testing::Test {
    fs::path dir;
    fs::path path;
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ludo-store-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        path = dir / "rooms.sqlite";
    }
    void TearDown() override { fs::remove_all(dir); }
    std::unique_ptr<SqliteRoomStore> open() {
        std::string error;
        auto store = SqliteRoomStore::open(path.string(), error);
        EXPECT_TRUE(store) << error;
        return store;
    }
    static std::string bytesOf(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

Bytes32 hashOf(std::uint8_t fill) {
    Bytes32 hash;
    hash.fill(fill);
    return hash;
}

TEST_F(StoreFile, WritesOnlyOverTheRevisionRead) {
    auto store = open();
    ASSERT_EQ(store->create("ABCDEF", "one", {}, 0).status, StoreStatus::OK);
    EXPECT_EQ(store->create("ABCDEF", "other", {}, 0).status, StoreStatus::EXISTS);
    const StoredRecord first = store->read("ABCDEF");
    ASSERT_EQ(first.status, StoreStatus::OK);
    EXPECT_EQ(first.record, "one");

    const StoreWrite second = store->update("ABCDEF", "two", first.revision, {}, 0);
    ASSERT_EQ(second.status, StoreStatus::OK);
    EXPECT_GT(second.revision, first.revision);
    // A writer that read the first revision is refused, told where the record stands, and changes nothing.
    const StoreWrite stale = store->update("ABCDEF", "stale", first.revision, {hashOf(9)}, 0);
    EXPECT_EQ(stale.status, StoreStatus::CONFLICT);
    EXPECT_EQ(stale.revision, second.revision);
    EXPECT_EQ(store->read("ABCDEF").record, "two");
    std::string code;
    EXPECT_EQ(store->codeOfToken(hashOf(9), code), StoreStatus::MISSING) << "a refused write indexes no token";

    EXPECT_EQ(store->update("GHJKMN", "none", 1, {}, 0).status, StoreStatus::MISSING);
    EXPECT_EQ(store->read("GHJKMN").status, StoreStatus::MISSING);
}

TEST_F(StoreFile, TokensFindTheirRoomUntilItIsRemoved) {
    auto store = open();
    ASSERT_EQ(store->create("ABCDEF", "r", {hashOf(1)}, 0).status, StoreStatus::OK);
    ASSERT_EQ(store->update("ABCDEF", "r2", 1, {hashOf(2)}, 0).status, StoreStatus::OK);
    ASSERT_EQ(store->create("GHJKMN", "s", {hashOf(3)}, 0).status, StoreStatus::OK);
    for (const auto& [fill, room] :
         std::vector<std::pair<int, std::string>>{{1, "ABCDEF"}, {2, "ABCDEF"}, {3, "GHJKMN"}}) {
        std::string code;
        EXPECT_EQ(store->codeOfToken(hashOf(static_cast<std::uint8_t>(fill)), code), StoreStatus::OK);
        EXPECT_EQ(code, room);
    }
    EXPECT_EQ(store->remove("ABCDEF"), StoreStatus::OK);
    std::string code;
    EXPECT_EQ(store->codeOfToken(hashOf(1), code), StoreStatus::MISSING);
    EXPECT_EQ(store->codeOfToken(hashOf(2), code), StoreStatus::MISSING);
    EXPECT_EQ(store->codeOfToken(hashOf(3), code), StoreStatus::OK);
    std::vector<std::string> codes;
    ASSERT_EQ(store->codes(codes), StoreStatus::OK);
    EXPECT_EQ(codes, std::vector<std::string>{"GHJKMN"});
}

TEST_F(StoreFile, WatchersHearEveryWriteUntilTheyStop) {
    auto store = open();
    std::vector<std::pair<std::string, StoreRevision>> heard;
    const int id = store->watch([&](const std::string& code, StoreRevision r) { heard.emplace_back(code, r); });
    store->create("ABCDEF", "a", {}, 0);
    store->update("ABCDEF", "b", 1, {}, 0);
    store->update("ABCDEF", "stale", 1, {}, 0);
    store->remove("ABCDEF");
    store->unwatch(id);
    store->create("GHJKMN", "c", {}, 0);
    const std::vector<std::pair<std::string, StoreRevision>> expected = {{"ABCDEF", 1}, {"ABCDEF", 2}, {"ABCDEF", 0}};
    EXPECT_EQ(heard, expected);
}

TEST_F(StoreFile, WhatWasWrittenIsThereAfterAReopen) {
    {
        auto store = open();
        store->create("ABCDEF", std::string("bytes\0with a nul", 16), {hashOf(5)}, 0);
        store->update("ABCDEF", std::string("after\0", 6), 1, {}, 0);
    }
    auto store = open();
    const StoredRecord stored = store->read("ABCDEF");
    EXPECT_EQ(stored.record, std::string("after\0", 6));
    EXPECT_EQ(stored.revision, 2u);
    std::string code;
    EXPECT_EQ(store->codeOfToken(hashOf(5), code), StoreStatus::OK);
    EXPECT_TRUE(store->healthy());
}

TEST_F(StoreFile, AFileThatIsNoRoomStoreIsRefusedAndLeftAlone) {
    const auto sqlite = [](const fs::path& file, const char* sql) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
    };
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"text", [](const fs::path& f) { std::ofstream(f) << "my notes, not a database\n"; }, "not an SQLite database"},
        {"another program's database", [&](const fs::path& f) { sqlite(f, "CREATE TABLE notes (t TEXT);"); },
         "another program"},
        {"a store of a later version",
         [&](const fs::path& f) {
             sqlite(f, "CREATE TABLE rooms (code TEXT); PRAGMA application_id = 1280725581; PRAGMA user_version = 3;");
         },
         "another version"},
        {"a store whose pages are broken",
         [&](const fs::path& f) {
             {
                 std::string error;
                 auto store = SqliteRoomStore::open(f.string(), error);
                 for (int i = 0; i < 200; ++i) store->create("R" + std::to_string(i), std::string(3000, 'x'), {}, 0);
             }
             std::fstream file(f, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(4096 * 3);
             file << std::string(4096 * 4, '\x5a');
         },
         "broken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / (std::string(c.name) + ".sqlite");
        c.make(file);
        const std::string before = bytesOf(file);
        std::string error;
        EXPECT_FALSE(SqliteRoomStore::open(file.string(), error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find(file.string()), std::string::npos) << "the message names the file";
        EXPECT_EQ(bytesOf(file), before) << "the file was changed";
    }
}

}  // namespace

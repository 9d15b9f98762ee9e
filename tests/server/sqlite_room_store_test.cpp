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

// Gives each test a fresh directory of its own, so files SQLite may put beside the database go
// away with it. The path is named here but not created; the first open() makes the file. A store
// held in a test's local variable is destroyed before TearDown runs, so the directory is removed
// after the store has closed.
struct StoreFile : ::testing::Test {
    fs::path dir;
    fs::path path;
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so it needs a writable string that ends in
        // them. Afterwards the pattern holds the real directory name, which is why dir is taken
        // from it only after the call.
        std::string pattern = (fs::temp_directory_path() / "ludo-store-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        path = dir / "rooms.sqlite";
    }
    void TearDown() override { fs::remove_all(dir); }
    // Calling this again in one test reopens the same file. A failure is recorded with EXPECT
    // because ASSERT cannot be used in a function that returns a value; the caller then gets null.
    std::unique_ptr<SqliteRoomStore> open() {
        std::string error;
        auto store = SqliteRoomStore::open(path.string(), error);
        EXPECT_TRUE(store) << error;
        return store;
    }
    // Reads in binary so that the comparison is byte for byte. A file that is empty or cannot be
    // opened gives an empty string.
    static std::string bytesOf(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// Different fill values give different tokens, so a test can tell them apart by one small number.
Bytes32 hashOf(std::uint8_t fill) {
    Bytes32 hash;
    hash.fill(fill);
    return hash;
}

TEST_F(StoreFile, WritesOnlyOverTheRevisionRead) {
    auto store = open();
    ASSERT_EQ(store->create("ABCDEF", "one", {}, 0).status, StoreStatus::OK);
    // The second create carries another record; the read that follows must still find "one", so
    // EXISTS also means nothing was overwritten.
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
    // The refused update carried this token. Finding it here would mean that the index was changed
    // although the record was not.
    EXPECT_EQ(store->codeOfToken(hashOf(9), code), StoreStatus::MISSING) << "a refused write indexes no token";

    // An absent room answers MISSING rather than CONFLICT, whatever revision is given, and the
    // update must not create it, as the read after it checks.
    EXPECT_EQ(store->update("GHJKMN", "none", 1, {}, 0).status, StoreStatus::MISSING);
    EXPECT_EQ(store->read("GHJKMN").status, StoreStatus::MISSING);
}

TEST_F(StoreFile, TokensFindTheirRoomUntilItIsRemoved) {
    auto store = open();
    ASSERT_EQ(store->create("ABCDEF", "r", {hashOf(1)}, 0).status, StoreStatus::OK);
    // The update passes a new token only. The loop below still finds hashOf(1), so tokens given in
    // an update add to the room's earlier ones and do not replace them.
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
    // Removing a room must drop the tokens from its create and from its update alike, while the
    // other room's token stays.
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
    // The list is compared right after the calls with no waiting, so a watcher has to be called
    // before the writing call returns. It captures the list by reference, and unwatch ends its use
    // before the list goes out of scope.
    const int id = store->watch([&](const std::string& code, StoreRevision r) { heard.emplace_back(code, r); });
    store->create("ABCDEF", "a", {}, 0);
    store->update("ABCDEF", "b", 1, {}, 0);
    store->update("ABCDEF", "stale", 1, {}, 0);
    store->remove("ABCDEF");
    store->unwatch(id);
    store->create("GHJKMN", "c", {}, 0);
    // A create reports revision 1, the update 2 and the removal 0. The stale update is missing
    // because it changed nothing, and the last create because it came after unwatch.
    const std::vector<std::pair<std::string, StoreRevision>> expected = {{"ABCDEF", 1}, {"ABCDEF", 2}, {"ABCDEF", 0}};
    EXPECT_EQ(heard, expected);
}

TEST_F(StoreFile, WhatWasWrittenIsThereAfterAReopen) {
    {
        auto store = open();
        // The length is given because a string built from the literal alone would stop at the nul:
        // 5 letters, the nul and 10 more characters make 16. The inner block closes the store, so
        // the read below comes from a new one on the same file.
        store->create("ABCDEF", std::string("bytes\0with a nul", 16), {hashOf(5)}, 0);
        store->update("ABCDEF", std::string("after\0", 6), 1, {}, 0);
    }
    auto store = open();
    const StoredRecord stored = store->read("ABCDEF");
    EXPECT_EQ(stored.record, std::string("after\0", 6));
    EXPECT_EQ(stored.revision, 2u);
    std::string code;
    // The token came with the create, and the later update passed none; it must outlast both that
    // update and the reopen.
    EXPECT_EQ(store->codeOfToken(hashOf(5), code), StoreStatus::OK);
    EXPECT_TRUE(store->healthy());
}

TEST_F(StoreFile, TheIdleRoomsAreListedByTheirDeadlineEarliestFirstAndOnlyThose) {
    auto store = open();
    // Deadlines out of the codes' order; GHJKMN's moves on with its update.
    ASSERT_EQ(store->create("ABCDEF", "a", {}, 300).status, StoreStatus::OK);
    ASSERT_EQ(store->create("GHJKMN", "g", {}, 100).status, StoreStatus::OK);
    ASSERT_EQ(store->create("PQRSTU", "p", {}, 200).status, StoreStatus::OK);
    ASSERT_EQ(store->create("VWXYZ2", "v", {}, 900).status, StoreStatus::OK);
    ASSERT_EQ(store->update("GHJKMN", "g2", 1, {}, 250).status, StoreStatus::OK);
    // Revision 7 does not match, so the deadline must stay 200. Had the refused write moved it to
    // 5000, PQRSTU would be missing from the lists below.
    EXPECT_EQ(store->update("PQRSTU", "refused", 7, {}, 5000).status, StoreStatus::CONFLICT);
    struct Case {
        std::int64_t now;
        std::size_t limit;
        std::vector<std::string> expected;
    };
    // The deadlines now stand at PQRSTU 200, GHJKMN 250, ABCDEF 300 and VWXYZ2 900. A deadline
    // equal to now counts as passed, so 200 lists PQRSTU and 300 lists ABCDEF. With a limit of 2
    // at 300, the latest of the three is the one left out.
    for (const Case& c : std::vector<Case>{{99, 10, {}},
                                           {200, 10, {"PQRSTU"}},
                                           {300, 10, {"PQRSTU", "GHJKMN", "ABCDEF"}},
                                           {300, 2, {"PQRSTU", "GHJKMN"}},
                                           {1000, 10, {"PQRSTU", "GHJKMN", "ABCDEF", "VWXYZ2"}}}) {
        // Starts with an entry in it to show that the call replaces the contents, even when
        // nothing has expired and the result is empty.
        std::vector<std::string> codes = {"left over"};
        ASSERT_EQ(store->expiredCodes(c.now, c.limit, codes), StoreStatus::OK);
        EXPECT_EQ(codes, c.expected) << "at " << c.now << ", " << c.limit << " at most";
    }
    ASSERT_EQ(store->remove("PQRSTU"), StoreStatus::OK);
    std::vector<std::string> codes;
    ASSERT_EQ(store->expiredCodes(300, 10, codes), StoreStatus::OK);
    EXPECT_EQ(codes, (std::vector<std::string>{"GHJKMN", "ABCDEF"}));
}

TEST_F(StoreFile, AStoreOfTheFirstFormatOpensWithItsRoomsDeadlinesReadFromTheirRecords) {
    {
        // The first format's tables, as its server made them.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // These rooms have no deadline column, so opening has to work the deadlines out. The third
        // record is not JSON and has no lastActivity to read.
        const char* const v1 =
            "PRAGMA journal_mode = WAL;"
            "CREATE TABLE rooms (code TEXT PRIMARY KEY NOT NULL, revision INTEGER NOT NULL, record BLOB NOT NULL) "
            "WITHOUT ROWID;"
            "CREATE TABLE seat_tokens (token_hash BLOB PRIMARY KEY NOT NULL, code TEXT NOT NULL) WITHOUT ROWID;"
            "CREATE INDEX seat_tokens_by_code ON seat_tokens (code);"
            "INSERT INTO rooms VALUES ('ABCDEF', 4, CAST('{\"format\":1,\"lastActivity\":1000}' AS BLOB));"
            "INSERT INTO rooms VALUES ('GHJKMN', 2, CAST('{\"format\":1,\"lastActivity\":5000}' AS BLOB));"
            "INSERT INTO rooms VALUES ('PQRSTU', 1, CAST('not a record' AS BLOB));"
            "INSERT INTO seat_tokens VALUES (zeroblob(32), 'ABCDEF');"
            "PRAGMA application_id = 1280725581; PRAGMA user_version = 1;";
        ASSERT_EQ(sqlite3_exec(db, v1, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    auto store = open();
    ASSERT_TRUE(store);
    const StoredRecord kept = store->read("ABCDEF");
    EXPECT_EQ(kept.revision, 4u);
    EXPECT_EQ(kept.record, "{\"format\":1,\"lastActivity\":1000}");
    std::string code;
    EXPECT_EQ(store->codeOfToken(Bytes32{}, code), StoreStatus::OK);
    EXPECT_EQ(code, "ABCDEF");
    // A day after each last action; a record that is none is listed at once, for the hub to judge.
    const std::int64_t day = 24LL * 3600 * 1000;
    std::vector<std::string> codes;
    ASSERT_EQ(store->expiredCodes(day + 999, 10, codes), StoreStatus::OK);
    EXPECT_EQ(codes, std::vector<std::string>{"PQRSTU"});
    ASSERT_EQ(store->expiredCodes(day + 1000, 10, codes), StoreStatus::OK);
    EXPECT_EQ(codes, (std::vector<std::string>{"PQRSTU", "ABCDEF"}));
    ASSERT_EQ(store->expiredCodes(day + 5000, 10, codes), StoreStatus::OK);
    EXPECT_EQ(codes, (std::vector<std::string>{"PQRSTU", "ABCDEF", "GHJKMN"}));
    // The expected revision is 4, the one carried over from the old table. The new deadline of
    // three days keeps ABCDEF out of the list read at two days.
    ASSERT_EQ(store->update("ABCDEF", "next", 4, {}, 3 * day).status, StoreStatus::OK);
    // Closes the first store before the second opens; assigning directly would open the new one
    // while the old one still held the file.
    store.reset();
    store = open();  // once brought to the new format, it opens as one
    ASSERT_TRUE(store);
    ASSERT_EQ(store->expiredCodes(2 * day, 10, codes), StoreStatus::OK);
    // ABCDEF's record is now "next", which is no more readable than PQRSTU's. Its absence shows
    // that the second open kept the stored deadline and did not work it out again.
    EXPECT_EQ(codes, (std::vector<std::string>{"PQRSTU", "GHJKMN"}));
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
             // The application id is the same as in the first-format store above, so only the
             // version number sets this file apart, and the reason has to name the version.
             sqlite(f, "CREATE TABLE rooms (code TEXT); PRAGMA application_id = 1280725581; PRAGMA user_version = 3;");
         },
         "another version"},
        {"a store whose pages are broken",
         [&](const fs::path& f) {
             {
                 // The inner block closes the store before the file is overwritten from outside.
                 // Two hundred records of 3000 bytes make it far longer than the damaged stretch.
                 std::string error;
                 auto store = SqliteRoomStore::open(f.string(), error);
                 for (int i = 0; i < 200; ++i) store->create("R" + std::to_string(i), std::string(3000, 'x'), {}, 0);
             }
             // Opening for both reading and writing keeps the contents; output alone would
             // truncate the file. Bytes 12288 to 28671 are overwritten, so the header at the start
             // still looks like a room store's and the damage lies further in.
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
        // Taken after the file is made and before the store sees it, so any difference later comes
        // from the refused open.
        const std::string before = bytesOf(file);
        std::string error;
        EXPECT_FALSE(SqliteRoomStore::open(file.string(), error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find(file.string()), std::string::npos) << "the message names the file";
        EXPECT_EQ(bytesOf(file), before) << "the file was changed";
    }
}

}  // namespace

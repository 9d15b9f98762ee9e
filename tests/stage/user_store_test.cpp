/*
 * Checks a key-value store kept in an SQLite file: exact round trips, tolerant reads, damaged or
 * blocked files, two runs sharing one file, and a writer killed at random moments. Values are set
 * and read in memory, flush() carries pending changes to the file, and close() drops what was not
 * flushed, so the tests reopen the file to see what really landed. The fixture gives each test a
 * folder of its own. Helpers write raw bytes or run SQL directly to set up files as the store
 * would find them.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "stage/base/log.h"
#include "stage/system/file_utils.h"
#include "stage/system/user_store.h"

namespace stage {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode, so bytes come back unchanged. A file that cannot be opened reads as empty
// text.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    // The old contents are cut off first, and the stream is closed on return, so a store opened
    // next sees exactly these bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Runs SQL on a file with SQLite directly, as another program would.
void runSql(const fs::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // SQLite allocates the message, so it is copied before sqlite3_free() takes it back. The
    // assertion comes after the close, because a failing ASSERT returns at once and would leave
    // the connection open.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

std::vector<fs::path> brokenFilesIn(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().find(".broken-") != std::string::npos) found.push_back(entry.path());
    }
    return found;
}

class UserStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep parallel runs and different tests out of each
        // other's folders. An old folder of the same name is removed next, as process ids come
        // round again.
        dir_ = fs::temp_directory_path() / ("user_store_test-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The process-wide store uses the same file name, which lets
        // ProcessStoreLivesInTheWritableFolder reopen its file through path_.
        path_ = (dir_ / "UserDefault.sqlite").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    std::string path_;
};

TEST_F(UserStoreTest, ValuesSurviveFlushAndReopenExactly) {
    const std::string injection = "x'); DROP TABLE entries; --";
    // The length 6 is given because a string built from the literal alone would end at the NUL
    // after the first byte.
    const std::string binary("a\0b\n\xff\xfe", 6);
    {
        UserStore store;
        ASSERT_TRUE(store.openFile(path_));
        EXPECT_EQ(store.getFilePath(), path_);
        store.setBoolForKey("on", true);
        store.setBoolForKey("off", false);
        store.setIntegerForKey("max", INT_MAX);
        store.setIntegerForKey("min", INT_MIN);
        store.setIntegerForKey("zero", 0);
        store.setStringForKey("empty", "");
        store.setStringForKey("text", "\xe4\xbd\xa0\xe5\xa5\xbd \"quoted\" 'single'");
        store.setStringForKey(injection, injection);
        store.setStringForKey(binary, binary);
        store.setStringForKey("doomed", "soon gone");
        store.flush();
        // Both keys are already in the file after the first flush, so the second has to delete one
        // row and overwrite another, not merely add rows.
        store.removeKey("doomed");
        store.setIntegerForKey("zero", 7);
        store.flush();
    }
    UserStore reopened;
    ASSERT_TRUE(reopened.openFile(path_));
    // The default is the opposite of the stored value here and on the next line, so a lost key
    // would fail the check instead of passing by luck.
    EXPECT_TRUE(reopened.getBoolForKey("on", false));
    EXPECT_FALSE(reopened.getBoolForKey("off", true));
    EXPECT_EQ(reopened.getIntegerForKey("max"), INT_MAX);
    EXPECT_EQ(reopened.getIntegerForKey("min"), INT_MIN);
    EXPECT_EQ(reopened.getIntegerForKey("zero"), 7);
    EXPECT_TRUE(reopened.hasKey("empty")) << "an empty text is a value, not an absence";
    EXPECT_EQ(reopened.getStringForKey("empty", "default"), "");
    EXPECT_EQ(reopened.getStringForKey("text"), "\xe4\xbd\xa0\xe5\xa5\xbd \"quoted\" 'single'");
    EXPECT_EQ(reopened.getStringForKey(injection), injection) << "keys and values must be bound, not spliced";
    EXPECT_EQ(reopened.getStringForKey(binary), binary) << "embedded NUL and non-UTF-8 bytes survive";
    EXPECT_FALSE(reopened.hasKey("doomed"));
    EXPECT_EQ(reopened.getStringForKey("doomed", "gone"), "gone");
}

TEST_F(UserStoreTest, ChangesAreReadAtOnceButReachTheFileOnlyOnFlush) {
    UserStore writer;
    ASSERT_TRUE(writer.openFile(path_));
    writer.setIntegerForKey("kept", 1);
    writer.flush();

    writer.setIntegerForKey("kept", 2);
    writer.setStringForKey("fresh", "new");
    // Three changes to one key are pending in turn: set to 2, removed, set to 3. Reads follow the
    // latest, while the file still holds 1.
    writer.removeKey("kept");
    EXPECT_FALSE(writer.hasKey("kept"));
    writer.setIntegerForKey("kept", 3);
    EXPECT_EQ(writer.getIntegerForKey("kept"), 3);
    EXPECT_EQ(writer.getStringForKey("fresh"), "new");

    {
        UserStore reader;
        ASSERT_TRUE(reader.openFile(path_));
        EXPECT_EQ(reader.getIntegerForKey("kept"), 1) << "nothing reaches the file before flush";
        EXPECT_FALSE(reader.hasKey("fresh"));
    }

    // No flush comes before this, so the pending 3 and "fresh" are lost on purpose, and the file
    // opens again with 1.
    writer.close();
    EXPECT_FALSE(writer.hasKey("kept")) << "a closed store is empty";
    EXPECT_TRUE(writer.getFilePath().empty());
    ASSERT_TRUE(writer.openFile(path_));
    EXPECT_EQ(writer.getIntegerForKey("kept"), 1) << "close drops what was not flushed";
    EXPECT_FALSE(writer.hasKey("fresh"));
}

TEST_F(UserStoreTest, ReadsOfMismatchedValuesYieldDefinedResults) {
    struct Case {
        const char* stored;
        int asInteger;  // with default -99
        int asBool;     // 1 true, 0 false, -1 the default
    };
    // An integer is an optional sign and digits filling the whole text; a value out of range is
    // clamped, so 2147483648 reads as INT_MAX, and other text gives the default. A boolean is
    // true, false, 1 or 0 in any letter case with blanks around it allowed, which is why " 1 " is
    // true as a boolean but no integer.
    const Case cases[] = {
        {"42", 42, -1},
        {"-12", -12, -1},
        {"+7", 7, -1},
        {"-0", 0, -1},
        {"007", 7, -1},
        {"2147483647", INT_MAX, -1},
        {"2147483648", INT_MAX, -1},
        {"-2147483648", INT_MIN, -1},
        {"-2147483649", INT_MIN, -1},
        {"99999999999999999999999999", INT_MAX, -1},
        {"-99999999999999999999999999", INT_MIN, -1},
        {"", -99, -1},
        {"abc", -99, -1},
        {"12abc", -99, -1},
        {" 12", -99, -1},
        {"12 ", -99, -1},
        {"1.5", -99, -1},
        {"0x10", -99, -1},
        {"-", -99, -1},
        {"+-1", -99, -1},
        // booleans as people write them by hand
        {"true", -99, 1},
        {"false", -99, 0},
        {"TRUE", -99, 1},
        {"False", -99, 0},
        {" tRuE ", -99, 1},
        {"\tfalse\n", -99, 0},
        {"1", 1, 1},
        {"0", 0, 0},
        {" 1 ", -99, 1},
        {"yes", -99, -1},
        {"2", 2, -1},
        {"truex", -99, -1},
        {"01", 1, -1},
        {"t rue", -99, -1},
    };
    {
        UserStore store;
        ASSERT_TRUE(store.openFile(path_));
        // The stored text is part of the key, so each case has a row of its own and none
        // overwrites another.
        for (const Case& c : cases) store.setStringForKey(std::string("k") + c.stored, c.stored);
        store.flush();
    }
    UserStore store;
    ASSERT_TRUE(store.openFile(path_));
    for (const Case& c : cases) {
        const std::string key = std::string("k") + c.stored;
        SCOPED_TRACE("stored \"" + std::string(c.stored) + "\"");
        EXPECT_EQ(store.getIntegerForKey(key, -99), c.asInteger);
        // Text that is no boolean must hand back whatever default it is given. Asking with both
        // shows that, where a single default could match a wrongly parsed value.
        if (c.asBool < 0) {
            EXPECT_TRUE(store.getBoolForKey(key, true));
            EXPECT_FALSE(store.getBoolForKey(key, false));
        } else {
            // The default passed is the opposite of the expected answer: for "false" asBool is 0,
            // the default is true and the read must give false.
            EXPECT_EQ(store.getBoolForKey(key, c.asBool == 0), c.asBool == 1);
        }
        EXPECT_EQ(store.getStringForKey(key, "default"), c.stored);
    }
    EXPECT_EQ(store.getIntegerForKey("absent", -5), -5);
    EXPECT_TRUE(store.getBoolForKey("absent", true));
}

TEST_F(UserStoreTest, RowsWrittenByOthersReadTolerantly) {
    // The TEXT column turns 42 and 2.5 into text on insertion but leaves the blob a blob. SQLite
    // allows a NULL key here, as the primary key is not an INTEGER one, so the orphan row is
    // really in the table and opening must cope with it.
    runSql(path_,
           "CREATE TABLE entries(key TEXT PRIMARY KEY, value TEXT);"
           "INSERT INTO entries VALUES('int', 42), ('real', 2.5), ('blob', x'74727565'), ('null', NULL);"
           "INSERT INTO entries VALUES(NULL, 'orphan');");
    UserStore store;
    ASSERT_TRUE(store.openFile(path_));
    EXPECT_EQ(store.getIntegerForKey("int"), 42);
    EXPECT_EQ(store.getStringForKey("real"), "2.5");
    EXPECT_TRUE(store.getBoolForKey("blob"));
    EXPECT_FALSE(store.hasKey("null")) << "a NULL value reads as absent";
    // The row for this key exists although it reads as absent, so the flush has to replace it; a
    // plain insert would break the primary key.
    store.setIntegerForKey("null", 5);
    store.flush();
    store.close();
    ASSERT_TRUE(store.openFile(path_));
    EXPECT_EQ(store.getIntegerForKey("null"), 5) << "a row read as absent can still be written over";
}

// Each case puts something that is not a readable store where the file should be.
TEST_F(UserStoreTest, UnreadableFilesAreKeptAsideAndAnEmptyStoreStarts) {
    struct Case {
        const char* name;
        void (*make)(const fs::path& path);
    };
    const Case cases[] = {
        {"random bytes",
         [](const fs::path& p) {
             // The fixed seed gives the same bytes on each run, so a failure can be repeated.
             std::mt19937 rng(7);
             std::string bytes(5000, '\0');
             for (char& b : bytes) b = static_cast<char>(rng());
             writeBytes(p, bytes);
         }},
        {"a few bytes", [](const fs::path& p) { writeBytes(p, "not a db\n"); }},
        {"a truncated store",
         [](const fs::path& p) {
             UserStore store;
             ASSERT_TRUE(store.openFile(p.string()));
             for (int i = 0; i < 300; ++i) store.setStringForKey("key" + std::to_string(i), std::string(200, 'v'));
             store.flush();
             store.close();
             // Read after close(), and from the main file alone. 300 values of 200 bytes make
             // 60000 bytes, so the check on the size confirms that they have reached this file and
             // are not still in the WAL.
             const std::string whole = readBytes(p);
             ASSERT_GT(whole.size(), 40000u);
             // Page sizes are powers of two from 512 up, so the odd 123 bytes make the cut fall
             // inside a page.
             writeBytes(p, whole.substr(0, whole.size() / 2 + 123));
         }},
        {"a damaged file beside its WAL",
         [](const fs::path& p) {
             UserStore store;
             ASSERT_TRUE(store.openFile(p.string()));
             store.setStringForKey("key1", "first");
             store.flush();
             ASSERT_TRUE(store.openFile(p.string()));  // a fresh WAL that holds only the next change
             store.setStringForKey("key1", "second");
             store.flush();
             // Copied while the store is open, since SQLite removes the WAL when the last
             // connection closes. It is put back beside the damaged file below, where it holds a
             // change to key1 that must not reach the new store.
             const std::string wal = readBytes(p.string() + "-wal");
             ASSERT_FALSE(wal.empty());
             store.close();
             writeBytes(p, std::string(3000, 'Z'));
             writeBytes(p.string() + "-wal", wal);
         }},
        {"a directory",
         [](const fs::path& p) {
             fs::create_directories(p);
             writeBytes(p / "inside", "x");
         }},
        {"a table of another shape",
         [](const fs::path& p) { runSql(p, "CREATE TABLE entries(key INTEGER PRIMARY KEY, value BLOB, extra);"); }},
        {"another program's database",
         [](const fs::path& p) { runSql(p, "CREATE TABLE scores(name TEXT, points INTEGER);"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        c.make(path_);
        // An ASSERT that fails inside make() returns only from that lambda, so the loop has to
        // stop here by itself.
        if (HasFatalFailure()) return;
        std::vector<std::pair<std::string, std::string>> before;  // suffix, bytes
        for (const char* suffix : {"", "-wal"}) {
            // A directory in the file's place is passed over here; its contents are checked
            // separately after the move.
            if (fs::is_regular_file(path_ + suffix)) before.emplace_back(suffix, readBytes(path_ + suffix));
        }

        LogCapture logs;
        UserStore store;
        EXPECT_TRUE(store.openFile(path_));
        EXPECT_TRUE(store.isPersistent());
        EXPECT_FALSE(store.hasKey("key1"));
        // The kept name begins with the same path, so this count and the next one find the same
        // single line.
        EXPECT_EQ(logs.count(path_), 1) << "one line names the file";
        EXPECT_EQ(logs.count("kept as " + path_ + ".broken-1"), 1);
        EXPECT_EQ(store.takeOpenNotice(), UserStore::OpenNotice::KeptAside);
        EXPECT_EQ(store.takeOpenNotice(), UserStore::OpenNotice::None) << "told once";

        const std::string kept = path_ + ".broken-1";
        ASSERT_TRUE(fs::exists(kept));
        if (fs::is_directory(kept)) {
            EXPECT_TRUE(fs::exists(fs::path(kept) / "inside"));
        }
        for (const auto& [suffix, bytes] : before) {
            // Compared as a plain truth, so that a mismatch prints the file name and not kilobytes
            // of raw bytes.
            EXPECT_TRUE(readBytes(kept + suffix) == bytes) << "not kept as it was found: " << kept + suffix;
        }

        store.setStringForKey("after", "works");
        store.flush();
        store.close();
        // The fresh store that took the damaged one's place is sound, so this second opening has
        // nothing to tell and the notice is None.
        ASSERT_TRUE(store.openFile(path_));
        EXPECT_EQ(store.getStringForKey("after"), "works");
        EXPECT_FALSE(store.hasKey("key1")) << "nothing of the damaged store leaks into the new one";
        EXPECT_EQ(store.takeOpenNotice(), UserStore::OpenNotice::None);
    }
}

// A name with no room for ".broken-<n>" beside it (the folder's longest is 255 bytes) cannot be kept aside. A file
// is then deleted, so that saves work again; a folder with something in it is not the store's to delete, and
// values stay in memory as for any store that cannot be opened.
TEST_F(UserStoreTest, WhatCannotBeKeptAsideIsDeletedWhenItCanBe) {
    // The name has 240 + 7 = 247 bytes. "-wal" still fits with 251, but ".broken-1" would make
    // 256, one over the limit.
    const std::string path = (dir_ / (std::string(240, 'u') + ".sqlite")).string();
    const struct {
        const char* name;
        void (*make)(const std::string& path);
        bool opens;
        UserStore::OpenNotice notice;
    } cases[] = {
        {"a file with its WAL",
         [](const std::string& p) {
             writeBytes(p, std::string(3000, 'Z'));
             writeBytes(p + "-wal", std::string(3000, 'W'));
         },
         true, UserStore::OpenNotice::Dropped},
        {"a folder with a file in it",
         [](const std::string& p) {
             fs::create_directories(p);
             writeBytes(fs::path(p) / "inside", "x");
         },
         false, UserStore::OpenNotice::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        c.make(path);
        LogCapture logs;
        UserStore store;
        EXPECT_EQ(store.openFile(path), c.opens);
        EXPECT_EQ(store.isPersistent(), c.opens);
        EXPECT_EQ(store.takeOpenNotice(), c.notice);
        EXPECT_EQ(store.takeOpenNotice(), UserStore::OpenNotice::None) << "told once";
        EXPECT_EQ(logs.count(path), 1) << "one line names the file";
        EXPECT_TRUE(brokenFilesIn(dir_).empty());
        store.setStringForKey("after", "works");
        // With the folder in the way there is no file to write to, so flush() reports false
        // although the value is readable in memory.
        EXPECT_EQ(store.flush(), c.opens);
        store.close();
        if (c.opens) {
            EXPECT_EQ(logs.count("cannot be kept aside"), 1);
            ASSERT_TRUE(store.openFile(path));
            EXPECT_EQ(store.getStringForKey("after"), "works");
            EXPECT_EQ(store.takeOpenNotice(), UserStore::OpenNotice::None);
        } else {
            EXPECT_EQ(logs.count("can be neither moved aside"), 1);
            // The folder must come through untouched, as its contents belong to someone else.
            EXPECT_EQ(readBytes(fs::path(path) / "inside"), "x");
        }
    }
}

TEST_F(UserStoreTest, EachBreakageIsKeptUnderTheNextFreeNumber) {
    // Number 1 is taken before the store ever runs, so the first breakage goes to 2 and the second
    // to 3, and no earlier copy is overwritten.
    writeBytes(path_ + ".broken-1", "older");
    writeBytes(path_, "first garbage, long enough to be read as a header by anybody who tries");
    UserStore store;
    ASSERT_TRUE(store.openFile(path_));
    // Closed before the new garbage is written, so that no open connection still works on the file
    // being replaced.
    store.close();
    writeBytes(path_, "second garbage, long enough to be read as a header by anybody who tries");
    ASSERT_TRUE(store.openFile(path_));
    EXPECT_EQ(readBytes(path_ + ".broken-1"), "older");
    EXPECT_EQ(readBytes(path_ + ".broken-2").substr(0, 5), "first");
    EXPECT_EQ(readBytes(path_ + ".broken-3").substr(0, 6), "second");
}

TEST_F(UserStoreTest, UnopenableLocationKeepsValuesInMemoryAndLogsOnce) {
    writeBytes(dir_ / "plain-file", "x");
    // The parent of this path is a regular file, so no folder or database can be created there,
    // whoever runs the test.
    const std::string impossible = (dir_ / "plain-file" / "UserDefault.sqlite").string();

    LogCapture logs;
    UserStore store;
    EXPECT_FALSE(store.openFile(impossible));
    EXPECT_FALSE(store.isPersistent());
    EXPECT_TRUE(store.getFilePath().empty());
    EXPECT_EQ(logs.count(impossible), 1);

    store.setIntegerForKey("level", 3);
    store.flush();
    store.setStringForKey("name", "kept");
    store.flush();
    EXPECT_EQ(store.getIntegerForKey("level"), 3);
    EXPECT_EQ(store.getStringForKey("name"), "kept");
    // This counts all lines, not just those naming the path: the failed opening accounts for the
    // single one, and both flushes must stay silent.
    EXPECT_EQ(logs.lines().size(), 1u) << "flushes in memory say nothing more";
}

TEST_F(UserStoreTest, FlushBlockedByAnotherWriterIsLoggedOnceAndRetried) {
    UserStore store;
    ASSERT_TRUE(store.openFile(path_));
    store.setIntegerForKey("gen", 1);
    store.flush();

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    // This takes the write lock on the file and keeps it until the ROLLBACK below, so both flushes
    // in between fail.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    LogCapture logs;
    store.setIntegerForKey("gen", 2);
    store.flush();
    store.setIntegerForKey("gen", 3);
    store.flush();
    EXPECT_EQ(logs.count("cannot write " + path_), 1);
    EXPECT_EQ(store.getIntegerForKey("gen"), 3) << "a failed flush keeps the change in memory";

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Nothing is set between the failures and this call, so what it writes is the change that
    // stayed pending.
    store.flush();
    store.close();
    ASSERT_TRUE(store.openFile(path_));
    EXPECT_EQ(store.getIntegerForKey("gen"), 3) << "the next flush writes what the failed one could not";
}

// Two runs on one file (two programs on one folder): each writes only over the record it read, so that neither
// ever writes an older record over the other's newer one, nor mixes the two.
TEST_F(UserStoreTest, ARunWritesOnlyOverTheRecordItReadAndElseTakesTheNewerOne) {
    UserStore a;
    UserStore b;
    ASSERT_TRUE(a.openFile(path_));
    a.setStringForKey("game", "a's first");
    a.setStringForKey("players", "a's");
    ASSERT_TRUE(a.flush());
    // From here both stores hold a's record. When b flushes, it writes over what it has read,
    // which is allowed and leaves a one record behind.
    ASSERT_TRUE(b.openFile(path_));
    ASSERT_EQ(b.getStringForKey("game"), "a's first");
    b.setStringForKey("game", "b's");
    b.setStringForKey("players", "b's");
    ASSERT_TRUE(b.flush());

    LogCapture logs;
    a.setStringForKey("game", "a's second");  // a has not read b's record: it must not write over it
    EXPECT_FALSE(a.flush());
    EXPECT_TRUE(logs.contains("another run wrote " + path_));
    // The number rises by one when a store takes in a record from another run, as a has just done
    // for the first time.
    EXPECT_EQ(a.generation(), 1u);
    EXPECT_TRUE(a.wasSuperseded());
    EXPECT_EQ(a.getStringForKey("game"), "b's") << "the newer record is read in place of a's";
    EXPECT_EQ(a.getStringForKey("players"), "b's");
    // The refused change was dropped when b's record was read, so this flush succeeds without
    // writing "a's second".
    EXPECT_TRUE(a.flush()) << "nothing of a's is left pending";

    UserStore reader;
    ASSERT_TRUE(reader.openFile(path_));
    EXPECT_EQ(reader.getStringForKey("game"), "b's");
    EXPECT_EQ(reader.getStringForKey("players"), "b's");

    // Having read b's record, a may write over it; b, which has not read a's, may not.
    a.setStringForKey("game", "a's third");
    EXPECT_TRUE(a.flush());
    b.setStringForKey("players", "b's again");
    EXPECT_FALSE(b.flush());
    EXPECT_EQ(b.getStringForKey("game"), "a's third");
    // "b's again" was dropped with the refused flush. The value read is the one b saved earlier,
    // which a left alone when it wrote "game".
    EXPECT_EQ(b.getStringForKey("players"), "b's");
}

TEST_F(UserStoreTest, ReloadReadsARecordAnotherRunWroteAndNothingElse) {
    UserStore a;
    UserStore b;
    ASSERT_TRUE(a.openFile(path_));
    a.setStringForKey("game", "first");
    ASSERT_TRUE(a.flush());
    ASSERT_TRUE(b.openFile(path_));
    EXPECT_FALSE(a.reload()) << "a wrote the record it holds";
    b.setStringForKey("game", "second");
    ASSERT_TRUE(b.flush());
    // Unlike a refused flush, reload() keeps pending changes: "game" comes from b's record and
    // "sound" from memory. As a has then read the newest record, its flush goes through and it
    // does not count as superseded.
    a.setStringForKey("sound", "off");  // not flushed yet: it stays pending over the newer record
    EXPECT_TRUE(a.reload());
    EXPECT_EQ(a.generation(), 1u);
    EXPECT_EQ(a.getStringForKey("game"), "second");
    EXPECT_EQ(a.getStringForKey("sound"), "off");
    EXPECT_TRUE(a.flush());
    EXPECT_FALSE(a.wasSuperseded());
    EXPECT_FALSE(a.reload());
}

// What keeps a store from being opened at start-up, held by another program (here a second connection) and then
// let go.
struct Blocker {
    const char* name;
    // Runs while no store has the file open. A case that needs a second connection leaves it in
    // `other` for release(); the folder case leaves it null.
    std::function<void(const fs::path& file, sqlite3*& other)> hold;
    std::function<void(const fs::path& file, sqlite3*& other)> release;
};

void closeOther(const fs::path&, sqlite3*& other) {
    // Where no transaction is open this merely returns an error, which is ignored, so one function
    // serves both cases that use a connection.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    other = nullptr;
}

// The first two cases hold a lock through a second connection. In the third, SQLite cannot create
// the -wal and -shm files that a WAL database needs beside it; its release must restore write
// permission, or the folder could not be emptied afterwards.
const Blocker kBlockers[] = {
    {"exclusive locking mode on the WAL file",
     [](const fs::path& file, sqlite3*& other) {
         ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
         // In this locking mode the lock outlives the COMMIT and goes only when the connection
         // closes. A BEGIN EXCLUSIVE by itself would still let others read a WAL file.
         ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;", nullptr, nullptr,
                                nullptr),
                   SQLITE_OK);
     },
     closeOther},
    {"BEGIN EXCLUSIVE on a rollback-journal file",
     [](const fs::path& file, sqlite3*& other) {
         // The journal mode is stored in the file, so it stays after runSql() has closed. With a
         // rollback journal, an exclusive transaction shuts out readers as well as writers.
         runSql(file, "PRAGMA journal_mode = DELETE");
         ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
         ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
     },
     closeOther},
    {"a read-only folder holding the WAL file",
     [](const fs::path& file, sqlite3*&) { fs::permissions(file.parent_path(), fs::perms(0555)); },
     [](const fs::path& file, sqlite3*&) { fs::permissions(file.parent_path(), fs::perms(0755)); }},
};

// Opened at last, the store reads what the file held, and what was set meanwhile is still written.
TEST_F(UserStoreTest, AStoreThatCannotBeOpenedAtFirstIsOpenedOnceTheCauseGoes) {
    for (const Blocker& blocker : kBlockers) {
        SCOPED_TRACE(blocker.name);
        if (std::string(blocker.name).find("read-only") != std::string::npos && geteuid() == 0) {
            continue;  // permissions do not stop root
        }
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        {
            // The block ends the writer before the file is held, so its own connection cannot get
            // in the way of the blocker.
            UserStore writer;
            ASSERT_TRUE(writer.openFile(path_));
            writer.setStringForKey("game", "stored");
            writer.setStringForKey("level", "3");
            writer.flush();
        }
        sqlite3* other = nullptr;
        blocker.hold(path_, other);

        LogCapture logs;
        UserStore store;
        EXPECT_FALSE(store.openFile(path_));
        EXPECT_FALSE(store.hasKey("game"));
        EXPECT_FALSE(store.ensureOpen());
        store.setStringForKey("sound", "off");
        store.removeKey("game");  // a removal of a key never seen is kept for the file too
        EXPECT_FALSE(store.flush());
        EXPECT_FALSE(store.flush());
        EXPECT_EQ(store.getStringForKey("sound"), "off") << "the change waits in memory";
        // openFile(), ensureOpen() and both flushes have each failed by now, and still there is
        // one line.
        EXPECT_EQ(logs.count("cannot open " + path_), 1) << "one line per cause, not one per try";

        blocker.release(path_, other);
        // The file is read now and the waiting changes are laid over it: "level" comes from the
        // file, "sound" from memory, and the removal hides "game", which stays in the file until
        // the flush.
        EXPECT_TRUE(store.ensureOpen());
        EXPECT_EQ(store.getFilePath(), path_);
        EXPECT_EQ(store.getStringForKey("level"), "3") << "the file's values are read";
        EXPECT_FALSE(store.hasKey("game")) << "the removal still stands";
        EXPECT_EQ(store.getStringForKey("sound"), "off");
        EXPECT_TRUE(store.flush());
        store.close();
        ASSERT_TRUE(store.openFile(path_));
        EXPECT_FALSE(store.hasKey("game"));
        EXPECT_EQ(store.getStringForKey("level"), "3");
        EXPECT_EQ(store.getStringForKey("sound"), "off") << "the changes made while the file was held landed";
    }
}

TEST_F(UserStoreTest, ProcessStoreLivesInTheWritableFolder) {
    FileUtils* files = FileUtils::getInstance();
    const std::string previous = files->getWritablePath();
    // Set before the store is first asked for, since the path of its file comes from this folder.
    files->setWritablePath(dir_.string());
    UserStore* store = UserStore::getInstance();
    EXPECT_EQ(store, UserStore::getInstance());
    EXPECT_EQ(store->getFilePath(), (dir_ / "UserDefault.sqlite").string());
    store->setBoolForKey("dalfkalkdga1dlenable", false);
    store->flush();
    // Flushed first, because closing drops pending changes, and closed before the fixture deletes
    // the folder under it.
    store->close();
    files->setWritablePath(previous);

    UserStore reopened;
    ASSERT_TRUE(reopened.openFile(path_));
    EXPECT_FALSE(reopened.getBoolForKey("dalfkalkdga1dlenable", true));
}

// The game's record: eleven numbers and a board text, all carrying one generation.
constexpr int kRecordNumbers = 11;

std::string boardText(int generation) {
    // Both the prefix and the filling depend on the generation, so a text mixed from two saves
    // matches neither. For generation 1 the prefix "g1:" has 3 characters and the next is 'a' + (1
    // + 3) % 26 = 'e'; for generation 2 it is 'f'.
    std::string text = std::string("g").append(std::to_string(generation)).append(":");
    while (text.size() < 400) text += static_cast<char>('a' + (generation + static_cast<int>(text.size())) % 26);
    return text;
}

// Child side: saves ever newer records and reports each generation once its flush has returned.
[[noreturn]] void writeRecordsForever(const std::string& path, int reportFd) {
    UserStore store;
    store.openFile(path);
    // Carries on from the record the previous round left, so generations keep rising through the
    // whole test.
    int generation = store.getIntegerForKey("n0");
    // The parent kills the child long before this. The limit ends the child by itself should the
    // parent fail first.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < giveUp) {
        ++generation;
        for (int i = 0; i < kRecordNumbers; ++i)
            store.setIntegerForKey(std::string("n").append(std::to_string(i)), generation);
        store.setStringForKey("board", boardText(generation));
        store.flush();
        // Written after flush() has returned, so a number in the pipe stands for a finished save.
        // A kill between the two lines leaves one save unreported.
        if (write(reportFd, &generation, sizeof generation) != sizeof generation) break;
    }
    // Leaves at once, without running the exit handlers and static destructors inherited from the
    // parent's test program.
    _exit(0);
}

// Reads until the pipe ends, which happens once no process holds its write end. Gives 0 when the
// child was killed before its first report.
int lastReported(int readFd) {
    int last = 0;
    int generation = 0;
    while (read(readFd, &generation, sizeof generation) == sizeof generation) last = generation;
    return last;
}

TEST_F(UserStoreTest, KillAtAnyMomentLeavesOneWholeRecord) {
    std::mt19937 rng(20240611);
    // Up to 40 milliseconds, so that kills can fall during start-up, inside a flush or between two
    // of them.
    std::uniform_int_distribution<int> killAfterMicros(0, 40000);
    int seen = 0;
    int roundsThatSaved = 0;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(std::string("round ").append(std::to_string(round)));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            writeRecordsForever(path_, fds[1]);
        }
        // The parent must give up its own copy of the write end, or lastReported() would wait
        // forever for more.
        close(fds[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(killAfterMicros(rng)));
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is really gone: from then on its file locks are released and its
        // end of the pipe is closed.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer must still be running when killed";
        const int reported = lastReported(fds[0]);
        close(fds[0]);

        LogCapture logs;
        UserStore store;
        ASSERT_TRUE(store.openFile(path_));
        EXPECT_TRUE(logs.lines().empty()) << logs.lines().front();
        ASSERT_TRUE(brokenFilesIn(dir_).empty()) << "a kill must never leave an unreadable file";

        const int generation = store.getIntegerForKey("n0", -1);
        // The folder is not emptied between rounds, so the store may not fall behind an earlier
        // round either. With seen = 40 and reported = 42, it must now hold 42 or 43.
        const int floor = std::max(seen, reported);
        if (floor == 0 && generation == -1) continue;  // killed before the first record was saved
        ASSERT_GE(generation, floor) << "a record whose flush returned, or one seen before, was lost";
        ASSERT_LE(generation, floor + 1) << "only the flush in progress may have landed unreported";
        // The numbers and the board were set one by one but flushed together, so a single value
        // from another generation would mean that half a record had landed.
        for (int i = 0; i < kRecordNumbers; ++i) {
            ASSERT_EQ(store.getIntegerForKey(std::string("n").append(std::to_string(i)), -1), generation)
                << "key n" << i;
        }
        ASSERT_EQ(store.getStringForKey("board"), boardText(generation));
        if (generation > seen) ++roundsThatSaved;
        seen = generation;
    }
    EXPECT_GE(roundsThatSaved, 25) << "most kills should land after the writer got going, or the test proves little";
    EXPECT_GT(seen, 100) << "the writer should have saved many records in all";
}

}  // namespace
}  // namespace stage

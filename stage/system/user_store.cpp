#include "stage/system/user_store.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <cstdlib>
#include <map>
#else
#include <sqlite3.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "stage/base/log.h"
#include "stage/system/codec.h"
#include "stage/system/file_utils.h"

namespace stage {

namespace fs = std::filesystem;

namespace {

const char* const kTag = "UserStore";
const char* const kFileName = "UserDefault.sqlite";
// Every flush counts the record on: a run writes only over the revision it read, so that two runs on one store
// (two programs on one folder, two tabs of one page) never write a stale record over a newer one.
const char* const kRevisionKey = "storeRevision";

std::uint64_t revisionOf(const std::unordered_map<std::string, std::string>& values) {
    const auto found = values.find(kRevisionKey);
    if (found == values.end() || found->second.empty() || found->second.size() > 19) return 0;
    std::uint64_t revision = 0;
    for (const char c : found->second) {
        if (c < '0' || c > '9') return 0;
        revision = revision * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return revision;
}

std::optional<int> parseInteger(const std::string& text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    if (p == end) return std::nullopt;
    // Digits accumulate up to one past INT_MAX's magnitude, which is as far as saturation needs to see.
    constexpr int64_t kCap = int64_t{1} << 31;
    int64_t magnitude = 0;
    for (; p != end; ++p) {
        if (*p < '0' || *p > '9') return std::nullopt;
        magnitude = std::min(magnitude * 10 + (*p - '0'), kCap);
    }
    if (negative) return static_cast<int>(-magnitude);
    return static_cast<int>(std::min<int64_t>(magnitude, std::numeric_limits<int>::max()));
}

// A file edited by hand says 1, TRUE or " true ": blanks around it and the case do not matter.
std::optional<bool> parseBool(const std::string& text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    const std::string_view word(text.data() + begin, end - begin);
    const auto is = [word](std::string_view expected) {
        return word.size() == expected.size() &&
               std::equal(word.begin(), word.end(), expected.begin(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    };
    if (word == "1" || is("true")) return true;
    if (word == "0" || is("false")) return false;
    return std::nullopt;
}

}  // namespace

#ifndef __EMSCRIPTEN__

namespace {

// A second process on the same file (a second desktop window) holds the lock only for one short commit;
// waiting longer than this would stall a frame for nothing.
constexpr int kBusyTimeoutMs = 250;

// Checkpoint policy. synchronous=FULL in WAL mode makes every commit durable with one fsync of the WAL; the
// main file is brought up to date every 64 pages of WAL (tens of saves of the game's record, each one or two
// pages), and on close, when SQLite checkpoints and deletes the WAL. The WAL is cut back to this size after a
// checkpoint so that it never grows past a few hundred KB.
constexpr int kAutoCheckpointPages = 64;
constexpr int kJournalSizeLimitBytes = 512 * 1024;

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// The column's bytes as text, embedded NULs included (whatever its storage class).
std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    return bytes ? std::string(bytes, static_cast<size_t>(size)) : std::string();
}

// Only a file whose contents SQLite rejects is kept aside; locks, I/O and permission errors leave it alone.
bool meansNotAStore(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

// Renames `path` to "<path>.broken-<n>", and its WAL, journal and shared-memory files after it: the WAL may hold
// the newest values, and SQLite would delete it beside the new empty file. Returns the new name, or empty with
// `error` set.
std::string keepAside(const std::string& path, std::string& error) {
    std::error_code ec;
    std::string target;
    for (int n = 1;; ++n) {
        target = path + ".broken-" + std::to_string(n);
        if (!fs::exists(fs::symlink_status(target, ec))) break;
    }
    fs::rename(path, target, ec);
    if (ec) {
        error = ec.message();
        return {};
    }
    for (const char* suffix : {"-wal", "-journal", "-shm"}) {
        const std::string side = path + suffix;
        if (!fs::exists(fs::symlink_status(side, ec))) continue;
        fs::rename(side, target + suffix, ec);
        if (ec) fs::remove(side, ec);
    }
    return target;
}

// Deletes `path` and its side files where it cannot be kept aside. A folder with something in it stays: it is
// not the store's to delete.
bool dropRecord(const std::string& path, std::string& error) {
    std::error_code ec;
    if (!fs::remove(path, ec) && ec) {
        error = ec.message();
        return false;
    }
    for (const char* suffix : {"-wal", "-journal", "-shm"}) fs::remove(path + suffix, ec);
    return true;
}

}  // namespace

// One open SQLite file with the table "entries" (key TEXT PRIMARY KEY, value TEXT).
class UserStore::Connection {
public:
    enum class Outcome { Opened, NotAStore, Unavailable };

    /// Opens and checks `path`, filling `values` with what it holds. Null with `outcome` and `reason` on failure.
    static std::unique_ptr<Connection> open(const std::string& path,
                                            std::unordered_map<std::string, std::string>& values, Outcome& outcome,
                                            std::string& reason);
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Applies `changes` (nullopt: delete) and the next revision in one transaction, when the file still holds
    /// revision `expected`. Superseded: another run wrote since, `fresh` holds what the file holds now, nothing
    /// was written. Failed: nothing was written, with `reason`.
    WriteOutcome write(const std::unordered_map<std::string, std::optional<std::string>>& changes,
                       std::uint64_t expected, std::unordered_map<std::string, std::string>& fresh,
                       std::string& reason);
    /// What the file holds now; false with `reason` when it cannot be read.
    bool read(std::unordered_map<std::string, std::string>& values, std::string& reason);

private:
    explicit Connection(sqlite3* db) : db_(db) {}
    void close();
    Statement prepare(const char* sql);
    // Runs `sql` and collects the first column of every row; false on an SQLite error (in code_ and reason_).
    bool query(const char* sql, std::vector<std::string>* rows = nullptr);
    bool fail(const char* what);
    Outcome check(std::string& reason);
    bool prepareStatements();
    bool load(std::unordered_map<std::string, std::string>& values);
    bool step(sqlite3_stmt* statement);

    sqlite3* db_ = nullptr;
    int code_ = SQLITE_OK;
    std::string reason_;
    Statement begin_, commit_, rollback_, upsert_, erase_;
};

void UserStore::Connection::close() {
    begin_.reset();
    commit_.reset();
    rollback_.reset();
    upsert_.reset();
    erase_.reset();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

bool UserStore::Connection::fail(const char* what) {
    code_ = sqlite3_extended_errcode(db_);
    reason_ = std::string(what) + ": " + sqlite3_errmsg(db_);
    return false;
}

Statement UserStore::Connection::prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
        fail(sql);
        sqlite3_finalize(statement);
        return nullptr;
    }
    return Statement(statement);
}

bool UserStore::Connection::query(const char* sql, std::vector<std::string>* rows) {
    Statement statement = prepare(sql);
    if (!statement) return false;
    for (;;) {
        const int rc = sqlite3_step(statement.get());
        if (rc == SQLITE_DONE) return true;
        if (rc != SQLITE_ROW) return fail(sql);
        if (rows) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
            rows->emplace_back(text ? text : "");
        }
    }
}

// Whether the file is this store's: intact pages, and either no tables (a new file) or our table in our shape.
UserStore::Connection::Outcome UserStore::Connection::check(std::string& reason) {
    auto failed = [&] {
        reason = reason_;
        return meansNotAStore(code_) ? Outcome::NotAStore : Outcome::Unavailable;
    };
    std::vector<std::string> rows;
    if (!query("PRAGMA quick_check(1)", &rows)) return failed();
    if (rows.size() != 1 || rows[0] != "ok") {
        reason = "damaged pages: " + (rows.empty() ? std::string("no answer") : rows[0]);
        std::replace(reason.begin(), reason.end(), '\n', ' ');  // the log line stays one line
        return Outcome::NotAStore;
    }
    rows.clear();
    if (!query("SELECT name || ' ' || upper(type) || ' ' || pk FROM pragma_table_info('entries') ORDER BY cid",
               &rows)) {
        return failed();
    }
    if (rows.empty()) {
        std::vector<std::string> tables;
        if (!query("SELECT name FROM sqlite_schema WHERE type = 'table'", &tables)) return failed();
        if (tables.empty()) return Outcome::Opened;
        reason = "holds other tables (" + tables[0] + ")";
        return Outcome::NotAStore;
    }
    if (rows != std::vector<std::string>{"key TEXT 1", "value TEXT 0"}) {
        reason = "its table has another shape";
        return Outcome::NotAStore;
    }
    return Outcome::Opened;
}

bool UserStore::Connection::prepareStatements() {
    begin_ = prepare("BEGIN IMMEDIATE");
    commit_ = prepare("COMMIT");
    rollback_ = prepare("ROLLBACK");
    upsert_ = prepare("INSERT OR REPLACE INTO entries(key, value) VALUES(?1, ?2)");
    erase_ = prepare("DELETE FROM entries WHERE key = ?1");
    return begin_ && commit_ && rollback_ && upsert_ && erase_;
}

bool UserStore::Connection::load(std::unordered_map<std::string, std::string>& values) {
    Statement select = prepare("SELECT key, value FROM entries");
    if (!select) return false;
    for (;;) {
        const int rc = sqlite3_step(select.get());
        if (rc == SQLITE_DONE) return true;
        if (rc != SQLITE_ROW) return fail("reading the values");
        // Rows that no writer of ours makes (a NULL key or value) read as absent.
        if (sqlite3_column_type(select.get(), 0) == SQLITE_NULL ||
            sqlite3_column_type(select.get(), 1) == SQLITE_NULL) {
            continue;
        }
        values[columnText(select.get(), 0)] = columnText(select.get(), 1);
    }
}

std::unique_ptr<UserStore::Connection> UserStore::Connection::open(const std::string& path,
                                                                   std::unordered_map<std::string, std::string>& values,
                                                                   Outcome& outcome, std::string& reason) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        outcome = Outcome::NotAStore;
        reason = "not a regular file";
        return nullptr;
    }
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);  // a failure shows as the open's failure below

    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::unique_ptr<Connection> connection(new Connection(db));
    if (rc != SQLITE_OK) {
        outcome = meansNotAStore(rc) ? Outcome::NotAStore : Outcome::Unavailable;
        reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);

    // Checked before anything is written, so that a foreign file is kept aside exactly as it was found. Closing
    // a connection would otherwise fold an existing WAL into the damaged file and delete it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, static_cast<int*>(nullptr));
    outcome = connection->check(reason);
    if (outcome != Outcome::Opened) return nullptr;
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, static_cast<int*>(nullptr));

    // If WAL cannot be had (a file system without shared memory), the rollback journal with FULL is as safe.
    connection->query("PRAGMA journal_mode = WAL");
    const std::string settings =
        "PRAGMA synchronous = FULL; PRAGMA wal_autocheckpoint = " + std::to_string(kAutoCheckpointPages) +
        "; PRAGMA journal_size_limit = " + std::to_string(kJournalSizeLimitBytes) + ";";
    sqlite3_exec(db, settings.c_str(), nullptr, nullptr, nullptr);

    if (!connection->query("CREATE TABLE IF NOT EXISTS entries(key TEXT PRIMARY KEY, value TEXT)") ||
        !connection->load(values) || !connection->prepareStatements()) {
        outcome = meansNotAStore(connection->code_) ? Outcome::NotAStore : Outcome::Unavailable;
        reason = connection->reason_;
        values.clear();
        return nullptr;
    }
    outcome = Outcome::Opened;
    return connection;
}

bool UserStore::Connection::step(sqlite3_stmt* statement) {
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
    // sqlite3_step's own code can be the generic one; the connection's names the cause.
    return fail(sqlite3_sql(statement));
}

bool UserStore::Connection::read(std::unordered_map<std::string, std::string>& values, std::string& reason) {
    values.clear();
    if (load(values)) return true;
    reason = reason_;
    return false;
}

UserStore::WriteOutcome UserStore::Connection::write(
    const std::unordered_map<std::string, std::optional<std::string>>& changes, std::uint64_t expected,
    std::unordered_map<std::string, std::string>& fresh, std::string& reason) {
    bool ok = step(begin_.get());
    // The write lock is held from here: what is read now cannot change before the commit.
    if (ok) {
        std::unordered_map<std::string, std::string> now;
        ok = load(now);
        if (ok && revisionOf(now) != expected) {
            step(rollback_.get());
            fresh = std::move(now);
            return WriteOutcome::Superseded;
        }
    }
    const std::string next = std::to_string(expected + 1);
    if (ok) {
        sqlite3_bind_text(upsert_.get(), 1, kRevisionKey, -1, SQLITE_STATIC);
        sqlite3_bind_text64(upsert_.get(), 2, next.data(), next.size(), SQLITE_STATIC, SQLITE_UTF8);
        ok = step(upsert_.get());
        sqlite3_clear_bindings(upsert_.get());
    }
    for (auto it = changes.begin(); ok && it != changes.end(); ++it) {
        const auto& [key, value] = *it;
        sqlite3_stmt* statement = value ? upsert_.get() : erase_.get();
        sqlite3_bind_text64(statement, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
        if (value) sqlite3_bind_text64(statement, 2, value->data(), value->size(), SQLITE_STATIC, SQLITE_UTF8);
        ok = step(statement);
        sqlite3_clear_bindings(statement);
    }
    ok = ok && step(commit_.get());
    if (!ok) {
        reason = reason_;
        // Some errors (a full disk, I/O) have rolled the transaction back already.
        if (!sqlite3_get_autocommit(db_)) step(rollback_.get());
    }
    return ok ? WriteOutcome::Written : WriteOutcome::Failed;
}

#else  // __EMSCRIPTEN__

// In a page the store is one item of the browser's localStorage, named after the store's path: the whole record
// is written with one setItem per flush, which the browser keeps whole (it survives the tab being closed at once),
// where a file system synced to IndexedDB later would not. The record is base64 of "ludo-vexal store 1\n" and,
// per entry, "<key bytes> <value bytes>\n<key><value>": any bytes round-trip, whatever the browser's strings hold.
// A browser that refuses storage (private browsing, a quota of zero) throws; that is a failed open or save here.

// The two functions below are JavaScript, which the C++ formatter would break.
// clang-format off
// 1 with *out (malloc'd UTF-8) set, 0 when there is no such item, -1 when storage refuses (*out: the reason).
EM_JS(int, stage_store_read, (const char* key, char** out), {
    var text;
    var result = 1;
    try {
        text = window.localStorage.getItem(UTF8ToString(key));
        if (text === null) return 0;
    } catch (e) {
        text = String(e);
        result = -1;
    }
    var size = lengthBytesUTF8(text) + 1;
    var bytes = _malloc(size);
    stringToUTF8(text, bytes, size);
    HEAPU32[out >> 2] = bytes;
    return result;
});

// Null when written, else the reason (malloc'd).
EM_JS(char*, stage_store_write, (const char* key, const char* value), {
    var reason;
    try {
        var name = UTF8ToString(key);
        if (value) {
            window.localStorage.setItem(name, UTF8ToString(value));
        } else {
            window.localStorage.removeItem(name);
        }
        return 0;
    } catch (e) {
        reason = String(e);
    }
    var size = lengthBytesUTF8(reason) + 1;
    var bytes = _malloc(size);
    stringToUTF8(reason, bytes, size);
    return bytes;
});
// clang-format on

namespace {

const char* const kRecordHeader = "ludo-vexal store 1\n";

struct FreeText {
    void operator()(char* text) const { std::free(text); }
};
using Text = std::unique_ptr<char, FreeText>;

std::string encodeRecord(const std::map<std::string, std::string>& values) {
    std::string record = kRecordHeader;
    for (const auto& [key, value] : values) {
        record += std::to_string(key.size()) + " " + std::to_string(value.size()) + "\n" + key + value;
    }
    return base64Encode(ValueData(record.begin(), record.end()));
}

bool decodeRecord(const std::string& text, std::map<std::string, std::string>& values) {
    ValueData bytes;
    if (!base64Decode(text, bytes)) return false;
    const std::string record(bytes.begin(), bytes.end());
    const std::string header = kRecordHeader;
    if (record.compare(0, header.size(), header) != 0) return false;
    std::size_t at = header.size();
    while (at < record.size()) {
        const std::size_t line = record.find('\n', at);
        if (line == std::string::npos) return false;
        // "<key bytes> <value bytes>": decimal, each at most the record's length (no overflow, no exception).
        std::size_t sizes[2] = {0, 0};
        int field = 0;
        bool digits = false;
        for (std::size_t i = at; i < line; ++i) {
            const char c = record[i];
            if (c == ' ' && field == 0 && digits) {
                field = 1;
                digits = false;
            } else if (c >= '0' && c <= '9') {
                sizes[field] = sizes[field] * 10 + static_cast<std::size_t>(c - '0');
                if (sizes[field] > record.size()) return false;
                digits = true;
            } else {
                return false;
            }
        }
        if (field != 1 || !digits) return false;
        const std::size_t keySize = sizes[0], valueSize = sizes[1];
        at = line + 1;
        if (keySize > record.size() - at || valueSize > record.size() - at - keySize) return false;
        values[record.substr(at, keySize)] = record.substr(at + keySize, valueSize);
        at += keySize + valueSize;
    }
    return true;
}

// Copies the item to "<path>.broken-<n>" (smallest free n >= 1) and removes it. Returns the new name, or empty
// with `error` set.
std::string keepAside(const std::string& path, std::string& error) {
    char* found = nullptr;
    if (stage_store_read(path.c_str(), &found) != 1) {
        error = found != nullptr ? found : "the item has gone";
        std::free(found);
        return {};
    }
    Text original(found);
    for (int n = 1;; ++n) {
        const std::string target = path + ".broken-" + std::to_string(n);
        char* other = nullptr;
        const int state = stage_store_read(target.c_str(), &other);
        Text otherText(other);
        if (state == 1) continue;
        if (state < 0) {
            error = other != nullptr ? other : "storage refused";
            return {};
        }
        if (Text failed{stage_store_write(target.c_str(), original.get())}) {
            error = failed.get();
            return {};
        }
        if (Text failed{stage_store_write(path.c_str(), nullptr)}) {
            error = failed.get();
            return {};
        }
        return target;
    }
}

// Removes the item where it cannot be kept aside (the storage's quota leaves no room for a copy).
bool dropRecord(const std::string& path, std::string& error) {
    Text failed{stage_store_write(path.c_str(), nullptr)};
    if (failed) error = failed.get();
    return !failed;
}

}  // namespace

class UserStore::Connection {
public:
    enum class Outcome { Opened, NotAStore, Unavailable };

    static std::unique_ptr<Connection> open(const std::string& path,
                                            std::unordered_map<std::string, std::string>& values, Outcome& outcome,
                                            std::string& reason) {
        char* found = nullptr;
        const int state = stage_store_read(path.c_str(), &found);
        Text text(found);
        std::unique_ptr<Connection> connection(new Connection(path));
        if (state < 0) {
            outcome = Outcome::Unavailable;
            reason = text ? text.get() : "storage refused";
            return nullptr;
        }
        if (state == 1 && !decodeRecord(text.get(), connection->record_)) {
            outcome = Outcome::NotAStore;
            reason = "not a record of this store";
            return nullptr;
        }
        values.insert(connection->record_.begin(), connection->record_.end());
        outcome = Outcome::Opened;
        return connection;
    }

    /// What the item holds now; false with `reason` when it cannot be read.
    bool read(std::unordered_map<std::string, std::string>& values, std::string& reason) {
        char* found = nullptr;
        const int state = stage_store_read(path_.c_str(), &found);
        Text text(found);
        std::map<std::string, std::string> record;
        if (state < 0 || (state == 1 && !decodeRecord(text.get(), record))) {
            reason = state < 0 && text ? text.get() : "not a record of this store";
            return false;
        }
        values.clear();
        values.insert(record.begin(), record.end());
        record_ = std::move(record);
        return true;
    }

    /// Writes the whole record with `changes` and the next revision applied, when the item still holds revision
    /// `expected` (another tab may have written since); otherwise Superseded with `fresh`, or Failed with
    /// `reason`, nothing written.
    WriteOutcome write(const std::unordered_map<std::string, std::optional<std::string>>& changes,
                       std::uint64_t expected, std::unordered_map<std::string, std::string>& fresh,
                       std::string& reason) {
        // One thread runs the page: nothing can come between this read and the write below.
        std::unordered_map<std::string, std::string> now;
        if (!read(now, reason)) return WriteOutcome::Failed;
        if (revisionOf(now) != expected) {
            fresh = std::move(now);
            return WriteOutcome::Superseded;
        }
        std::map<std::string, std::string> next = record_;
        next[kRevisionKey] = std::to_string(expected + 1);
        for (const auto& [key, value] : changes) {
            if (value) {
                next[key] = *value;
            } else {
                next.erase(key);
            }
        }
        const std::string encoded = encodeRecord(next);
        if (Text failed{stage_store_write(path_.c_str(), encoded.c_str())}) {
            reason = failed.get();
            return WriteOutcome::Failed;
        }
        record_ = std::move(next);
        return WriteOutcome::Written;
    }

private:
    explicit Connection(std::string path) : path_(std::move(path)) {}

    std::string path_;
    std::map<std::string, std::string> record_;  // what the item holds
};

#endif  // __EMSCRIPTEN__

namespace {
// Whether the process store has had its first use since the start or the last resetInstance.
bool g_processStoreOpened = false;
}  // namespace

UserStore& UserStore::processStore() {
    // Destroyed at exit, which closes the file and lets SQLite fold the WAL back into it.
    static UserStore instance;
    return instance;
}

UserStore* UserStore::getInstance() {
    UserStore& store = processStore();
    if (!g_processStoreOpened) {
        g_processStoreOpened = true;
        store.openFile(defaultFilePath());
    }
    return &store;
}

void UserStore::resetInstance() {
    if (!g_processStoreOpened) return;  // never used: nothing to close, and no file to make
    processStore().close();
    g_processStoreOpened = false;
}

std::string UserStore::defaultFilePath() { return FileUtils::getInstance()->getWritablePath() + kFileName; }

UserStore::UserStore() = default;

UserStore::~UserStore() = default;

bool UserStore::openFile(const std::string& path) {
    close();
    requestedPath_ = path;
    return tryOpen();
}

// Opens `requestedPath_`. The values already in memory are replaced only once the file is read; changes made
// meanwhile stay pending and are written at the next flush.
bool UserStore::tryOpen() {
    const std::string& path = requestedPath_;
    auto unavailable = [this](const std::string& line) {
        if (line != openFailure_) logTagged(kTag, "%s", line.c_str());
        openFailure_ = line;
        return false;
    };
    Connection::Outcome outcome = Connection::Outcome::Unavailable;
    std::string reason;
    std::unordered_map<std::string, std::string> values;
    std::unique_ptr<Connection> connection = Connection::open(path, values, outcome, reason);
    if (outcome == Connection::Outcome::NotAStore) {
        std::string done;
        if (!clearAway(reason, done)) return unavailable(done);
        std::string retryReason;
        values.clear();
        connection = Connection::open(path, values, outcome, retryReason);
        if (!connection) {
            return unavailable(path + " is not a readable store (" + reason + "), " + done +
                               "; a new one cannot start (" + retryReason + "): values stay in memory until it can");
        }
        logTagged(kTag, "%s is not a readable store (%s): %s, starting empty", path.c_str(), reason.c_str(),
                  done.c_str());
    } else if (!connection) {
        return unavailable("cannot open " + path + " (" + reason + "); values stay in memory until it can be opened");
    }
    if (!openFailure_.empty()) logTagged(kTag, "opened %s, which could not be opened before", path.c_str());
    openFailure_.clear();
    connection_ = std::move(connection);
    stored_ = std::move(values);
    revision_ = revisionOf(stored_);
    path_ = path;
    writeFailureLogged_ = false;
    return true;
}

// Makes way for an empty store where the requested file is not a readable one: kept aside when it can be, else
// deleted, since a record nobody can read is worth less than every save after it. `done` says which, or why
// neither could be done (then false).
bool UserStore::clearAway(const std::string& reason, std::string& done) {
    const std::string& path = requestedPath_;
    std::string error;
    const std::string kept = keepAside(path, error);
    if (!kept.empty()) {
        openNotice_ = OpenNotice::KeptAside;
        done = "kept as " + kept;
        return true;
    }
    std::string dropError;
    if (dropRecord(path, dropError)) {
        openNotice_ = OpenNotice::Dropped;
        done = "cannot be kept aside (" + error + "): deleted";
        return true;
    }
    done = path + " is not a readable store (" + reason + ") and can be neither moved aside (" + error +
           ") nor deleted (" + dropError + "); values stay in memory until it can be";
    return false;
}

bool UserStore::ensureOpen() {
    if (connection_ || requestedPath_.empty()) return true;
    return tryOpen();
}

UserStore::OpenNotice UserStore::takeOpenNotice() { return std::exchange(openNotice_, OpenNotice::None); }

void UserStore::close() {
    connection_.reset();
    openNotice_ = OpenNotice::None;
    revision_ = 0;
    path_.clear();
    requestedPath_.clear();
    openFailure_.clear();
    stored_.clear();
    pending_.clear();
}

const std::string* UserStore::find(const std::string& key) const {
    if (auto change = pending_.find(key); change != pending_.end()) {
        return change->second ? &*change->second : nullptr;
    }
    auto found = stored_.find(key);
    return found != stored_.end() ? &found->second : nullptr;
}

// Records a change, forgetting it again when it puts back what is already stored, so that a flush which
// changes nothing touches no file.
void UserStore::put(const std::string& key, std::optional<std::string> value) {
    // Until the file is read, what it holds is unknown: every change is kept for it.
    if (!connection_ && !requestedPath_.empty()) {
        pending_[key] = std::move(value);
        return;
    }
    auto found = stored_.find(key);
    const bool same = value ? (found != stored_.end() && found->second == *value) : found == stored_.end();
    if (same) {
        pending_.erase(key);
    } else {
        pending_[key] = std::move(value);
    }
}

bool UserStore::getBoolForKey(const std::string& key, bool defaultValue) {
    const std::string* value = find(key);
    if (!value) return defaultValue;
    return parseBool(*value).value_or(defaultValue);
}

int UserStore::getIntegerForKey(const std::string& key, int defaultValue) {
    const std::string* value = find(key);
    if (!value) return defaultValue;
    return parseInteger(*value).value_or(defaultValue);
}

std::string UserStore::getStringForKey(const std::string& key, const std::string& defaultValue) {
    const std::string* value = find(key);
    return value ? *value : defaultValue;
}

void UserStore::setBoolForKey(const std::string& key, bool value) { put(key, std::string(value ? "true" : "false")); }

void UserStore::setIntegerForKey(const std::string& key, int value) { put(key, std::to_string(value)); }

void UserStore::setStringForKey(const std::string& key, const std::string& value) { put(key, value); }

bool UserStore::hasKey(const std::string& key) { return find(key) != nullptr; }

void UserStore::removeKey(const std::string& key) { put(key, std::nullopt); }

void UserStore::reportWriteFailure(const char* reason) {
    if (writeFailureLogged_) return;
    writeFailureLogged_ = true;
    logTagged(kTag, "cannot write %s (%s); changes stay in memory", path_.c_str(), reason);
}

void UserStore::takeNewerRecord(std::unordered_map<std::string, std::string> values) {
    stored_ = std::move(values);
    revision_ = revisionOf(stored_);
    ++generation_;
}

bool UserStore::reload() {
    if (!connection_) return false;
    std::unordered_map<std::string, std::string> values;
    std::string reason;
    if (!connection_->read(values, reason) || revisionOf(values) == revision_) return false;
    logTagged(kTag, "another run wrote %s: its record is read again", path_.c_str());
    takeNewerRecord(std::move(values));
    return true;
}

bool UserStore::flush() {
    if (pending_.empty()) return true;
    if (!ensureOpen()) return false;
    if (connection_) {
        std::string reason;
        std::unordered_map<std::string, std::string> fresh;
        switch (connection_->write(pending_, revision_, fresh, reason)) {
            case WriteOutcome::Written: break;
            case WriteOutcome::Failed: reportWriteFailure(reason.c_str()); return false;
            case WriteOutcome::Superseded:
                // A record never mixes two runs: this run's changes give way to the newer record.
                logTagged(kTag,
                          "another run wrote %s since it was read: its record is read again and %zu change%s of "
                          "this run dropped",
                          path_.c_str(), pending_.size(), pending_.size() == 1 ? "" : "s");
                pending_.clear();
                takeNewerRecord(std::move(fresh));
                superseded_ = true;
                return false;
        }
        stored_[kRevisionKey] = std::to_string(++revision_);
    }
    for (auto& [key, value] : pending_) {
        if (value) {
            stored_[key] = std::move(*value);
        } else {
            stored_.erase(key);
        }
    }
    pending_.clear();
    return true;
}

std::string UserStore::getFilePath() const { return connection_ ? path_ : std::string(); }

bool UserStore::isPersistent() const { return connection_ != nullptr; }

}  // namespace stage

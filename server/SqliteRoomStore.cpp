/*
 * Keeps each room as one row holding a record, a revision and an expiry time, with an index from
 * seat token hashes to room codes, in an SQLite file. Opening checks that the file is a room store
 * before changing anything in it, then creates or migrates the tables and compiles the statements
 * that later calls reuse. A write takes the lock, changes the room and its token rows in one
 * transaction, commits, and only then tells the watchers. The connection, its statements and the
 * watcher list are shared by the calls without a lock here, so a statement must be reset before
 * its next use.
 */
#include "server/SqliteRoomStore.h"

#include <sqlite3.h>

#include <utility>

#include "server/Room.h"

namespace LudoServer {

namespace {

// The server's one thread waits this long for a lock another process holds (a backup's read, a second server
// started on the file by mistake) before the write is FAILED and the device told.
constexpr int kBusyTimeoutMs = 500;

// expires_at (room time, ms) and its index: the sweep finds the idle rooms among a million without reading them.
const char* const kSchema =
    "CREATE TABLE rooms (code TEXT PRIMARY KEY NOT NULL, revision INTEGER NOT NULL, record BLOB NOT NULL, "
    "expires_at INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;"
    "CREATE INDEX rooms_by_expiry ON rooms (expires_at);"
    "CREATE TABLE seat_tokens (token_hash BLOB PRIMARY KEY NOT NULL, code TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE INDEX seat_tokens_by_code ON seat_tokens (code);";

/// Format 1 had no expires_at: it is read from each record's last action once, as the file is opened. A record
/// that is not one (0) is listed at every sweep until a write gives it its time; the hub leaves it alone.
std::string migrationFrom1() {
    // The cast lets the JSON functions read the BLOB as text. json_valid has to come first,
    // because json_extract raises an error on malformed input and one bad record would fail the
    // whole UPDATE. A record without lastActivity yields NULL, which stays NULL through the
    // addition until coalesce makes it 0; a lastActivity of 1000 becomes 1000 + IDLE_EXPIRY_MS.
    return "ALTER TABLE rooms ADD COLUMN expires_at INTEGER NOT NULL DEFAULT 0;"
           "UPDATE rooms SET expires_at = CASE WHEN json_valid(CAST(record AS TEXT)) THEN "
           "coalesce(json_extract(CAST(record AS TEXT), '$.lastActivity') + " +
           std::to_string(IDLE_EXPIRY_MS) +
           ", 0) ELSE 0 END;"
           "CREATE INDEX rooms_by_expiry ON rooms (expires_at);";
}

// SQLite keeps only the latest call's message for a connection, so read this before making another
// call on the same db.
std::string lastError(sqlite3* db) { return sqlite3_errmsg(db); }

/// One integer a pragma or query answers; nothing when it fails.
std::optional<long long> queryInteger(sqlite3* db, const char* sql) {
    // Takes the first column of the first row; a query that answers no row also gives nothing.
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) return std::nullopt;
    std::optional<long long> value;
    if (sqlite3_step(s) == SQLITE_ROW) value = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return value;
}

// The text belongs to the statement, so it is copied before the finalize. SQL NULL becomes an
// empty string, which keeps it apart from a failed query.
std::optional<std::string> queryText(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) return std::nullopt;
    std::optional<std::string> value;
    if (sqlite3_step(s) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(s, 0);
        value = text ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(s);
    return value;
}

/// Why the file is not a room store of this version or an earlier one (`version`), or empty when it is one (or a
/// new, empty file).
std::string checkFile(sqlite3* db, bool& fresh, long long& version) {
    // Opening does not read the file, so this first query is where a file of some other kind shows
    // itself.
    const std::optional<long long> appId = queryInteger(db, "PRAGMA application_id");
    if (!appId) return "not an SQLite database (" + lastError(db) + ")";
    const std::optional<long long> objects = queryInteger(db, "SELECT count(*) FROM sqlite_schema");
    if (!objects) return "unreadable (" + lastError(db) + ")";
    // An id of 0 is what SQLite reports for any database whose program set none, so the file
    // counts as new only if it also holds no tables or other objects.
    fresh = *appId == 0 && *objects == 0;
    if (fresh) return {};
    if (*appId != SqliteRoomStore::APPLICATION_ID) return "an SQLite database of another program";
    const std::optional<long long> found = queryInteger(db, "PRAGMA user_version");
    if (!found || *found < 1 || *found > SqliteRoomStore::SCHEMA_VERSION) {
        return "a room store of another version (" + std::to_string(found.value_or(-1)) + ")";
    }
    version = *found;
    const std::optional<std::string> check = queryText(db, "PRAGMA quick_check(1)");
    // quick_check(1) answers "ok" or the first problem found. A query that failed gives an empty
    // optional, which also differs from "ok", so it is refused too.
    if (check != "ok") return "broken (" + check.value_or(lastError(db)) + ")";
    return {};
}

// sqlite3_exec runs the statements in turn and stops at the first error, so a batch that fails
// after its BEGIN leaves the transaction open.
bool execute(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

const char* storeStatusName(StoreStatus status) {
    switch (status) {
        case StoreStatus::OK: return "OK";
        case StoreStatus::MISSING: return "MISSING";
        case StoreStatus::EXISTS: return "EXISTS";
        case StoreStatus::CONFLICT: return "CONFLICT";
        case StoreStatus::FAILED: break;
    }
    return "FAILED";
}

void SqliteRoomStore::StatementDeleter::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }

std::unique_ptr<SqliteRoomStore> SqliteRoomStore::open(const std::string& path, std::string& error) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The store owns the handle before rc is looked at: SQLite usually hands one out even when
    // opening fails, and it must still be closed. On every early return below, the destructor does
    // that.
    std::unique_ptr<SqliteRoomStore> store(new SqliteRoomStore(db));
    if (rc != SQLITE_OK) {
        error = path + ": cannot be opened (" + (db ? lastError(db) : std::string("out of memory")) + ")";
        return nullptr;
    }
    // Set before the first query, so that the checks below also wait for a lock instead of failing
    // at once.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    bool fresh = false;
    // checkFile leaves this alone for a new file, which is created in the current format and needs
    // no migration.
    long long version = SCHEMA_VERSION;
    const std::string problem = checkFile(db, fresh, version);
    if (!problem.empty()) {
        error = path + " is " + problem + ": refused, and left as it is";
        return nullptr;
    }
    // WAL: a reader (a backup) never blocks the server; FULL: each commit's WAL frames reach the disk before it
    // returns, so an acknowledged action survives a power cut as well as a kill.
    if (queryText(db, "PRAGMA journal_mode = WAL") != "wal" || !execute(db, "PRAGMA synchronous = FULL")) {
        error = path + ": cannot use write-ahead logging (" + lastError(db) + ")";
        return nullptr;
    }
    if (fresh) {
        // The application id and version live in the database header and commit together with the
        // tables. A crash halfway therefore leaves a file that still counts as new, not one with
        // tables and no id.
        const std::string init = std::string("BEGIN IMMEDIATE;") + kSchema +
                                 "PRAGMA application_id = " + std::to_string(APPLICATION_ID) +
                                 "; PRAGMA user_version = " + std::to_string(SCHEMA_VERSION) + "; COMMIT;";
        if (!execute(db, init)) {
            error = path + ": cannot be made a room store (" + lastError(db) + ")";
            return nullptr;
        }
    } else if (version == 1) {
        // The version rises in the same transaction as the column it describes, so a migration cut
        // short is run again in full at the next open.
        const std::string migrate = "BEGIN IMMEDIATE;" + migrationFrom1() +
                                    "PRAGMA user_version = " + std::to_string(SCHEMA_VERSION) + "; COMMIT;";
        if (!execute(db, migrate)) {
            error = path + ": cannot be brought to format " + std::to_string(SCHEMA_VERSION) + " (" +
                    lastError(db) + "), left as it was";
            // Comes after the message is built, since the rollback would replace the error that
            // lastError reports.
            execute(db, "ROLLBACK");
            return nullptr;
        }
    }
    // Compiling a statement fails if a table or column it names is missing, so this also checks
    // the schema. It must follow the creation or migration above.
    if (!store->prepareAll()) {
        error = path + ": its tables are not a room store's (" + lastError(db) + ")";
        return nullptr;
    }
    return store;
}

SqliteRoomStore::~SqliteRoomStore() {
    // sqlite3_close refuses to close while statements are left, and members are destroyed only
    // after this body, so each one is finalized by hand. A new statement member needs its reset
    // here too.
    begin_.reset();
    commit_.reset();
    rollback_.reset();
    select_.reset();
    revision_.reset();
    insert_.reset();
    update_.reset();
    deleteRoom_.reset();
    deleteTokens_.reset();
    insertToken_.reset();
    selectToken_.reset();
    selectCodes_.reset();
    selectExpired_.reset();
    // The last connection's close checkpoints the WAL into the main file and removes it.
    sqlite3_close(db_);
}

SqliteRoomStore::Statement SqliteRoomStore::prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    // PERSISTENT tells SQLite that the statement will be kept and reused for a long time.
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) return nullptr;
    return Statement(s);
}

bool SqliteRoomStore::prepareAll() {
    // IMMEDIATE takes the write lock at the start, so no other writer can slip in between a
    // revision check and the write that relies on it, and any wait for the lock comes before there
    // is work to undo.
    begin_ = prepare("BEGIN IMMEDIATE");
    commit_ = prepare("COMMIT");
    rollback_ = prepare("ROLLBACK");
    select_ = prepare("SELECT record, revision FROM rooms WHERE code = ?1");
    revision_ = prepare("SELECT revision FROM rooms WHERE code = ?1");
    insert_ = prepare("INSERT INTO rooms (code, revision, record, expires_at) VALUES (?1, 1, ?2, ?3)");
    // The revision in the WHERE clause makes this a compare-and-swap. With revision 5 stored, an
    // expected 5 writes the record and leaves 6, while an expected 4 matches no row and changes
    // nothing.
    update_ = prepare(
        "UPDATE rooms SET record = ?2, revision = revision + 1, expires_at = ?4 WHERE code = ?1 AND revision = ?3");
    deleteRoom_ = prepare("DELETE FROM rooms WHERE code = ?1");
    deleteTokens_ = prepare("DELETE FROM seat_tokens WHERE code = ?1");
    // An update may pass hashes that are indexed already; REPLACE rewrites such a row where a
    // plain INSERT would fail on the primary key.
    insertToken_ = prepare("INSERT OR REPLACE INTO seat_tokens (token_hash, code) VALUES (?1, ?2)");
    selectToken_ = prepare("SELECT code FROM seat_tokens WHERE token_hash = ?1");
    selectCodes_ = prepare("SELECT code FROM rooms ORDER BY code");
    selectExpired_ = prepare("SELECT code FROM rooms WHERE expires_at <= ?1 ORDER BY expires_at LIMIT ?2");
    return begin_ && commit_ && rollback_ && select_ && revision_ && insert_ && update_ && deleteRoom_ &&
           deleteTokens_ && insertToken_ && selectToken_ && selectCodes_ && selectExpired_;
}

namespace {

/// Steps a statement that returns no rows, and resets it for its next use.
bool run(sqlite3_stmt* s) {
    // The reset happens on failure too, or the statement would stay active. Clearing the bindings
    // keeps one call's values out of the next.
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return rc == SQLITE_DONE;
}

void bindText(sqlite3_stmt* s, int index, std::string_view text) {
    // TRANSIENT makes SQLite copy the bytes now, so the view need not outlive this call.
    sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void bindBlob(sqlite3_stmt* s, int index, std::string_view bytes) {
    sqlite3_bind_blob(s, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

void bindHash(sqlite3_stmt* s, int index, const Bytes32& hash) {
    sqlite3_bind_blob(s, index, hash.data(), static_cast<int>(hash.size()), SQLITE_TRANSIENT);
}

std::string columnBytes(sqlite3_stmt* s, int column) {
    // A zero-length value comes back as a null pointer, hence the empty string. The bytes are
    // valid only until the next step or reset, so callers copy them out through here first.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, column));
    return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(s, column))) : std::string();
}

}  // namespace

bool SqliteRoomStore::begin() { return run(begin_.get()); }

bool SqliteRoomStore::commit() {
    // A COMMIT that fails can leave the transaction open, and the next BEGIN would then fail as
    // well.
    if (run(commit_.get())) return true;
    rollback();
    return false;
}

void SqliteRoomStore::rollback() {
    // Autocommit is off only inside a transaction. SQLite ends the transaction itself after some
    // errors, and callers roll back again after a failed commit(); in both cases this does
    // nothing.
    if (!sqlite3_get_autocommit(db_)) run(rollback_.get());
}

// Runs on the writer's thread, after the commit and before the write returns, so a watcher that
// reads the room finds the new state.
void SqliteRoomStore::notify(const std::string& code, StoreRevision revision) {
    // A copy: a watcher may unwatch itself.
    const std::map<int, Watcher> watchers = watchers_;
    for (const auto& [id, watcher] : watchers) watcher(code, revision);
}

StoredRecord SqliteRoomStore::read(const std::string& code) {
    StoredRecord out;
    sqlite3_stmt* s = select_.get();
    bindText(s, 1, code);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        out.status = StoreStatus::OK;
        out.record = columnBytes(s, 0);
        out.revision = static_cast<StoreRevision>(sqlite3_column_int64(s, 1));
    } else {
        // Only DONE means that there is no such room. A lock or a disk error must not look like a
        // missing one.
        out.status = rc == SQLITE_DONE ? StoreStatus::MISSING : StoreStatus::FAILED;
    }
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return out;
}

StoreRevision SqliteRoomStore::revisionOf(const std::string& code, bool& found, bool& ok) {
    sqlite3_stmt* s = revision_.get();
    bindText(s, 1, code);
    const int rc = sqlite3_step(s);
    found = rc == SQLITE_ROW;
    ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
    const StoreRevision revision = found ? static_cast<StoreRevision>(sqlite3_column_int64(s, 0)) : 0;
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return revision;
}

// Runs inside the caller's transaction, so a false here undoes the room's write too. It only adds:
// hashes left out of the list stay indexed until the room is removed.
bool SqliteRoomStore::indexTokens(const std::string& code, const std::vector<Bytes32>& tokenHashes) {
    for (const Bytes32& hash : tokenHashes) {
        bindHash(insertToken_.get(), 1, hash);
        bindText(insertToken_.get(), 2, code);
        if (!run(insertToken_.get())) return false;
    }
    return true;
}

StoreWrite SqliteRoomStore::create(const std::string& code, std::string_view record,
                                   const std::vector<Bytes32>& tokenHashes, std::int64_t expiresAt) {
    StoreWrite out;
    if (!begin()) return out;
    bool found = false, ok = false;
    // Looking first, under the lock, lets a code in use be reported as EXISTS and not as a failed
    // insert.
    revisionOf(code, found, ok);
    if (!ok || found) {
        rollback();
        out.status = found ? StoreStatus::EXISTS : StoreStatus::FAILED;
        return out;
    }
    bindText(insert_.get(), 1, code);
    bindBlob(insert_.get(), 2, record);
    sqlite3_bind_int64(insert_.get(), 3, expiresAt);
    if (!run(insert_.get()) || !indexTokens(code, tokenHashes) || !commit()) {
        rollback();
        return out;
    }
    out = {StoreStatus::OK, 1};
    notify(code, out.revision);
    return out;
}

StoreWrite SqliteRoomStore::update(const std::string& code, std::string_view record, StoreRevision expected,
                                   const std::vector<Bytes32>& tokenHashes, std::int64_t expiresAt) {
    StoreWrite out;
    if (!begin()) return out;
    bindText(update_.get(), 1, code);
    bindBlob(update_.get(), 2, record);
    sqlite3_bind_int64(update_.get(), 3, static_cast<sqlite3_int64>(expected));
    sqlite3_bind_int64(update_.get(), 4, expiresAt);
    if (!run(update_.get())) {
        rollback();
        return out;
    }
    // sqlite3_changes counts the rows of the latest write, so it has to be read before indexTokens
    // runs its inserts.
    if (sqlite3_changes(db_) == 0) {
        // The lock is held since BEGIN IMMEDIATE: the revision read now is the one that refused the write.
        bool found = false, ok = false;
        out.revision = revisionOf(code, found, ok);
        out.status = !ok ? StoreStatus::FAILED : found ? StoreStatus::CONFLICT : StoreStatus::MISSING;
        rollback();
        return out;
    }
    if (!indexTokens(code, tokenHashes) || !commit()) {
        rollback();
        return out;
    }
    // The WHERE clause matched on expected, so the stored revision is now exactly one more.
    out = {StoreStatus::OK, expected + 1};
    notify(code, out.revision);
    return out;
}

// Removing a code that is not stored is also OK, and the watchers are told all the same.
StoreStatus SqliteRoomStore::remove(const std::string& code) {
    if (!begin()) return StoreStatus::FAILED;
    bindText(deleteRoom_.get(), 1, code);
    bindText(deleteTokens_.get(), 1, code);
    if (!run(deleteRoom_.get()) || !run(deleteTokens_.get()) || !commit()) {
        rollback();
        return StoreStatus::FAILED;
    }
    // Stored revisions start at 1, so 0 can stand for a room that is gone.
    notify(code, 0);
    return StoreStatus::OK;
}

StoreStatus SqliteRoomStore::codeOfToken(const Bytes32& tokenHash, std::string& code) {
    sqlite3_stmt* s = selectToken_.get();
    bindHash(s, 1, tokenHash);
    const int rc = sqlite3_step(s);
    // The caller's string is left untouched unless the token is found.
    if (rc == SQLITE_ROW) code = columnBytes(s, 0);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc == SQLITE_ROW) return StoreStatus::OK;
    return rc == SQLITE_DONE ? StoreStatus::MISSING : StoreStatus::FAILED;
}

StoreStatus SqliteRoomStore::codes(std::vector<std::string>& out) {
    out.clear();
    sqlite3_stmt* s = selectCodes_.get();
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) out.push_back(columnBytes(s, 0));
    sqlite3_reset(s);
    // The loop also ends on an error, so a FAILED result may come with part of the list in out.
    return rc == SQLITE_DONE ? StoreStatus::OK : StoreStatus::FAILED;
}

// Lists the longest expired first, and a time equal to now counts. With expiries 1000, 4000, 5000
// and 6000, now 5000 and limit 2 give the rooms of 1000 and 4000.
StoreStatus SqliteRoomStore::expiredCodes(std::int64_t now, std::size_t limit, std::vector<std::string>& out) {
    out.clear();
    sqlite3_stmt* s = selectExpired_.get();
    sqlite3_bind_int64(s, 1, now);
    sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(limit));
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) out.push_back(columnBytes(s, 0));
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return rc == SQLITE_DONE ? StoreStatus::OK : StoreStatus::FAILED;
}

int SqliteRoomStore::watch(Watcher watcher) {
    const int id = nextWatcher_++;
    watchers_.emplace(id, std::move(watcher));
    return id;
}

// Ids are not reused, and an unknown one is ignored. A watcher removed while notify is running is
// still called in that round, because notify walks a copy.
void SqliteRoomStore::unwatch(int id) { watchers_.erase(id); }

bool SqliteRoomStore::healthy() {
    // A write, not only a read: in WAL mode reads go on while another program holds the write lock, and every move
    // would still be FAILED. The lock is taken and let go at once, with nothing written.
    bool found = false, ok = false;
    revisionOf("", found, ok);
    // If another process holds the write lock, begin waits up to kBusyTimeoutMs before this
    // answers false, and the calling thread waits with it.
    if (!ok || !begin()) return false;
    rollback();
    return true;
}

}  // namespace LudoServer

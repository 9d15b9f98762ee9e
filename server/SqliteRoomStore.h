// The embedded room store: one SQLite file in WAL mode, one transaction per write, synchronous=FULL so that a write
// that returned OK survives a kill and a power cut. A file that is not a room store, or is broken, is refused with
// the reason and left as it is: it may hold other people's games. A file of an earlier format is brought to this one
// as it is opened. Its watchers are called on the thread that wrote, inside the write's call.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "server/RoomStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace LudoServer {

class SqliteRoomStore final : public RoomStore {
public:
    /// Opens (or makes) the store at `path`; nothing, with `error` saying why, when it cannot be used.
    static std::unique_ptr<SqliteRoomStore> open(const std::string& path, std::string& error);
    ~SqliteRoomStore() override;
    SqliteRoomStore(const SqliteRoomStore&) = delete;
    SqliteRoomStore& operator=(const SqliteRoomStore&) = delete;

    StoredRecord read(const std::string& code) override;
    StoreWrite create(const std::string& code, std::string_view record, const std::vector<Bytes32>& tokenHashes,
                      std::int64_t expiresAt) override;
    StoreWrite update(const std::string& code, std::string_view record, StoreRevision expected,
                      const std::vector<Bytes32>& tokenHashes, std::int64_t expiresAt) override;
    StoreStatus remove(const std::string& code) override;
    StoreStatus codeOfToken(const Bytes32& tokenHash, std::string& code) override;
    StoreStatus codes(std::vector<std::string>& out) override;
    StoreStatus expiredCodes(std::int64_t now, std::size_t limit, std::vector<std::string>& out) override;
    int watch(Watcher watcher) override;
    void unwatch(int id) override;
    bool healthy() override;

    /// The store file's "application_id": 'LVRM'.
    static constexpr int APPLICATION_ID = 0x4C56524D;
    static constexpr int SCHEMA_VERSION = 2;  ///< 1: before expires_at, migrated on open

private:
    explicit SqliteRoomStore(sqlite3* db) : db_(db) {}
    bool prepareAll();
    bool begin();
    bool commit();
    void rollback();
    bool indexTokens(const std::string& code, const std::vector<Bytes32>& tokenHashes);
    StoreRevision revisionOf(const std::string& code, bool& found, bool& ok);
    void notify(const std::string& code, StoreRevision revision);

    struct StatementDeleter {
        void operator()(sqlite3_stmt* s) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;
    Statement prepare(const char* sql);

    sqlite3* db_ = nullptr;
    Statement begin_, commit_, rollback_, select_, revision_, insert_, update_, deleteRoom_, deleteTokens_,
        insertToken_, selectToken_, selectCodes_, selectExpired_;
    std::map<int, Watcher> watchers_;
    int nextWatcher_ = 1;
};

}  // namespace LudoServer

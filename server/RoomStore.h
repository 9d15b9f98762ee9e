// Where rooms live between actions: records (RoomRecord's text, opaque here) under their codes, each with the store's
// own revision. A write names the revision it read and is refused when the record has moved on since (compare and
// set), so two servers, or a server and its own stale copy, never write over a newer room. Seat tokens are found by
// the SHA-256 the room keeps: `resume {token}` carries no code, so the store indexes each token hash to its room.
//
// The embedded store is one SQLite file (SqliteRoomStore); several servers share a NATS JetStream key-value bucket
// (NatsRoomStore): per-key revisions, kvStore_Create, kvStore_Update(..., last) as the compare and set, the bucket's
// stream as the feed, and the token index as keys of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/FairDice.h"

namespace LudoServer {

/// The store's revision of one record: it grows with each write of that record; nothing else is promised.
using StoreRevision = std::uint64_t;

enum class StoreStatus : std::uint8_t {
    OK,
    MISSING,   ///< no record has that code (or token hash)
    EXISTS,    ///< create: the code is taken
    CONFLICT,  ///< update: the record's revision is not the one read
    FAILED,    ///< the store did not answer (I/O, a lock held too long, a broken file): nothing was written
};
const char* storeStatusName(StoreStatus status);

struct StoredRecord {
    StoreStatus status = StoreStatus::FAILED;
    std::string record;
    StoreRevision revision = 0;
};

struct StoreWrite {
    StoreStatus status = StoreStatus::FAILED;
    /// The record's revision after the write (OK), or where it stands (CONFLICT).
    StoreRevision revision = 0;
};

class RoomStore {
public:
    /// Called after each write (code and new revision; revision 0: removed), by this server or, for a shared store,
    /// another one. It may be called on any thread (a network client's own), at any time until unwatch returns.
    using Watcher = std::function<void(const std::string& code, StoreRevision revision)>;

    virtual ~RoomStore() = default;
    /// The record of `code` and its revision.
    virtual StoredRecord read(const std::string& code) = 0;
    /// A new record; EXISTS when the code is taken. `tokenHashes` are indexed to `code` in the same write.
    /// `expiresAt` (room time, ms) is when the room, left as it is, has been idle too long: expiredCodes' key.
    virtual StoreWrite create(const std::string& code, std::string_view record,
                              const std::vector<Bytes32>& tokenHashes, std::int64_t expiresAt) = 0;
    /// Writes `record` over revision `expected` only; CONFLICT (with the current revision) when it has moved on.
    virtual StoreWrite update(const std::string& code, std::string_view record, StoreRevision expected,
                              const std::vector<Bytes32>& tokenHashes, std::int64_t expiresAt) = 0;
    /// Drops a record and its token hashes (an expired room); OK also when it was not there.
    virtual StoreStatus remove(const std::string& code) = 0;
    /// The room code a token's SHA-256 was issued in.
    virtual StoreStatus codeOfToken(const Bytes32& tokenHash, std::string& code) = 0;
    /// Every code held (a full scan: tools and tests, never the server's own loop).
    virtual StoreStatus codes(std::vector<std::string>& out) = 0;
    /// Up to `limit` codes whose expiresAt is `now` or before, earliest first: the sweep's work, found without
    /// reading every record. A store that expires records itself (a bucket's TTL) answers OK and none.
    virtual StoreStatus expiredCodes(std::int64_t now, std::size_t limit, std::vector<std::string>& out) = 0;
    /// Registers a watcher of every change; returns its id for unwatch.
    virtual int watch(Watcher watcher) = 0;
    virtual void unwatch(int id) = 0;
    /// Whether the store would take a write now.
    virtual bool healthy() = 0;
};

}  // namespace LudoServer

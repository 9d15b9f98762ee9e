// The shared room store: NATS JetStream key-value buckets, each key replicated to a majority of the cluster's nodes
// before a write is acknowledged, so several servers play the same rooms and a node can die without losing a move.
// Rooms live in one bucket under their codes (the per-key revision is the StoreRevision), seat tokens in a second
// one under the hex of their SHA-256. Every change of the rooms bucket, by any server, reaches the watchers.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/RoomStore.h"

struct __natsConnection;
struct __jsCtx;
struct __kvStore;
struct __natsSubscription;
struct __natsMsg;

namespace LudoServer {

struct NatsStoreOptions {
    /// nats://[user:pass@]host:port, any node of the cluster; the client moves to another when one dies.
    std::vector<std::string> urls;
    /// The rooms bucket; the tokens live in NAME-tokens.
    std::string bucket = "ludo-rooms";
    /// Copies of each key; a write waits for a majority of them. 1 only for a one-node server.
    int replicas = 3;
    /// How long a write or read waits for the cluster before it is FAILED.
    int timeoutMs = 2000;
    /// The rooms bucket's TTL after a room's last write, and how often a played room writes its tokens again (the
    /// tokens' TTL is longer by two of these): NatsRoomStore.cpp says why. Tests shorten them.
    std::chrono::milliseconds roomTtl = std::chrono::hours(25);
    std::chrono::milliseconds tokenRefresh = std::chrono::hours(1);
};

class NatsRoomStore final : public RoomStore {
public:
    /// Connects and opens (or makes) both buckets; nothing, with `error` saying why, when it cannot. A bucket of the
    /// same name made by something else (another description, TTL, history or replica count) is refused, untouched.
    static std::unique_ptr<NatsRoomStore> open(const NatsStoreOptions& options, std::string& error);
    ~NatsRoomStore() override;
    NatsRoomStore(const NatsRoomStore&) = delete;
    NatsRoomStore& operator=(const NatsRoomStore&) = delete;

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

    /// A URL as a log line may show it: without user and password.
    static std::string redact(const std::string& url);

    /// The buckets' descriptions: what marks a bucket as this program's, of this format.
    static constexpr const char* ROOMS_DESCRIPTION = "ludo-vexal rooms, format 1";
    static constexpr const char* TOKENS_DESCRIPTION = "ludo-vexal seat tokens, format 1";

private:
    NatsRoomStore() = default;
    static void onMessage(__natsConnection*, __natsSubscription*, __natsMsg* msg, void* closure);
    void notify(const std::string& code, StoreRevision revision);

    __natsConnection* connection_ = nullptr;
    __jsCtx* js_ = nullptr;
    __kvStore* rooms_ = nullptr;
    __kvStore* tokens_ = nullptr;
    __natsSubscription* feed_ = nullptr;
    std::string roomsStream_;
    std::string roomsPrefix_;
    std::string tokensStream_;
    std::string tokensPrefix_;
    int timeoutMs_ = 2000;
    std::chrono::milliseconds tokenRefresh_{};

    // Held while watchers are called: unwatch returns only when no call of the watcher is running.
    std::recursive_mutex watchersMutex_;
    std::map<int, Watcher> watchers_;
    int nextWatcher_ = 1;
};

}  // namespace LudoServer

#include "server/NatsRoomStore.h"

#include <nats/nats.h>

#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <utility>

namespace LudoServer {

namespace {

using std::chrono::milliseconds;

// Expiry is the buckets' TTL (MaxAge): JetStream drops a key's value that long after its last write, with no scan
// by anyone. A room's record is written at each change, and its last change is no earlier than its last action, so
// the room TTL, 25 h after the last write, is at least the 24 h of idleness (plus an hour for clocks that disagree);
// the hub still refuses a room read back idle for 24 h, so the TTL only has to be late, never early.
//
// A seat token must outlive its room: a seat stays resumable for as long as the room is there. Token keys are
// written once at create and join, but a room lives on as long as it is played, so a room's value carries its token
// hashes and the time they were last written, and a write of the room first writes its tokens again when that is
// older than the refresh interval. Every room write then comes at most one interval after its tokens' last write,
// and tokens expire the room TTL plus two intervals after that: after the room, with an interval for clocks.
milliseconds tokenTtl(const NatsStoreOptions& o) { return o.roomTtl + 2 * o.tokenRefresh; }

// Between tries of the nodes while none answers: short, so that an election (a few seconds) costs little more.
constexpr int kReconnectWaitMs = 250;
// A replica the stream's leader has not heard from for this long counts as gone (they talk several times a second).
constexpr milliseconds kPeerSilence = milliseconds(3000);

std::int64_t wallMs() {
    return std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string lastError(natsStatus status) {
    natsStatus ignored = NATS_OK;
    const char* text = nats_GetLastError(&ignored);
    return text && *text ? text : natsStatus_GetText(status);
}

/// Runs a write again while nobody takes it: "no responders" means no node holds the stream's leader now (an election
/// after a node's death), and that nothing was stored, so trying again is safe. A timeout is not retried: that write
/// may have been stored.
template <class Write>
natsStatus whileNoLeader(int budgetMs, Write write) {
    const auto deadline = std::chrono::steady_clock::now() + milliseconds(budgetMs);
    for (;;) {
        const natsStatus s = write();
        if (s != NATS_NO_RESPONDERS || std::chrono::steady_clock::now() >= deadline) return s;
        std::this_thread::sleep_for(milliseconds(50));
    }
}

std::string hexOf(const Bytes32& hash) { return toHex(hash.data(), hash.size()); }

// A room's value: a header line, then the record as the hub wrote it.
//   "LV1 <ms the tokens were last written> <token hash hex>,<token hash hex>...\n<record>"
struct Envelope {
    std::int64_t tokensWrittenAt = 0;
    std::vector<std::string> tokens;
    std::string record;
};

std::string writeEnvelope(const Envelope& e) {
    std::string out = "LV1 " + std::to_string(e.tokensWrittenAt) + " ";
    for (std::size_t i = 0; i < e.tokens.size(); ++i) out += (i ? "," : "") + e.tokens[i];
    out += "\n";
    out += e.record;
    return out;
}

bool readEnvelope(const char* data, int length, Envelope& e) {
    const std::string_view text(data ? data : "", data ? static_cast<std::size_t>(length) : 0);
    const std::size_t eol = text.find('\n');
    if (text.substr(0, 4) != "LV1 " || eol == std::string_view::npos) return false;
    const std::string_view header = text.substr(4, eol - 4);
    const std::size_t space = header.find(' ');
    if (space == std::string_view::npos) return false;
    e.tokensWrittenAt = std::strtoll(std::string(header.substr(0, space)).c_str(), nullptr, 10);
    std::string_view list = header.substr(space + 1);
    e.tokens.clear();
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        e.tokens.emplace_back(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    e.record.assign(text.substr(eol + 1));
    return true;
}


/// One key's last message, freed at the end of its scope.
struct Entry {
    natsMsg* msg = nullptr;
    ~Entry() { natsMsg_Destroy(msg); }
    StoreRevision revision() const { return natsMsg_GetSequence(msg); }
    std::string_view value() const {
        return {natsMsg_GetData(msg), static_cast<std::size_t>(natsMsg_GetDataLength(msg))};
    }
};

/// A key's value as the stream's leader has it. Not kvStore_Get: the buckets allow direct gets, which any replica
/// answers, and a replica a moment behind (a node just restarted) gave an older revision than the one written,
/// which read as a conflict nobody made, or as a room older than the one held. Reads too wait out an election.
natsStatus get(Entry& e, jsCtx* js, const std::string& stream, const std::string& subject, int budgetMs) {
    const natsStatus s = whileNoLeader(budgetMs, [&] {
        natsMsg_Destroy(e.msg);
        e.msg = nullptr;
        jsErrCode error = static_cast<jsErrCode>(0);
        return js_GetLastMsg(&e.msg, js, stream.c_str(), subject.c_str(), nullptr, &error);
    });
    if (s != NATS_OK) return s;
    const char* operation = nullptr;
    if (natsMsgHeader_Get(e.msg, "KV-Operation", &operation) == NATS_OK && operation &&
        (std::strcmp(operation, "DEL") == 0 || std::strcmp(operation, "PURGE") == 0)) {
        return NATS_NOT_FOUND;
    }
    return NATS_OK;
}

struct StreamInfo {
    jsStreamInfo* info = nullptr;
    ~StreamInfo() { jsStreamInfo_Destroy(info); }
};

/// Opens the bucket, making it when missing; empty, with `error`, when it is missing and cannot be made, or is not
/// ours.
kvStore* openBucket(jsCtx* js, const std::string& name, const char* description, milliseconds ttl, int replicas,
                    std::string& error) {
    StreamInfo existing;
    jsErrCode code = static_cast<jsErrCode>(0);
    const std::string stream = "KV_" + name;
    const natsStatus found = js_GetStreamInfo(&existing.info, js, stream.c_str(), nullptr, &code);
    kvStore* kv = nullptr;
    if (found == NATS_OK) {
        const jsStreamConfig& c = *existing.info->Config;
        const std::int64_t ttlNs = std::chrono::duration_cast<std::chrono::nanoseconds>(ttl).count();
        std::string problem;
        if (!c.Description || std::strcmp(c.Description, description) != 0) {
            problem = std::string("described as \"") + (c.Description ? c.Description : "") + "\"";
        } else if (c.MaxAge != ttlNs || c.MaxMsgsPerSubject != 1) {
            problem = "kept with another TTL or history";
        } else if (c.Replicas != replicas) {
            problem = "replicated " + std::to_string(c.Replicas) + " times, not " + std::to_string(replicas);
        }
        if (!problem.empty()) {
            error = "the bucket " + name + " is not this server's (" + problem + "): refused, and left as it is";
            return nullptr;
        }
        const natsStatus s = js_KeyValue(&kv, js, name.c_str());
        if (s != NATS_OK) error = "the bucket " + name + " cannot be opened (" + lastError(s) + ")";
        return kv;
    }
    if (found != NATS_NOT_FOUND) {
        error = "JetStream does not answer about " + name + " (" + lastError(found) + ")";
        return nullptr;
    }
    kvConfig config;
    kvConfig_Init(&config);
    config.Bucket = name.c_str();
    config.Description = description;
    config.History = 1;
    config.TTL = std::chrono::duration_cast<std::chrono::nanoseconds>(ttl).count();  // the stream's MaxAge, in ns
    config.Replicas = replicas;
    config.StorageType = js_FileStorage;
    const natsStatus s = js_CreateKeyValue(&kv, js, &config);
    if (s != NATS_OK) error = "the bucket " + name + " cannot be made (" + lastError(s) + ")";
    return kv;
}

}  // namespace

std::string NatsRoomStore::redact(const std::string& url) {
    const std::size_t scheme = url.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t at = url.find('@', start);
    const std::size_t slash = url.find('/', start);
    if (at == std::string::npos || (slash != std::string::npos && slash < at)) return url;
    return url.substr(0, start) + url.substr(at + 1);
}

std::unique_ptr<NatsRoomStore> NatsRoomStore::open(const NatsStoreOptions& options, std::string& error) {
    std::unique_ptr<NatsRoomStore> store(new NatsRoomStore());
    store->timeoutMs_ = options.timeoutMs;
    store->tokenRefresh_ = options.tokenRefresh;
    if (options.urls.empty()) {
        error = "no NATS URL";
        return nullptr;
    }
    natsOptions* opts = nullptr;
    std::vector<const char*> urls;
    for (const std::string& url : options.urls) urls.push_back(url.c_str());
    natsStatus s = natsOptions_Create(&opts);
    // Reconnect for ever, to any node: a node's death or an election is ridden out, and the writes meanwhile are
    // FAILED by their own timeouts, never held.
    if (s == NATS_OK) s = natsOptions_SetServers(opts, urls.data(), static_cast<int>(urls.size()));
    if (s == NATS_OK) s = natsOptions_SetMaxReconnect(opts, -1);
    if (s == NATS_OK) s = natsOptions_SetReconnectWait(opts, kReconnectWaitMs);
    if (s == NATS_OK) s = natsOptions_SetTimeout(opts, options.timeoutMs);
    // A node that hangs without closing its socket is found within a few seconds.
    if (s == NATS_OK) s = natsOptions_SetPingInterval(opts, 2000);
    if (s == NATS_OK) s = natsOptions_SetMaxPingsOut(opts, 2);
    if (s == NATS_OK) s = natsConnection_Connect(&store->connection_, opts);
    natsOptions_Destroy(opts);
    std::string shown;
    for (const std::string& url : options.urls) shown += (shown.empty() ? "" : ",") + redact(url);
    if (s != NATS_OK) {
        error = "NATS at " + shown + " does not answer (" + lastError(s) + ")";
        return nullptr;
    }
    jsOptions jsOpts;
    jsOptions_Init(&jsOpts);
    jsOpts.Wait = options.timeoutMs;
    s = natsConnection_JetStream(&store->js_, store->connection_, &jsOpts);
    if (s != NATS_OK) {
        error = "NATS at " + shown + ": no JetStream (" + lastError(s) + ")";
        return nullptr;
    }
    store->rooms_ = openBucket(store->js_, options.bucket, ROOMS_DESCRIPTION, options.roomTtl, options.replicas, error);
    if (!store->rooms_) return nullptr;
    store->tokens_ =
        openBucket(store->js_, options.bucket + "-tokens", TOKENS_DESCRIPTION, tokenTtl(options), options.replicas,
                   error);
    if (!store->tokens_) return nullptr;

    // The feed: an ordered consumer of the rooms bucket's stream from now on (a watch of the whole bucket would
    // first deliver every stored room, a million at a server's start), redelivered in order after a reconnect.
    store->roomsStream_ = "KV_" + options.bucket;
    store->roomsPrefix_ = "$KV." + options.bucket + ".";
    store->tokensStream_ = "KV_" + options.bucket + "-tokens";
    store->tokensPrefix_ = "$KV." + options.bucket + "-tokens.";
    jsSubOptions sub;
    jsSubOptions_Init(&sub);
    sub.Stream = store->roomsStream_.c_str();
    sub.Ordered = true;
    sub.Config.DeliverPolicy = js_DeliverNew;
    sub.Config.HeadersOnly = true;
    const std::string subject = store->roomsPrefix_ + ">";
    jsErrCode code = static_cast<jsErrCode>(0);
    s = js_Subscribe(&store->feed_, store->js_, subject.c_str(), &NatsRoomStore::onMessage, store.get(), nullptr,
                     &sub, &code);
    if (s != NATS_OK) {
        error = "the bucket " + options.bucket + " cannot be watched (" + lastError(s) + ")";
        return nullptr;
    }
    return store;
}

NatsRoomStore::~NatsRoomStore() {
    if (feed_) {
        natsSubscription_Unsubscribe(feed_);
        natsSubscription_Destroy(feed_);
    }
    kvStore_Destroy(tokens_);
    kvStore_Destroy(rooms_);
    jsCtx_Destroy(js_);
    if (connection_) {
        // Closing waits for the subscription's callbacks to end: none runs on a store that is gone.
        natsConnection_Close(connection_);
        natsConnection_Destroy(connection_);
    }
}

void NatsRoomStore::onMessage(natsConnection*, natsSubscription*, natsMsg* msg, void* closure) {
    auto* self = static_cast<NatsRoomStore*>(closure);
    const char* subject = natsMsg_GetSubject(msg);
    jsMsgMetaData* meta = nullptr;
    if (subject && std::strncmp(subject, self->roomsPrefix_.c_str(), self->roomsPrefix_.size()) == 0 &&
        natsMsg_GetMetaData(&meta, msg) == NATS_OK) {
        const char* operation = nullptr;
        const bool gone = natsMsgHeader_Get(msg, "KV-Operation", &operation) == NATS_OK && operation &&
                          (std::strcmp(operation, "DEL") == 0 || std::strcmp(operation, "PURGE") == 0);
        self->notify(subject + self->roomsPrefix_.size(), gone ? 0 : meta->Sequence.Stream);
    }
    jsMsgMetaData_Destroy(meta);
    natsMsg_Destroy(msg);
}

void NatsRoomStore::notify(const std::string& code, StoreRevision revision) {
    std::lock_guard<std::recursive_mutex> lock(watchersMutex_);
    const std::map<int, Watcher> watchers = watchers_;
    for (const auto& [id, watcher] : watchers) watcher(code, revision);
}

int NatsRoomStore::watch(Watcher watcher) {
    std::lock_guard<std::recursive_mutex> lock(watchersMutex_);
    const int id = nextWatcher_++;
    watchers_.emplace(id, std::move(watcher));
    return id;
}

void NatsRoomStore::unwatch(int id) {
    std::lock_guard<std::recursive_mutex> lock(watchersMutex_);
    watchers_.erase(id);
}

StoredRecord NatsRoomStore::read(const std::string& code) {
    StoredRecord out;
    Entry e;
    const natsStatus s = get(e, js_, roomsStream_, roomsPrefix_ + code, timeoutMs_);
    if (s == NATS_NOT_FOUND) {
        out.status = StoreStatus::MISSING;
        return out;
    }
    Envelope envelope;
    if (s != NATS_OK || !readEnvelope(e.value().data(), static_cast<int>(e.value().size()), envelope)) return out;
    out = {StoreStatus::OK, std::move(envelope.record), e.revision()};
    return out;
}

StoreWrite NatsRoomStore::create(const std::string& code, std::string_view record,
                                 const std::vector<Bytes32>& tokenHashes, std::int64_t) {
    // Tokens first, create-only: a crash before the room leaves token keys that point to no room (a resume with
    // them finds none), and a token key never points anywhere but where it was first written.
    Envelope envelope{wallMs(), {}, std::string(record)};
    for (const Bytes32& hash : tokenHashes) {
        envelope.tokens.push_back(hexOf(hash));
        const char* token = envelope.tokens.back().c_str();
        if (whileNoLeader(timeoutMs_, [&] { return kvStore_CreateString(nullptr, tokens_, token, code.c_str()); }) !=
            NATS_OK) {
            return {};
        }
    }
    const std::string value = writeEnvelope(envelope);
    std::uint64_t revision = 0;
    const natsStatus s = whileNoLeader(timeoutMs_, [&] {
        return kvStore_Create(&revision, rooms_, code.c_str(), value.data(), static_cast<int>(value.size()));
    });
    if (s == NATS_OK) return {StoreStatus::OK, revision};
    // Taken, or the cluster did not answer: the tokens just written lead nowhere.
    for (const std::string& token : envelope.tokens) kvStore_Delete(tokens_, token.c_str());
    Entry e;
    if (get(e, js_, roomsStream_, roomsPrefix_ + code, timeoutMs_) == NATS_OK) return {StoreStatus::EXISTS, e.revision()};
    return {};
}

StoreWrite NatsRoomStore::update(const std::string& code, std::string_view record, StoreRevision expected,
                                 const std::vector<Bytes32>& tokenHashes, std::int64_t) {
    // The room's own tokens come from its value: the hub passes the new ones only.
    Envelope envelope;
    {
        Entry e;
        const natsStatus s = get(e, js_, roomsStream_, roomsPrefix_ + code, timeoutMs_);
        if (s == NATS_NOT_FOUND) return {StoreStatus::MISSING, 0};
        if (s != NATS_OK || !readEnvelope(e.value().data(), static_cast<int>(e.value().size()), envelope)) {
            return {};
        }
        if (e.revision() != expected) return {StoreStatus::CONFLICT, e.revision()};
    }
    const std::int64_t now = wallMs();
    const std::set<std::string> known(envelope.tokens.begin(), envelope.tokens.end());
    for (const Bytes32& hash : tokenHashes) {
        const std::string token = hexOf(hash);
        if (known.count(token) != 0) continue;
        if (whileNoLeader(timeoutMs_, [&] { return kvStore_CreateString(nullptr, tokens_, token.c_str(), code.c_str()); }) !=
            NATS_OK) {
            return {};
        }
        envelope.tokens.push_back(token);
    }
    if (now - envelope.tokensWrittenAt > tokenRefresh_.count()) {
        for (const std::string& token : known) {
            if (whileNoLeader(timeoutMs_, [&] { return kvStore_PutString(nullptr, tokens_, token.c_str(), code.c_str()); }) !=
                NATS_OK) {
                return {};
            }
        }
        envelope.tokensWrittenAt = now;
    }
    envelope.record.assign(record);
    const std::string value = writeEnvelope(envelope);
    // Not kvStore_Update: a clustered stream of nats-server before 2.9.21 checks the expected last revision when a
    // write arrives, not when the cluster has ordered it, so two servers writing over one revision at the same moment
    // were both acknowledged. A message id of the revision written over makes the second a duplicate, which the
    // leader refuses in order; the revision check still covers a writer later than the duplicate window.
    const std::string subject = roomsPrefix_ + code;
    const std::string messageId = code + ":" + std::to_string(expected);
    jsPubOptions publish;
    jsPubOptions_Init(&publish);
    publish.MsgId = messageId.c_str();
    publish.ExpectLastSubjectSeq = expected;
    jsPubAck* ack = nullptr;
    const natsStatus s = whileNoLeader(timeoutMs_, [&] {
        jsPubAck_Destroy(ack);
        ack = nullptr;
        jsErrCode error = static_cast<jsErrCode>(0);
        return js_Publish(&ack, js_, subject.c_str(), value.data(), static_cast<int>(value.size()), &publish, &error);
    });
    const bool duplicate = s == NATS_OK && ack->Duplicate;
    const std::uint64_t revision = s == NATS_OK ? ack->Sequence : 0;
    jsPubAck_Destroy(ack);
    if (s == NATS_OK && !duplicate) return {StoreStatus::OK, revision};
    // Refused, a duplicate, or unanswered: only the record read now tells whose write stands. A duplicate may be this
    // very write, stored by a try whose answer was lost: then it is ours, and OK.
    Entry e;
    if (get(e, js_, roomsStream_, roomsPrefix_ + code, timeoutMs_) != NATS_OK) return {};
    const std::string_view stored = e.value();
    if (duplicate && e.revision() != expected && stored == value) {
        return {StoreStatus::OK, e.revision()};
    }
    if (e.revision() != expected) return {StoreStatus::CONFLICT, e.revision()};
    return {};
}

StoreStatus NatsRoomStore::remove(const std::string& code) {
    Entry e;
    const natsStatus s = get(e, js_, roomsStream_, roomsPrefix_ + code, timeoutMs_);
    if (s == NATS_NOT_FOUND) return StoreStatus::OK;
    Envelope envelope;
    if (s != NATS_OK || !readEnvelope(e.value().data(), static_cast<int>(e.value().size()), envelope)) {
        return StoreStatus::FAILED;
    }
    // The room first: a token left behind by a failure after it leads to no room, and expires with its TTL.
    if (whileNoLeader(timeoutMs_, [&] { return kvStore_Purge(rooms_, code.c_str(), nullptr); }) != NATS_OK) {
        return StoreStatus::FAILED;
    }
    for (const std::string& token : envelope.tokens) kvStore_Purge(tokens_, token.c_str(), nullptr);
    return StoreStatus::OK;
}

StoreStatus NatsRoomStore::codeOfToken(const Bytes32& tokenHash, std::string& code) {
    Entry e;
    const natsStatus s = get(e, js_, tokensStream_, tokensPrefix_ + hexOf(tokenHash), timeoutMs_);
    if (s == NATS_NOT_FOUND) return StoreStatus::MISSING;
    if (s != NATS_OK) return StoreStatus::FAILED;
    code.assign(e.value());
    return StoreStatus::OK;
}

StoreStatus NatsRoomStore::codes(std::vector<std::string>& out) {
    out.clear();
    kvKeysList list{};
    const natsStatus s = kvStore_Keys(&list, rooms_, nullptr);
    if (s == NATS_NOT_FOUND) return StoreStatus::OK;
    if (s != NATS_OK) return StoreStatus::FAILED;
    for (int i = 0; i < list.Count; ++i) out.emplace_back(list.Keys[i]);
    kvKeysList_Destroy(&list);
    return StoreStatus::OK;
}

StoreStatus NatsRoomStore::expiredCodes(std::int64_t, std::size_t, std::vector<std::string>& out) {
    // The rooms bucket's TTL drops idle rooms without the sweep (see tokenTtl).
    out.clear();
    return StoreStatus::OK;
}

bool NatsRoomStore::healthy() {
    // Whether a write could be taken now: the rooms stream has a leader, and it has heard lately from enough of the
    // other replicas to make a majority. A leader that lost its majority answers its info for a while yet, and a
    // read may be served by any replica, so neither alone says so.
    StreamInfo info;
    jsErrCode code = static_cast<jsErrCode>(0);
    if (js_GetStreamInfo(&info.info, js_, roomsStream_.c_str(), nullptr, &code) != NATS_OK) return false;
    const jsClusterInfo* cluster = info.info->Cluster;
    if (!cluster) return true;  // a single server, no cluster: it answered
    if (!cluster->Leader || !*cluster->Leader) return false;
    int current = 1;
    for (int i = 0; i < cluster->ReplicasLen; ++i) {
        const jsPeerInfo* peer = cluster->Replicas[i];
        const bool lately = peer->Active < std::chrono::duration_cast<std::chrono::nanoseconds>(kPeerSilence).count();
        if (peer->Current && !peer->Offline && lately) ++current;
    }
    return current > (cluster->ReplicasLen + 1) / 2;
}

}  // namespace LudoServer

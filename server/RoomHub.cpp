#include "server/RoomHub.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "server/RoomRecord.h"

namespace LudoServer {

namespace {

/// Writes of one step before the hub gives up on a room that other servers keep overtaking.
constexpr int kAttempts = 4;

/// The hash a room keeps of a token (32 hex digits, as the protocol reader checked).
Bytes32 tokenHash(const std::string& token) {
    std::uint8_t bytes[16] = {};
    fromHex(token, bytes, sizeof bytes);
    return sha256(bytes, sizeof bytes);
}

/// The seat that won in this change, or -1.
int winnerOf(const Change& change) {
    for (const LudoModel::Event& e : change.events) {
        if (e.kind == LudoModel::EventKind::WINNER) return e.seat;
    }
    return -1;
}

// The sweep's page of idle rooms: small enough that one page's removals do not hold the server's thread long.
constexpr std::size_t kSweepPage = 256;

/// When the room, left as it is, has been idle too long: the store's expiry key. The room keeps its last action to
/// itself and tells only whether it has expired at a time, which turns true once and stays: the first such
/// millisecond is found by bisection (63 comparisons).
TimeMs expiresAt(const Room& room) {
    TimeMs lo = 0, hi = TimeMs(1) << 62;
    while (lo < hi) {
        const TimeMs mid = lo + (hi - lo) / 2;
        if (room.expired(mid)) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

/// The device keeps its connection and forgets its room: it is in none now.
void forget(auto& device) {
    device.code.clear();
    device.token.clear();
    device.seat = -1;
    device.attached = false;
}

}  // namespace

RoomHub::RoomHub(RoomStore& store, Metrics& metrics, Log log)
    : store_(store), metrics_(metrics), log_(std::move(log)) {}

void RoomHub::connect(DeviceId id, Device& device) { devices_[id].device = &device; }

void RoomHub::intent(DeviceId id, const ClientMessage& message, TimeMs now, SteadyTime arrived) {
    const auto found = devices_.find(id);
    if (found == devices_.end()) return;
    DeviceState& device = found->second;
    switch (message.type) {
        case MessageType::HELLO: refuse(device, ErrorCode::WRONG_PHASE, "hello was said already"); break;
        case MessageType::CREATE: create(device, id, message, now); break;
        case MessageType::JOIN: join(device, id, message, now); break;
        case MessageType::RESUME: resume(device, id, message, now); break;
        default: seated(device, id, message, now, arrived); break;
    }
    metrics_.rooms = rooms_.size();
}

void RoomHub::refuse(DeviceState& device, ErrorCode code, const std::string& message, std::int64_t revision) {
    ++metrics_.refusalsTotal[errorName(code)];
    device.device->send(writeError(code, message, revision));
}

void RoomHub::create(DeviceState& device, DeviceId id, const ClientMessage& message, TimeMs now) {
    if (device.attached) return refuse(device, ErrorCode::WRONG_PHASE, "already in a room");
    // A code drawn twice is one chance in 31^6 per stored room: a few draws settle it.
    for (int attempt = 0; attempt < 4; ++attempt) {
        Answer answer;
        std::optional<Room> room = Room::create(message.setup, now, answer);
        if (!room) return refuse(device, answer.error, answer.message);
        const std::string code = room->code();
        const StoreWrite written =
            store_.create(code, RoomRecord::write(*room), {tokenHash(answer.token)}, expiresAt(*room));
        if (written.status == StoreStatus::EXISTS) continue;
        if (written.status != StoreStatus::OK) {
            ++metrics_.storeErrorsTotal;
            return refuse(device, ErrorCode::INTERNAL, "the room could not be stored");
        }
        Held& held = rooms_.emplace(code, Held{std::move(*room), written.revision, {}}).first->second;
        attach(device, id, held, answer);
        ++metrics_.roomsCreatedTotal;
        std::string seats;
        for (SeatKind kind : message.setup.seats) seats += std::string(" ") + seatKindName(kind);
        log_("room " + code + " created:" + seats);
        return;
    }
    refuse(device, ErrorCode::INTERNAL, "no free room code");
}

void RoomHub::join(DeviceState& device, DeviceId id, const ClientMessage& message, TimeMs now) {
    if (device.attached) return refuse(device, ErrorCode::WRONG_PHASE, "already in a room");
    ErrorCode error = ErrorCode::NONE;
    Held* held = hold(message.code, now, error);
    if (!held) return refuse(device, error, error == ErrorCode::NO_ROOM ? "no room has that code" : "store failed");
    Answer answer;
    const Written written =
        attempt(*held, [&](Room& room) { return room.apply({}, message, now); }, answer);
    if (!answer.ok()) {
        refuse(device, answer.error, answer.message);
    } else if (written != Written::STORED) {
        refuse(device, ErrorCode::INTERNAL, "the join could not be stored");
    } else {
        broadcast(*held, answer.changes);
        attach(device, id, *held, answer);
        metrics_.actionsTotal += answer.changes.size();
        logChanges(message.code, answer.changes);
    }
    releaseIfIdle(message.code);
}

void RoomHub::resume(DeviceState& device, DeviceId id, const ClientMessage& message, TimeMs now) {
    std::string code;
    const StoreStatus found = store_.codeOfToken(tokenHash(message.token), code);
    if (found == StoreStatus::MISSING) return refuse(device, ErrorCode::NO_ROOM, "no room holds this token");
    if (found != StoreStatus::OK) {
        ++metrics_.storeErrorsTotal;
        return refuse(device, ErrorCode::INTERNAL, "store failed");
    }
    detach(device, id, now);
    ErrorCode error = ErrorCode::NONE;
    Held* held = hold(code, now, error);
    if (!held) return refuse(device, error, error == ErrorCode::NO_ROOM ? "the room has expired" : "store failed");
    Answer answer;
    const Written written =
        attempt(*held, [&](Room& room) { return room.apply(message.token, message, now); }, answer);
    if (!answer.ok()) {
        refuse(device, answer.error, answer.message);
    } else if (written != Written::STORED) {
        refuse(device, ErrorCode::INTERNAL, "the resume could not be stored");
    } else {
        // A connection that still held the seat (a phone that lost its network and came back on another) is
        // closed; its close must not mark the seat gone again, so it forgets the seat first.
        for (auto it = held->devices.begin(); it != held->devices.end();) {
            DeviceState& other = devices_[*it];
            if (other.seat != answer.seat) {
                ++it;
                continue;
            }
            forget(other);
            other.device->end();
            it = held->devices.erase(it);
        }
        broadcast(*held, answer.changes);
        answer.token = message.token;
        attach(device, id, *held, answer);
        // What the device missed, after the room that holds it all: it keeps every change of the room once, in
        // order, though its game is the room's already. A device further behind than the tail has the room only.
        if (message.since) {
            if (const std::optional<std::vector<Change>> missed = held->room.changesSince(*message.since)) {
                for (const Change& change : *missed) device.device->send(writeChange(change));
            }
        }
        metrics_.actionsTotal += answer.changes.size();
    }
    releaseIfIdle(code);
}

void RoomHub::seated(DeviceState& device, DeviceId id, const ClientMessage& message, TimeMs now, SteadyTime arrived) {
    // After a leave only the seed may be asked for on the same connection; to play again, resume.
    if (device.code.empty() || (!device.attached && message.type != MessageType::REVEAL)) {
        return refuse(device, ErrorCode::NOT_SEATED, "create, join or resume first");
    }
    const std::string code = device.code;
    ErrorCode error = ErrorCode::NONE;
    Held* held = hold(code, now, error);
    if (!held) return refuse(device, error, error == ErrorCode::NO_ROOM ? "the room has expired" : "store failed");
    Answer answer;
    const Written written =
        attempt(*held, [&](Room& room) { return room.apply(device.token, message, now); }, answer);
    const std::int64_t revision = held->room.revision();
    if (answer.repeated && answer.ok()) {
        for (const Change& change : answer.changes) device.device->send(writeChange(change));
    } else if (!answer.ok()) {
        refuse(device, answer.error, answer.message, answer.error == ErrorCode::STALE_REVISION ? revision : -1);
    } else if (written != Written::STORED) {
        refuse(device, ErrorCode::INTERNAL, "the change could not be stored");
    } else {
        broadcast(*held, answer.changes);
        if (!answer.changes.empty()) {
            metrics_.actionsTotal += answer.changes.size();
            metrics_.actionBroadcastSeconds.observe(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - arrived).count());
        }
        if (answer.seed) device.device->send(writeReveal(*answer.seed));
        if (answer.left) {
            device.device->send(writeEnded("left"));
            held->devices.erase(id);
            device.attached = false;
        }
        logChanges(code, answer.changes);
    }
    releaseIfIdle(code);
}

void RoomHub::disconnect(DeviceId id, TimeMs now) {
    const auto found = devices_.find(id);
    if (found == devices_.end()) return;
    detach(found->second, id, now);
    devices_.erase(found);
    metrics_.rooms = rooms_.size();
}

void RoomHub::attach(DeviceState& device, DeviceId id, Held& held, const Answer& answer) {
    device.code = held.room.code();
    device.token = answer.token;
    device.seat = answer.seat;
    device.attached = true;
    held.devices.insert(id);
    device.device->send(writeRoom(held.room.view(), answer.seat, answer.token));
}

void RoomHub::detach(DeviceState& device, DeviceId id, TimeMs now) {
    if (!device.attached) return;
    device.attached = false;
    const auto found = rooms_.find(device.code);
    if (found == rooms_.end()) return;
    Held& held = found->second;
    held.devices.erase(id);
    Answer answer;
    if (attempt(held, [&](Room& room) { return room.disconnect(device.token, now); }, answer) == Written::STORED) {
        broadcast(held, answer.changes);
    }
    releaseIfIdle(device.code);
}

RoomHub::Held* RoomHub::hold(const std::string& code, TimeMs now, ErrorCode& error) {
    if (const auto found = rooms_.find(code); found != rooms_.end()) return &found->second;
    error = ErrorCode::INTERNAL;
    // Another server may write the room between our read and our write: read it again then.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const StoredRecord stored = store_.read(code);
        if (stored.status != StoreStatus::OK) {
            if (stored.status == StoreStatus::MISSING) error = ErrorCode::NO_ROOM;
            if (stored.status != StoreStatus::MISSING) ++metrics_.storeErrorsTotal;
            return nullptr;
        }
        std::string reason;
        std::optional<Room> room = RoomRecord::read(stored.record, reason);
        if (!room) {
            log_("room " + code + ": its stored record is refused (" + reason + ")");
            return nullptr;
        }
        if (room->expired(now)) {
            expire(code);
            error = ErrorCode::NO_ROOM;
            return nullptr;
        }
        Held& held = rooms_.emplace(code, Held{std::move(*room), stored.revision, {}}).first->second;
        // The seats the record calls connected are not ours: either the server that held them has stopped without
        // a word (a kill), and their grace runs from now, or it is alive and holds them still, and hears of this
        // write and marks them connected again (reclaimSeats). Then what time did while nobody held the room.
        std::vector<Change> changes = held.room.releaseSeats(now);
        const std::vector<Change> ticked = held.room.tick(now);
        changes.insert(changes.end(), ticked.begin(), ticked.end());
        const StoreWrite written = changes.empty() ? StoreWrite{StoreStatus::OK, stored.revision}
                                                   : store_.update(code, RoomRecord::write(held.room),
                                                                   stored.revision, {}, expiresAt(held.room));
        if (written.status == StoreStatus::OK) {
            held.storeRevision = written.revision;
            logChanges(code, changes);
            return &held;
        }
        rooms_.erase(code);
        if (written.status != StoreStatus::CONFLICT) {
            ++metrics_.storeErrorsTotal;
            return nullptr;
        }
        ++metrics_.storeConflictsTotal;
    }
    return nullptr;
}

RoomHub::Written RoomHub::commit(Held& held, const Room& before, const std::vector<Change>& changes,
                                 const std::vector<Bytes32>& newTokens) {
    if (changes.empty() && newTokens.empty()) return Written::STORED;
    const std::string code = held.room.code();
    const StoreWrite written =
        store_.update(code, RoomRecord::write(held.room), held.storeRevision, newTokens, expiresAt(held.room));
    if (written.status == StoreStatus::OK) {
        held.storeRevision = written.revision;
        return Written::STORED;
    }
    held.room = before;
    if (written.status != StoreStatus::CONFLICT) {
        ++metrics_.storeErrorsTotal;
        log_("room " + code + ": a change was not stored (" + storeStatusName(written.status) + "), undone");
        return Written::FAILED;
    }
    // Another server wrote the room since we read it: its record is the room now. The notice of its write may be
    // on its way still; this is the same catch-up, sooner.
    ++metrics_.storeConflictsTotal;
    return catchUp(held) ? Written::CONFLICT : Written::FAILED;
}

RoomHub::Written RoomHub::attempt(Held& held, const std::function<Answer(Room&)>& step, Answer& answer) {
    for (int i = 0; i < kAttempts; ++i) {
        const Room before = held.room;
        answer = step(held.room);
        if (!answer.ok() || answer.repeated) return Written::STORED;
        std::vector<Bytes32> tokens;
        if (!answer.token.empty()) tokens.push_back(tokenHash(answer.token));
        const Written written = commit(held, before, answer.changes, tokens);
        if (written != Written::CONFLICT) return written;
    }
    // Overtaken every time: the room is that busy on other servers. The device hears INTERNAL and decides again.
    answer = Answer{};
    return Written::FAILED;
}

bool RoomHub::catchUp(Held& held) {
    const std::string code = held.room.code();
    const StoredRecord stored = store_.read(code);
    if (stored.status != StoreStatus::OK) {
        // A room gone from the store is told to its devices when the store's notice of the removal comes.
        if (stored.status != StoreStatus::MISSING) ++metrics_.storeErrorsTotal;
        return false;
    }
    if (stored.revision <= held.storeRevision) return true;  // a late notice of what we hold
    std::string reason;
    std::optional<Room> room = RoomRecord::read(stored.record, reason);
    if (!room) {
        log_("room " + code + ": its stored record is refused (" + reason + ")");
        return false;
    }
    // Every write moves the room on from the one it read, so a newer record that is not ahead of ours, or whose
    // change at our revision is not ours, took the place of our last change: a store let two writers over one
    // revision. What the devices heard of ours is not the room's; they are shown the room as stored, whole.
    bool overwritten = room->revision() <= held.room.revision();
    if (!overwritten && !held.room.tail().empty()) {
        const Change& ours = held.room.tail().back();
        const std::optional<std::vector<Change>> theirs = room->changesSince(ours.revision - 1);
        overwritten = theirs && !theirs->empty() && !(theirs->front() == ours);
    }
    if (overwritten) log_("room " + code + ": a change stored here was overwritten in the store");
    const std::optional<std::vector<Change>> missed =
        overwritten ? std::nullopt : room->changesSince(held.room.revision());
    held.room = std::move(*room);
    held.storeRevision = stored.revision;
    if (!missed) {
        ++metrics_.roomsResentTotal;
        for (DeviceId id : held.devices) devices_[id].device->send(writeRoom(held.room.view()));
        return true;
    }
    // A seat resumed on another server is that device's now: the connection here that held it is stale (a phone
    // that lost its network), closed without marking the seat gone. Every change here is another server's: ours
    // are at or below the revision held.
    for (const Change& change : *missed) {
        if (change.kind != ChangeKind::CONNECTED) continue;
        for (auto it = held.devices.begin(); it != held.devices.end();) {
            DeviceState& other = devices_[*it];
            if (other.seat != change.seat) {
                ++it;
                continue;
            }
            forget(other);
            other.device->end();
            it = held.devices.erase(it);
        }
    }
    broadcast(held, *missed);
    metrics_.changesCaughtUpTotal += missed->size();
    logChanges(code, *missed);
    return true;
}

void RoomHub::reclaimSeats(Held& held, TimeMs now) {
    std::vector<DeviceId> reclaim;
    for (DeviceId id : held.devices) {
        const DeviceState& device = devices_[id];
        if (!held.room.seats()[static_cast<std::size_t>(device.seat)].connected) reclaim.push_back(id);
    }
    for (DeviceId id : reclaim) {
        // A catch-up on the way may have handed the seat to a device elsewhere.
        const DeviceState& device = devices_[id];
        if (!held.devices.count(id) || held.room.seats()[static_cast<std::size_t>(device.seat)].connected) continue;
        ClientMessage resume;
        resume.type = MessageType::RESUME;
        resume.token = device.token;
        Answer answer;
        if (attempt(held, [&](Room& room) { return room.apply(resume.token, resume, now); }, answer) ==
                Written::STORED &&
            answer.ok()) {
            broadcast(held, answer.changes);
            metrics_.actionsTotal += answer.changes.size();
        }
    }
}

void RoomHub::stored(const std::string& code, StoreRevision revision, TimeMs now) {
    const auto found = rooms_.find(code);
    if (found == rooms_.end()) return;
    Held& held = found->second;
    if (revision == 0) {
        // Another server expired the room.
        for (DeviceId id : held.devices) {
            DeviceState& device = devices_[id];
            device.device->send(writeEnded("expired"));
            forget(device);
        }
        rooms_.erase(found);
        metrics_.rooms = rooms_.size();
        return;
    }
    if (revision > held.storeRevision && !catchUp(held)) return;
    reclaimSeats(held, now);
}

void RoomHub::broadcast(const Held& held, const std::vector<Change>& changes, DeviceId except) {
    for (const Change& change : changes) {
        const std::string frame = writeChange(change);
        for (DeviceId id : held.devices) {
            if (id != except) devices_[id].device->send(frame);
        }
    }
}

void RoomHub::releaseIfIdle(const std::string& code) {
    const auto found = rooms_.find(code);
    // Everything it did is stored: the room waits in the store for its next device.
    if (found != rooms_.end() && found->second.devices.empty()) rooms_.erase(found);
}

void RoomHub::expire(const std::string& code) {
    if (const auto found = rooms_.find(code); found != rooms_.end()) {
        for (DeviceId id : found->second.devices) {
            DeviceState& device = devices_[id];
            device.device->send(writeEnded("expired"));
            forget(device);
        }
        rooms_.erase(found);
    }
    if (store_.remove(code) != StoreStatus::OK) ++metrics_.storeErrorsTotal;
    ++metrics_.roomsExpiredTotal;
    log_("room " + code + " expired");
}

// Every server that holds a room runs its timers (the computer's moves, a person out of time, a grace's end), and
// when two of them fire at once the store's compare-and-set picks one: the other's write is refused, undone, and
// its room caught up with the winner's changes (the same ones, as the room decides by its deadlines, not by when a
// timer woke). A server alone in driving a room would need a lease, renewed by writes of its own and taken over
// when its server dies; racing costs one refused write per timer event, and most races never happen, as each
// server hears the other's write and its deadline moves on before its own timer fires.
void RoomHub::tick(TimeMs now) {
    std::vector<std::string> due;
    for (const auto& [code, held] : rooms_) {
        if (held.room.nextDeadline() <= now) due.push_back(code);
    }
    for (const std::string& code : due) {
        const auto found = rooms_.find(code);
        if (found == rooms_.end()) continue;
        Held& held = found->second;
        if (held.room.expired(now)) {
            expire(code);
            continue;
        }
        const Room before = held.room;
        const std::vector<Change> changes = held.room.tick(now);
        if (commit(held, before, changes) != Written::STORED) continue;
        broadcast(held, changes);
        metrics_.actionsTotal += changes.size();
        logChanges(code, changes);
    }
    metrics_.rooms = rooms_.size();
}

std::optional<TimeMs> RoomHub::nextDeadline() const {
    std::optional<TimeMs> next;
    for (const auto& [code, held] : rooms_) {
        const TimeMs at = held.room.nextDeadline();
        if (!next || at < *next) next = at;
    }
    return next;
}

void RoomHub::sweep(TimeMs now) {
    // Page after page while a page removed something: a page of rooms that are held, or whose records are not
    // ours to judge, ends it rather than turning over the same page for ever.
    for (;;) {
        std::vector<std::string> codes;
        if (store_.expiredCodes(now, kSweepPage, codes) != StoreStatus::OK) {
            ++metrics_.storeErrorsTotal;
            return;
        }
        std::size_t removed = 0;
        for (const std::string& code : codes) {
            if (rooms_.count(code) != 0) continue;
            const StoredRecord stored = store_.read(code);
            std::string reason;
            const std::optional<Room> room =
                stored.status == StoreStatus::OK ? RoomRecord::read(stored.record, reason) : std::nullopt;
            if (room && room->expired(now)) {
                expire(code);
                ++removed;
            }
        }
        if (codes.size() < kSweepPage || removed == 0) return;
    }
}

void RoomHub::logChanges(const std::string& code, const std::vector<Change>& changes) {
    for (const Change& change : changes) {
        const std::string seat = " seat " + std::to_string(change.seat);
        switch (change.kind) {
            case ChangeKind::JOINED: log_("room " + code + " joined:" + seat); break;
            case ChangeKind::STARTED: log_("room " + code + " started"); break;
            case ChangeKind::STAND_IN: log_("room " + code + " stand-in:" + seat); break;
            case ChangeKind::LEFT: log_("room " + code + " left:" + seat); break;
            default:
                if (winnerOf(change) >= 0)
                    log_("room " + code + " ended: won by seat " + std::to_string(winnerOf(change)));
                break;
        }
    }
}

}  // namespace LudoServer

#include "net/RoomSession.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <sstream>
#include <utility>

#include "game/model/GameStep.h"
#include "stage/base/log.h"
#include "stage/base/random.h"
#include "stage/system/user_store.h"

namespace LudoNet {

using LudoServer::Bytes32;
using LudoServer::ClientMessage;
using LudoServer::ErrorCode;
using LudoServer::MessageType;
using LudoServer::ServerMessage;
using LudoServer::ServerMessageType;

namespace {

constexpr const char* kCodeKey = "roomCode";
constexpr const char* kTokenKey = "roomToken";
constexpr const char* kSeatKey = "roomSeat";
constexpr const char* kRevisionKey = "roomRevision";
// The game at that revision and the rolls heard since `playing` (absent once some were missed): a reload catches up
// move by move as a lost connection does, and still checks every roll.
constexpr const char* kGameKey = "roomGame";
constexpr const char* kRollsKey = "roomRolls";
// Set when the player left the room on purpose (home, back): a run started again then does not go back by itself.
constexpr const char* kLeftKey = "roomLeft";

constexpr double kFirstDelay = 0.5;
constexpr double kMaxDelay = 15.0;
constexpr double kJitter = 0.3;
/// A server going down for a restart (1012) is back, or another is, at once: only enough jitter that a room's
/// devices do not all arrive in the same instant.
constexpr double kRestartDelay = 0.25;
/// Rounds over every server URL before a create or join gives up.
constexpr int kCreateRounds = 3;
/// The changes a room keeps for a resume: further behind, only the whole room comes.
constexpr std::int64_t kRoomTail = 64;
/// How long after a room the changes since the device's last revision may take to come before the room is taken
/// as it is (the server sends them right after it, or not at all).
constexpr double kCatchUpWait = 2.0;

std::int64_t readRevision(const std::string& text) {
    if (text.empty() || text.size() > 16 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return -1;
    }
    return std::stoll(text);
}

std::string hex(const std::string& bytes) {
    return LudoServer::toHex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string bytesOf(const Bytes32& value) { return std::string(value.begin(), value.end()); }

/// Uniform in [0, 1).
double unit(stage::Random& random) { return static_cast<double>(random.next() >> 11) * 0x1.0p-53; }

/// How long a connection that sent `leave` stays open for the frame to go out before it is closed.
constexpr double kLeaveLinger = 1.0;

}  // namespace

struct RoomSession::Impl {
    enum class Intent { NONE, CREATE, JOIN, RESUME };
    enum class Stage { CLOSED, OPENING, HELLO, ASKED, SEATED };

    /// The roll or pick sent and not yet answered; sent again, with the same id, on the next connection.
    struct Pending {
        ClientMessage message;
        bool sent = false;
    };

    /// One transport and its listener: only the current connection's callbacks reach the session, so that a
    /// transport let go of can neither confuse it nor be destroyed inside its own callback.
    struct Connection : RoomTransport::Listener {
        Connection(Impl& owner, std::unique_ptr<RoomTransport> t) : impl(owner), transport(std::move(t)) {}
        Impl& impl;
        std::unique_ptr<RoomTransport> transport;
        bool current = true;
        bool closed = false;
        double linger = 0;

        void transportOpened() override {
            if (current) impl.transportOpened();
        }
        void transportText(const std::string& text) override {
            if (!current) return;
            impl.transportText(text);
            impl.deliver();  // (this connection may be let go of by now, but it lives until the next update)
        }
        void transportClosed(int closeCode, const std::string& reason) override {
            closed = true;
            if (!current) return;
            impl.transportClosed(closeCode, reason);
            impl.deliver();
        }
        void close() {
            if (!closed) transport->close();
            closed = true;
        }
    };

    explicit Impl(RoomSession& owner, stage::UserStore* store) : self(owner), givenStore(store) {}

    RoomSession& self;
    stage::UserStore* givenStore = nullptr;

    // The connection.
    std::unique_ptr<Connection> connection;
    // Connections let go of: destroyed at the next update (a leave's after a moment, for its frame to go out).
    std::vector<std::unique_ptr<Connection>> retired;
    Stage stage = Stage::CLOSED;
    Intent intent = Intent::NONE;
    Setup setup;
    std::string joinCode;
    std::size_t urlIndex = 0;
    int failedTries = 0;
    bool sendSince = true;

    // Reconnecting.
    double nextDelay = kFirstDelay;
    double retryTimer = -1;  // below 0: nothing scheduled
    bool randomReady = false;
    stage::Random random{1};

    // The seat and what was heard.
    std::string code;
    std::string token;
    std::int64_t lastHeard = -1;
    /// Whether `game` is the room's at `lastHeard` in this run (a resume may then catch up change by change).
    bool haveGame = false;
    LudoModel::GameState game;

    // A resume's catch-up: the room came at `catchUpTo`, the changes after `lastHeard` are on their way.
    std::optional<RoomView> catchUpRoom;
    double catchUpTimer = 0;

    // Intents.
    std::optional<Pending> pending;
    std::string actionPrefix;
    std::uint64_t actionCounter = 0;
    bool nonceSent = false;

    // The dice.
    std::vector<int> rolls;
    /// Whether every roll since `playing` was heard (false until `playing` is, for a room joined mid-game).
    bool rollsComplete = false;
    bool revealAsked = false;
    std::optional<Bytes32> seed;
    std::optional<Bytes32> streamSeed;
    std::uint64_t checkGeneration = 0;  // a check whose hashes answer after the room changed is dropped

    // The process store is opened at first use, after the host has set its folder: not when the session is made.
    stage::UserStore* store() const { return givenStore != nullptr ? givenStore : stage::UserStore::getInstance(); }

    RoomView& room() { return *self.room_; }

    // ---- Listener calls ----

    // What the listener is to hear, told once the session's own state is whole again: after the frame that brought
    // it, or at the next update for what a screen's own call did (never from inside the call). A listener may then
    // call anything, even forget, which drops what is left.
    struct Told {
        bool replaced = false;  // gameReplaced; otherwise moveReceived(change)
        Change change;
    };
    std::deque<Told> told;
    bool updatePending = false;
    // Callbacks the host answers later (the hashes) find out from this whether the session still stands.
    std::shared_ptr<int> alive = std::make_shared<int>(0);

    void updated() { updatePending = true; }

    void deliver() {
        while (!told.empty() || updatePending) {
            if (!told.empty()) {
                const Told next = std::move(told.front());
                told.pop_front();
                if (!self.listener_) continue;
                if (next.replaced) {
                    self.listener_->gameReplaced();
                } else {
                    self.listener_->moveReceived(next.change);
                }
                continue;
            }
            updatePending = false;
            if (self.listener_) self.listener_->roomUpdated();
        }
    }

    // ---- The connection ----

    void begin(Intent what) {
        dropTransport();
        intent = what;
        failedTries = 0;
        urlIndex = 0;
        nextDelay = kFirstDelay;
        retryTimer = -1;
        sendSince = true;
        self.failure_ = Failure::NONE;
        self.link_ = Link::CONNECTING;
        connect();
    }

    void connect() {
        retryTimer = -1;
        RoomHost* host = roomHost();
        const std::vector<std::string> urls = host != nullptr ? host->serverUrls() : std::vector<std::string>{};
        if (urls.empty()) return fail(Failure::NO_SERVER, "no server is known");
        ensureRandom(*host);
        std::unique_ptr<RoomTransport> transport = host->makeTransport();
        if (!transport) return fail(Failure::NO_SERVER, "the host gives no connection");
        connection = std::make_unique<Connection>(*this, std::move(transport));
        stage = Stage::OPENING;
        const std::string& url = urls[urlIndex % urls.size()];
        stage::log("RoomSession: connecting to %s", url.c_str());
        connection->transport->open(url, connection.get());
    }

    /// Lets the connection go: closed at once, or after `linger` seconds (a leave's frame on its way).
    void dropTransport(double linger = 0) {
        if (connection) {
            connection->current = false;
            connection->linger = linger;
            if (linger <= 0) connection->close();
            retired.push_back(std::move(connection));
        }
        stage = Stage::CLOSED;
    }

    void updateRetired(double seconds) {
        for (auto it = retired.begin(); it != retired.end();) {
            (*it)->linger -= seconds;
            if ((*it)->linger > 0) {
                ++it;
                continue;
            }
            (*it)->close();
            it = retired.erase(it);
        }
    }

    bool send(const ClientMessage& message) {
        return connection && connection->transport->send(LudoServer::writeClientMessage(message));
    }

    void ensureRandom(RoomHost& host) {
        if (randomReady) return;
        std::string bytes = host.randomBytes(16);
        if (bytes.size() != 16) {
            // Only the jitter and the ids' prefix come from these: the engine's own seed does for them.
            std::uint64_t seeds[2] = {stage::entropySeed(), stage::entropySeed()};
            bytes.assign(reinterpret_cast<const char*>(seeds), sizeof seeds);
        }
        std::uint64_t words[2] = {};
        std::memcpy(words, bytes.data(), sizeof words);
        random = stage::Random(words[0] ^ (words[1] << 1 | 1));
        // The server answers a seat's repeated action id with its first result: a run of the game after another
        // on the same seat must not reuse the last one's ids, so each run names its own with 48 random bits.
        actionPrefix = hex(bytes.substr(10, 6));
        randomReady = true;
    }

    /// The lost connection is tried again: a create or join gives up after a few rounds over every server, a room
    /// already held never does.
    void lost(int closeCode, const std::string& reason) {
        dropTransport();
        abandonCatchUp();
        if (self.link_ == Link::FAILED || self.link_ == Link::IDLE) return;
        RoomHost* host = roomHost();
        const std::size_t urls = host != nullptr ? std::max<std::size_t>(host->serverUrls().size(), 1) : 1;
        stage::log("RoomSession: connection closed (%d %s)", closeCode, reason.c_str());
        ++urlIndex;
        if (intent != Intent::RESUME) {
            if (++failedTries >= kCreateRounds * static_cast<int>(urls)) {
                return fail(Failure::NO_SERVER, "no server answers");
            }
        }
        double delay = 0;
        if (closeCode == 1012) {
            delay = kRestartDelay * unit(random);
        } else {
            delay = nextDelay * (1 + kJitter * (2 * unit(random) - 1));
            nextDelay = std::min(nextDelay * 2, kMaxDelay);
        }
        retryTimer = delay;
        if (intent == Intent::RESUME) self.link_ = Link::RETRYING;
        updated();
    }

    void fail(Failure why, const char* reason) {
        stage::log("RoomSession: %s", reason);
        dropTransport();
        abandonCatchUp();
        retryTimer = -1;
        pending.reset();
        self.link_ = Link::FAILED;
        self.failure_ = why;
        if (why == Failure::GONE) dropSaved();
        updated();
    }

    // ---- The store ----

    void save(int seat) {
        stage::UserStore* s = store();
        s->setStringForKey(kCodeKey, code);
        s->setStringForKey(kTokenKey, token);
        s->setIntegerForKey(kSeatKey, seat);
        s->removeKey(kLeftKey);
        saveRevision();
        flushProgress();
    }

    // The progress is flushed at most once a second: a durable write for every move would cost a phone more than a
    // reload that finds a revision a second old (the pair is written in one transaction, so it stays one game).
    bool progressDirty = false;
    double progressTimer = 0;

    void flushProgress() {
        progressDirty = false;
        progressTimer = 1.0;
        store()->flush();
    }

    /// The revision heard, with the game and the rolls as they stand at it.
    void saveRevision() {
        stage::UserStore* s = store();
        s->setStringForKey(kRevisionKey, std::to_string(lastHeard));
        if (haveGame) {
            s->setStringForKey(kGameKey, LudoModel::toCompact(game));
        } else {
            s->removeKey(kGameKey);
        }
        if (rollsComplete) {
            std::string digits;
            for (const int roll : rolls) digits += static_cast<char>('0' + roll);
            s->setStringForKey(kRollsKey, digits);
        } else {
            s->removeKey(kRollsKey);
        }
        progressDirty = true;
    }

    /// What a run before this one heard of the room, from the store.
    void loadSaved() {
        stage::UserStore* s = store();
        lastHeard = readRevision(s->getStringForKey(kRevisionKey));
        const std::optional<LudoModel::GameState> saved = LudoModel::fromCompact(s->getStringForKey(kGameKey));
        haveGame = lastHeard >= 0 && saved.has_value();
        if (haveGame) game = *saved;
        rolls.clear();
        rollsComplete = haveGame && s->hasKey(kRollsKey);
        for (const char digit : s->getStringForKey(kRollsKey)) {
            if (digit < '1' || digit > '6') rollsComplete = false;
            if (rollsComplete) rolls.push_back(digit - '0');
        }
        if (!rollsComplete) rolls.clear();
    }

    void dropSaved() {
        stage::UserStore* s = store();
        for (const char* key : {kCodeKey, kTokenKey, kSeatKey, kRevisionKey, kGameKey, kRollsKey, kLeftKey}) {
            s->removeKey(key);
        }
        progressDirty = false;
        s->flush();
    }

    /// A new room, or another one than the last: nothing of the last one's game or dice stays.
    void forgetRoomMemory() {
        told.clear();
        haveGame = false;
        lastHeard = -1;
        rolls.clear();
        rollsComplete = false;
        revealAsked = false;
        seed.reset();
        streamSeed.reset();
        nonceSent = false;
        pending.reset();
        ++checkGeneration;
        self.diceCheck_ = DiceCheck::PENDING;
    }

    // ---- The transport's listener ----

    void transportOpened() {
        stage = Stage::HELLO;
        ClientMessage hello;
        hello.type = MessageType::HELLO;
        hello.version = LudoServer::PROTOCOL_VERSION;
        send(hello);
    }

    void transportClosed(int closeCode, const std::string& reason) { lost(closeCode, reason); }

    void transportText(const std::string& text) {
        const LudoServer::ParsedServerMessage parsed = LudoServer::parseServerMessage(text);
        if (!parsed.ok()) {
            // A server that says what this version cannot read is not followed further on this connection.
            stage::log("RoomSession: unreadable frame from the server (%s)", parsed.problem.c_str());
            return lost(1002, "unreadable frame");
        }
        const ServerMessage& m = parsed.message;
        switch (m.type) {
            case ServerMessageType::WELCOME: return welcomed(m);
            case ServerMessageType::ROOM: return roomHeard(m);
            case ServerMessageType::CHANGE: return changeHeard(m.change);
            case ServerMessageType::ERROR: return errorHeard(m);
            case ServerMessageType::REVEAL: return revealed(m.seed);
            case ServerMessageType::ENDED:
                if (m.reason == "expired") return fail(Failure::GONE, "the room expired");
                return;  // "left": the answer to our own leave, which has closed already
        }
    }

    void welcomed(const ServerMessage& m) {
        if (stage != Stage::HELLO) return;
        if (m.version != LudoServer::PROTOCOL_VERSION) {
            return fail(Failure::VERSION, "the server speaks another version");
        }
        ClientMessage ask;
        switch (intent) {
            case Intent::CREATE:
                ask.type = MessageType::CREATE;
                ask.setup = setup;
                break;
            case Intent::JOIN:
                ask.type = MessageType::JOIN;
                ask.code = joinCode;
                break;
            case Intent::RESUME:
                ask.type = MessageType::RESUME;
                ask.token = token;
                if (sendSince && haveGame && lastHeard >= 0) ask.since = lastHeard;
                break;
            case Intent::NONE: return;
        }
        stage = Stage::ASKED;
        send(ask);
    }

    void errorHeard(const ServerMessage& m) {
        stage::log("RoomSession: the server refused: %s (%s)", LudoServer::errorName(m.error), m.message.c_str());
        if (m.error == ErrorCode::VERSION) return fail(Failure::VERSION, "the server speaks another version");
        if (stage == Stage::ASKED) return refusedAsk(m.error);
        if (stage != Stage::SEATED) return;
        switch (m.error) {
            case ErrorCode::RATE_LIMITED:
            case ErrorCode::INTERNAL:
                // Nothing changed: the same action may be asked again later, by the view deciding again.
            case ErrorCode::STALE_REVISION:
            case ErrorCode::NOT_YOUR_SEAT:
            case ErrorCode::WRONG_PHASE:
            case ErrorCode::ILLEGAL_PICK:
                if (pending && pending->sent) {
                    pending.reset();
                    updated();
                }
                return;
            default: return;
        }
    }

    void refusedAsk(ErrorCode error) {
        switch (intent) {
            case Intent::JOIN:
                if (error == ErrorCode::NO_ROOM) return fail(Failure::NO_ROOM, "no room has that code");
                if (error == ErrorCode::ROOM_FULL) return fail(Failure::ROOM_FULL, "the room is full");
                if (error == ErrorCode::WRONG_PHASE) return fail(Failure::STARTED, "the room's game has begun");
                break;
            case Intent::RESUME:
                if (error == ErrorCode::BAD_TOKEN || error == ErrorCode::NO_ROOM) {
                    return fail(Failure::GONE, "the room no longer seats this device");
                }
                if (error == ErrorCode::BAD_FIELD && sendSince) {
                    // A server from before `since`: resume without it.
                    sendSince = false;
                    return lost(1000, "resuming without since");
                }
                break;
            default: break;
        }
        // A server that is busy or failed for now is tried again; the rest cannot be mended by trying.
        if (error == ErrorCode::INTERNAL || error == ErrorCode::RATE_LIMITED) return lost(1000, "refused for now");
        fail(Failure::INTERNAL, "the server refused the room");
    }

    // ---- The room ----

    void roomHeard(const ServerMessage& m) {
        const bool answer = stage == Stage::ASKED && m.seat >= 0;
        if (!answer && stage != Stage::SEATED) return;
        const std::optional<LudoModel::GameState> roomGame = LudoModel::fromCompact(m.room.game);
        if (!roomGame) return fail(Failure::INTERNAL, "the room's game is not one");
        if (answer) {
            const bool sameRoom = m.room.code == code && token == m.token;
            if (!sameRoom) forgetRoomMemory();
            code = m.room.code;
            token = m.token;
            self.mySeat_ = m.seat;
            stage = Stage::SEATED;
            intent = Intent::RESUME;
            failedTries = 0;
            nextDelay = kFirstDelay;
            // A new connection: what it asks for once is asked again (the last one may have lost it).
            nonceSent = false;
            revealAsked = false;
            self.link_ = Link::ONLINE;
            self.failure_ = Failure::NONE;
        }
        const std::int64_t since = lastHeard;
        const bool canCatchUp = answer && haveGame && since >= 0 && m.room.revision > since &&
                                m.room.revision - since <= kRoomTail && sendSince;
        self.room_ = m.room;
        if (canCatchUp) {
            catchUpRoom = m.room;
            catchUpTimer = kCatchUpWait;
        } else if (!haveGame || m.room.revision != lastHeard || LudoModel::toCompact(game) != m.room.game) {
            takeWhole(*roomGame, m.room);
        }
        if (answer) save(m.seat);
        afterRoomChange();
        resendPending();
        updated();
    }

    /// The room as it stands, without the changes that led there: the view takes the game as it is.
    void takeWhole(const LudoModel::GameState& roomGame, const RoomView& view) {
        const bool missedRolls = view.phase == RoomPhase::PLAYING || view.phase == RoomPhase::OVER;
        if (missedRolls && !(haveGame && lastHeard == view.revision)) rollsComplete = false;
        if (view.phase == RoomPhase::LOBBY || view.phase == RoomPhase::NONCES) {
            rolls.clear();
            rollsComplete = true;
        }
        game = roomGame;
        haveGame = true;
        lastHeard = view.revision;
        saveRevision();
        told.push_back({true, {}});
    }

    void abandonCatchUp() { catchUpRoom.reset(); }

    /// The changes since the last revision did not all come: the room as it came is the game.
    void catchUpGap() {
        if (!catchUpRoom) return;
        const RoomView view = *catchUpRoom;
        catchUpRoom.reset();
        if (std::optional<LudoModel::GameState> g = LudoModel::fromCompact(view.game)) takeWhole(*g, view);
        afterRoomChange();
        resendPending();
        updated();
    }

    void changeHeard(const Change& change) {
        if (stage != Stage::SEATED) return;
        // Our intent's answer, whether it comes live, in a catch-up, or again for a retried id.
        if (pending && pending->sent && !change.actionId.empty() && pending->message.actionId == change.actionId) {
            pending.reset();
        }
        if (catchUpRoom) {
            if (change.revision <= lastHeard) return;
            if (change.revision != lastHeard + 1) {
                catchUpGap();
            } else {
                // The room frame holds what it did already: only the game and the dice follow it.
                if (!followMove(change)) return;
                lastHeard = change.revision;
                if (change.revision >= catchUpRoom->revision) {
                    const RoomView view = *catchUpRoom;
                    catchUpRoom.reset();
                    if (LudoModel::toCompact(game) != view.game) {
                        if (std::optional<LudoModel::GameState> g = LudoModel::fromCompact(view.game)) {
                            takeWhole(*g, view);
                        }
                    }
                    saveRevision();
                    afterRoomChange();
                    resendPending();
                    updated();
                }
                return;
            }
        }
        if (change.revision <= lastHeard) return;  // heard already (a repeated action's answer)
        if (change.revision != lastHeard + 1) {
            stage::log("RoomSession: change %lld after %lld: resuming from the whole room",
                       static_cast<long long>(change.revision), static_cast<long long>(lastHeard));
            return resync();
        }
        if (!followMove(change)) return;
        applyToRoom(change);
        lastHeard = change.revision;
        room().revision = change.revision;
        saveRevision();
        afterRoomChange();
        updated();
    }

    /// Plays a roll or a pick on the confirmed game and tells the view; false (and a resume from scratch) when the
    /// game it gives is not the server's.
    bool followMove(const Change& change) {
        if (change.kind == ChangeKind::PLAYING) {
            rolls.clear();
            rollsComplete = true;
        }
        if (change.kind != ChangeKind::ROLL && change.kind != ChangeKind::PICK) return true;
        LudoModel::StepResult result;
        if (change.kind == ChangeKind::ROLL) {
            result = LudoModel::step(game, LudoModel::Action::roll(change.value));
            if (result.accepted() && result.outcome.has(LudoModel::EventKind::NO_MOVE)) {
                const LudoModel::StepResult pass = LudoModel::step(result.state, LudoModel::Action::pass());
                if (!pass.accepted()) result.rejection = pass.rejection;
                result.state = pass.state;
            }
        } else {
            result = LudoModel::step(game, LudoModel::Action::pick(change.value));
        }
        if (!result.accepted() || LudoModel::toCompact(result.state) != change.game) {
            stage::log("RoomSession: change %lld does not follow from the game: resuming from the whole room",
                       static_cast<long long>(change.revision));
            resync();
            return false;
        }
        game = result.state;
        // Only the unbroken run from `playing` can be placed on the stream: after a gap, the rolls heard are not
        // known to be which of its rolls.
        if (change.kind == ChangeKind::ROLL && rollsComplete) rolls.push_back(change.value);
        told.push_back({false, change});
        return true;
    }

    /// Drops the connection and resumes without `since`: the whole room replaces the game.
    void resync() {
        haveGame = false;
        dropTransport();
        abandonCatchUp();
        intent = Intent::RESUME;
        connect();
    }

    void applyToRoom(const Change& change) {
        RoomView& r = room();
        const auto seatAt = [&]() -> LudoServer::SeatView* {
            return change.seat >= 0 && change.seat < 4 ? &r.seats[static_cast<std::size_t>(change.seat)] : nullptr;
        };
        LudoServer::SeatView* seat = seatAt();
        switch (change.kind) {
            case ChangeKind::JOINED:
                if (seat) seat->taken = seat->connected = true;
                break;
            case ChangeKind::CONNECTED:
                if (seat) seat->connected = true, seat->standIn = false;
                break;
            case ChangeKind::DISCONNECTED:
                if (seat) seat->connected = false;
                break;
            case ChangeKind::LEFT:
                if (!seat) break;
                seat->connected = false;
                if (r.phase == RoomPhase::LOBBY && seat->kind == SeatKind::FRIEND) seat->taken = false;
                if (r.phase == RoomPhase::NONCES || r.phase == RoomPhase::PLAYING) seat->standIn = true;
                break;
            case ChangeKind::STAND_IN:
                if (seat) seat->standIn = true;
                break;
            case ChangeKind::STARTED: r.phase = RoomPhase::NONCES; break;
            case ChangeKind::NONCE:
                if (seat) seat->nonce = change.nonce;
                break;
            case ChangeKind::PLAYING: r.phase = RoomPhase::PLAYING; break;
            case ChangeKind::ROLL:
            case ChangeKind::PICK:
                r.game = change.game;
                if (game.phase == LudoModel::Phase::OVER) r.phase = RoomPhase::OVER;
                break;
        }
    }

    /// What the room's phase asks of this device now: its nonce, or the seed.
    void afterRoomChange() {
        if (!self.room_ || stage != Stage::SEATED || catchUpRoom) return;
        const RoomView& r = room();
        if (r.phase == RoomPhase::NONCES && !nonceSent && self.mySeat_ >= 0 &&
            !r.seats[static_cast<std::size_t>(self.mySeat_)].nonce) {
            sendNonce();
        }
        if (r.phase == RoomPhase::OVER && !revealAsked && !seed) {
            ClientMessage reveal;
            reveal.type = MessageType::REVEAL;
            revealAsked = send(reveal);
        }
    }

    void sendNonce() {
        RoomHost* host = roomHost();
        if (!host) return;
        const std::string bytes = host->randomBytes(32);
        if (bytes.size() != 32) {
            stage::log("RoomSession: no random bytes for the nonce; the others' nonces make the dice");
            nonceSent = true;
            return;
        }
        ClientMessage nonce;
        nonce.type = MessageType::NONCE;
        std::memcpy(nonce.nonce.data(), bytes.data(), 32);
        nonceSent = send(nonce);
    }

    void resendPending() {
        if (!pending || stage != Stage::SEATED || catchUpRoom) return;
        pending->sent = send(pending->message);
    }

    bool intend(MessageType type, int plane) {
        if (pending || !self.myTurn()) return false;
        const LudoModel::Phase wanted = type == MessageType::ROLL ? LudoModel::Phase::ROLL : LudoModel::Phase::PICK;
        if (game.phase != wanted) return false;
        if (type == MessageType::PICK && ((LudoModel::offeredPlanes(game) >> plane) & 1u) == 0) return false;
        Pending next;
        next.message.type = type;
        next.message.revision = lastHeard;
        next.message.plane = plane;
        next.message.actionId = actionPrefix + "-" + std::to_string(++actionCounter);
        pending = next;
        pending->sent = send(pending->message);
        return true;
    }

    // ---- The dice check ----

    std::vector<Bytes32> givenNonces() const {
        std::vector<Bytes32> nonces;
        for (const LudoServer::SeatView& s : self.room_->seats) {
            if (s.nonce) nonces.push_back(*s.nonce);
        }
        return nonces;
    }

    void revealed(const Bytes32& value) {
        if (!self.room_ || seed) return;
        seed = value;
        RoomHost* host = roomHost();
        if (!host) return;
        const std::uint64_t generation = ++checkGeneration;
        const Bytes32 commitment = room().commitment;
        const std::weak_ptr<int> watch = alive;
        host->sha256(bytesOf(value), [this, watch, generation, commitment](std::string digest) {
            if (watch.expired() || generation != checkGeneration) return;
            if (digest != bytesOf(commitment)) return decided(DiceCheck::MISMATCH);
            std::string message = bytesOf(*seed);
            for (const Bytes32& nonce : givenNonces()) message += bytesOf(nonce);
            roomHost()->sha256(message, [this, watch, generation](std::string stream) {
                if (watch.expired() || generation != checkGeneration) return;
                if (stream.size() != 32) return decided(DiceCheck::MISMATCH);
                Bytes32 bytes{};
                std::memcpy(bytes.data(), stream.data(), 32);
                streamSeed = bytes;
                stage::Random generator = LudoServer::FairDice::generatorOf(bytes);
                for (const int roll : rolls) {
                    if (LudoServer::FairDice::nextRoll(generator) != roll) return decided(DiceCheck::MISMATCH);
                }
                decided(rollsComplete ? DiceCheck::VERIFIED : DiceCheck::INCOMPLETE);
            });
        });
    }

    void decided(DiceCheck check) {
        self.diceCheck_ = check;
        stage::log("RoomSession: dice check %s", check == DiceCheck::VERIFIED     ? "verified"
                                                 : check == DiceCheck::INCOMPLETE ? "incomplete"
                                                                                  : "MISMATCH");
        updated();
        deliver();
    }
};

RoomSession* RoomSession::getInstance() {
    static RoomSession session;
    return &session;
}

RoomSession::RoomSession(stage::UserStore* store) : impl_(std::make_unique<Impl>(*this, store)) {}

RoomSession::~RoomSession() {
    // No flush here: the module's session may outlive the process store at exit; the progress is a second old.
    impl_->dropTransport();
    for (const auto& connection : impl_->retired) connection->close();
}

bool RoomSession::available() const {
    RoomHost* host = roomHost();
    return host != nullptr && !host->serverUrls().empty();
}

void RoomSession::create(const Setup& setup) {
    impl_->forgetRoomMemory();
    impl_->code.clear();
    impl_->token.clear();
    room_.reset();
    mySeat_ = -1;
    impl_->setup = setup;
    impl_->begin(Impl::Intent::CREATE);
}

void RoomSession::join(const std::string& code) {
    impl_->forgetRoomMemory();
    impl_->code.clear();
    impl_->token.clear();
    room_.reset();
    mySeat_ = -1;
    impl_->joinCode = code;
    std::transform(impl_->joinCode.begin(), impl_->joinCode.end(), impl_->joinCode.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    if (!LudoServer::isRoomCode(impl_->joinCode)) return impl_->fail(Failure::NO_ROOM, "not a room code");
    impl_->begin(Impl::Intent::JOIN);
}

std::string RoomSession::savedRoomCode() const {
    return hasSavedRoom() ? impl_->store()->getStringForKey(kCodeKey) : std::string();
}

bool RoomSession::savedRoomLeft() const { return hasSavedRoom() && impl_->store()->getBoolForKey(kLeftKey, false); }

bool RoomSession::hasSavedRoom() const {
    stage::UserStore* store = impl_->store();
    return LudoServer::isRoomCode(store->getStringForKey(kCodeKey)) && store->getStringForKey(kTokenKey).size() == 32;
}

void RoomSession::resumeSaved() {
    if (!hasSavedRoom()) return;
    stage::UserStore* store = impl_->store();
    const std::string code = store->getStringForKey(kCodeKey);
    const std::string token = store->getStringForKey(kTokenKey);
    if (code != impl_->code || token != impl_->token) {
        // Another room than the one this run heard (or none): nothing heard of it counts.
        impl_->forgetRoomMemory();
        impl_->code = code;
        impl_->token = token;
        impl_->loadSaved();
    }
    mySeat_ = store->getIntegerForKey(kSeatKey, -1);
    impl_->begin(Impl::Intent::RESUME);
}

void RoomSession::start() {
    if (!isCreator() || impl_->stage != Impl::Stage::SEATED || room_->phase != RoomPhase::LOBBY) return;
    ClientMessage message;
    message.type = MessageType::START;
    impl_->send(message);
}

bool RoomSession::roll() { return impl_->intend(MessageType::ROLL, 0); }

bool RoomSession::pick(int plane) {
    if (plane < 0 || plane > 3) return false;
    return impl_->intend(MessageType::PICK, plane);
}

bool RoomSession::intentPending() const { return impl_->pending.has_value(); }

void RoomSession::leave() {
    if (hasSavedRoom()) {
        impl_->store()->setBoolForKey(kLeftKey, true);
        impl_->store()->flush();
    }
    if (impl_->stage == Impl::Stage::SEATED) {
        ClientMessage message;
        message.type = MessageType::LEAVE;
        impl_->send(message);
    }
    if (impl_->progressDirty) impl_->flushProgress();
    impl_->dropTransport(kLeaveLinger);
    impl_->abandonCatchUp();
    impl_->retryTimer = -1;
    impl_->pending.reset();
    impl_->told.clear();
    impl_->intent = Impl::Intent::NONE;
    room_.reset();
    link_ = Link::IDLE;
    failure_ = Failure::NONE;
    impl_->updated();
}

void RoomSession::forget() {
    impl_->dropTransport();
    impl_->abandonCatchUp();
    impl_->retryTimer = -1;
    impl_->intent = Impl::Intent::NONE;
    impl_->forgetRoomMemory();
    impl_->code.clear();
    impl_->token.clear();
    impl_->dropSaved();
    room_.reset();
    mySeat_ = -1;
    link_ = Link::IDLE;
    failure_ = Failure::NONE;
    impl_->updated();
}

double RoomSession::retryIn() const { return link_ == Link::RETRYING && impl_->retryTimer > 0 ? impl_->retryTimer : 0; }

LudoModel::GameState RoomSession::game() const { return impl_->game; }

bool RoomSession::myTurn() const {
    if (!inRoom() || link_ != Link::ONLINE || impl_->catchUpRoom || room_->phase != RoomPhase::PLAYING) return false;
    if (mySeat_ < 0 || mySeat_ > 3 || room_->seats[static_cast<std::size_t>(mySeat_)].standIn) return false;
    return impl_->game.phase != LudoModel::Phase::OVER && impl_->game.current == mySeat_;
}

std::string RoomSession::digestText() const {
    if (!inRoom()) return {};
    std::ostringstream out;
    const Impl& impl = *impl_;
    out << "seed         " << (impl.seed ? LudoServer::toHex(*impl.seed) : std::string("(not revealed yet)")) << '\n';
    int n = 0;
    for (const LudoServer::SeatView& seat : room_->seats) {
        if (seat.nonce) out << "nonce " << ++n << "      " << LudoServer::toHex(*seat.nonce) << '\n';
    }
    out << "commitment   " << LudoServer::toHex(room_->commitment) << '\n';
    if (impl.streamSeed) out << "stream seed  " << LudoServer::toHex(*impl.streamSeed) << '\n';
    out << "rolls       ";
    for (const int roll : impl.rolls) out << ' ' << roll;
    out << '\n';
    if (!impl.rollsComplete) out << "(some rolls were not heard: only those above are checked)\n";
    return out.str();
}

void RoomSession::update(float seconds) {
    Impl& impl = *impl_;
    impl.updateRetired(seconds);
    impl.progressTimer -= seconds;
    if (impl.progressDirty && impl.progressTimer <= 0) impl.flushProgress();
    if (impl.catchUpRoom) {
        impl.catchUpTimer -= seconds;
        if (impl.catchUpTimer <= 0) impl.catchUpGap();
    }
    if (impl.retryTimer >= 0) {
        impl.retryTimer -= seconds;
        if (impl.retryTimer <= 0) impl.connect();
    }
    impl.deliver();
}

}  // namespace LudoNet

// The game's side of a room on a server: one connection at a time through the host's transport, the protocol
// (server/PROTOCOL.md), the seat's token kept in the store so that a reload or a restart rejoins, reconnection with
// backoff and jitter, catching up from the last revision heard, the device's nonce, and the check of every roll
// against the seed revealed at the end. Screens read its state and listen; they never see a frame. Main thread.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/model/GameState.h"
#include "net/RoomHost.h"
#include "server/Protocol.h"

namespace stage {
class UserStore;
}

namespace LudoNet {

using LudoServer::Change;
using LudoServer::ChangeKind;
using LudoServer::RoomPhase;
using LudoServer::RoomView;
using LudoServer::SeatKind;
using LudoServer::Setup;

/// Where the connection stands, for the screens' wording.
enum class Link : std::uint8_t {
    /// No room: nothing asked, or the room was left or forgotten.
    IDLE,
    /// Connecting, or waiting for the server's answer to create, join or resume.
    CONNECTING,
    /// In the room, connected.
    ONLINE,
    /// The connection was lost; trying again (`retryIn`).
    RETRYING,
    /// Over for good (`failure` says why); the room is not tried again.
    FAILED,
};

/// Why a room could not be had, in the player's terms (each has its text in both languages).
enum class Failure : std::uint8_t {
    NONE,
    /// No server address is known, or none answers (after the first tries of a create or join).
    NO_SERVER,
    /// No room has that code, or it expired.
    NO_ROOM,
    ROOM_FULL,
    /// The game of that room has begun: new friends cannot join.
    STARTED,
    /// The server speaks another protocol version: one of them must be updated.
    VERSION,
    /// The room ended for this device (expired, or the token no longer seats it).
    GONE,
    /// The server failed or refused in a way the game cannot mend.
    INTERNAL,
};

/// The check of the rolls, once the game is over.
enum class DiceCheck : std::uint8_t {
    /// The game goes on, or the seed is on its way.
    PENDING,
    /// The seed matches its commitment and every roll heard is its stream's.
    VERIFIED,
    /// The seed or some roll does not match: the server's dice cannot be trusted.
    MISMATCH,
    /// Some rolls were never heard (the device caught up from a whole room): those heard match, the rest unchecked.
    INCOMPLETE,
};

class RoomSession {
public:
    /// Told of what the session heard, in order; one listener, the screen showing the room.
    struct Listener {
        virtual ~Listener() = default;
        /// Seats, phase, link or failure changed: read them again.
        virtual void roomUpdated() {}
        /// A roll or a pick, in revision order, once each: the view plays it on its copy of the game.
        virtual void moveReceived(const Change& change) { (void)change; }
        /// The room was read whole (a resume that could not catch up change by change): the view takes `game()`.
        virtual void gameReplaced() {}
    };

    /// The module's one session.
    static RoomSession* getInstance();

    /// Whether rooms can be offered: the host gives a transport and knows a server.
    bool available() const;

    // ---- Asking (each answers at a later frame, through the listener). ----

    /// A new room with `setup` (exactly one PERSON seat: this device's).
    void create(const Setup& setup);
    /// A friend's seat in room `code` (case is ignored).
    void join(const std::string& code);
    /// Whether the store keeps a room this device has a seat in (left by Home, a reload, a restart).
    bool hasSavedRoom() const;
    /// The saved room's code; empty without one.
    std::string savedRoomCode() const;
    /// Whether the player left the saved room on purpose (home or back), rather than the run ending under it (a
    /// reload, a closed tab, a killed program): only then is going back asked, not done at once.
    bool savedRoomLeft() const;
    /// Back into the saved room with its token, catching up move by move from the last revision heard (kept in the
    /// store with its game, so a reload does too); the room whole when it is too far behind (gameReplaced).
    void resumeSaved();
    /// The creator closes the lobby.
    void start();
    /// This device's seat rolls / moves `plane` by its roll. False, and nothing sent, unless it is this seat's
    /// decision (the link down, a stand-in, another intent on its way): the view offers the decision again later.
    bool roll();
    bool pick(int plane);
    /// An intent of this device's waits for the server's answer (kept through a reconnection).
    bool intentPending() const;
    /// Home or back: the device goes for now (the computer plays the seat); the saved room stays to return to.
    void leave();
    /// Forgets the room: closed, and the saved token dropped (a finished game, or the player's choice).
    void forget();

    // ---- What stands. ----

    Link link() const { return link_; }
    Failure failure() const { return failure_; }
    /// Seconds until the next try while RETRYING.
    double retryIn() const;
    /// Whether a room is held (seats and phase are known).
    bool inRoom() const { return room_.has_value(); }
    /// The room as last heard (valid while inRoom()).
    const RoomView& room() const { return *room_; }
    /// This device's seat, -1 before one is given.
    int mySeat() const { return mySeat_; }
    bool isCreator() const { return inRoom() && room_->creator == mySeat_; }
    /// The game as the server last confirmed it.
    LudoModel::GameState game() const;
    /// Whether it is this device's seat's decision now (playing, its seat to move, no stand-in).
    bool myTurn() const;
    /// The dice check; PENDING until the game is over and the seed came.
    DiceCheck diceCheck() const { return diceCheck_; }
    /// For checking by hand: the seed, the commitment, the nonces and the rolls as lines of hex and numbers.
    std::string digestText() const;

    void setListener(Listener* listener) { listener_ = listener; }
    Listener* listener() const { return listener_; }

    /// Runs the session's timers (reconnect, nonce); the module calls it every frame.
    void update(float seconds);

    /// A session keeping its room in `store` (the process's store when null): tests hold several, each with its own.
    explicit RoomSession(stage::UserStore* store = nullptr);
    ~RoomSession();
    RoomSession(const RoomSession&) = delete;
    RoomSession& operator=(const RoomSession&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Listener* listener_ = nullptr;
    Link link_ = Link::IDLE;
    Failure failure_ = Failure::NONE;
    std::optional<RoomView> room_;
    int mySeat_ = -1;
    DiceCheck diceCheck_ = DiceCheck::PENDING;
};

}  // namespace LudoNet

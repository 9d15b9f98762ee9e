/*
 * Carries a room from LOBBY through NONCES and PLAYING to OVER. A device's intent enters through
 * apply, which turns its token into a seat and hands over to one method per intent; tick does the
 * same work for moments that have passed. Rolls and picks from both paths meet in decide, which
 * steps the model and sets phaseSince_, the moment from which the next decision is timed.
 * Deadlines are not stored but worked out afresh from phaseSince_, lastActivity_ and each seat's
 * awaySince, so a method that moves one of these moves the deadlines too. Changes reach the caller
 * and the tail through record, which alone raises the revision after creation.
 */
#include "server/Room.h"

#include <openssl/crypto.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cassert>
#include <utility>

#include "game/model/ComputerPlayer.h"
#include "game/model/GameStep.h"

namespace LudoServer {

using LudoModel::Action;
using LudoModel::EventKind;
using LudoModel::StepResult;

// Adds up the times of the events: a PICK with three STEP events, a KNOCKED_OUT and a NEXT_SEAT
// takes 3 x 600 + 1500 + 500 = 3800 ms. A ROLL starts from 1520 ms for the dice, even without
// events.
TimeMs showMs(const Change& change) {
    // The board's own timings: 3 x 3 frames of 0.08 s of rolling and 0.8 s of the face; 0.6 s a step; a flight or
    // a stack's move as long as a step; 1.5 s after a knock-out; 0.5 s before the next seat.
    constexpr TimeMs kRoll = 720 + 800, kStep = 600, kKnockOut = 1'500, kNextSeat = 500;
    if (change.kind != ChangeKind::ROLL && change.kind != ChangeKind::PICK) return 0;
    TimeMs ms = change.kind == ChangeKind::ROLL ? kRoll : 0;
    for (const LudoModel::Event& e : change.events) {
        if (e.kind == EventKind::STEP || e.kind == EventKind::COLOUR_JUMP || e.kind == EventKind::SHORTCUT ||
            e.kind == EventKind::TAKE_OFF) {
            ms += kStep;
        }
        if (e.kind == EventKind::KNOCKED_OUT) ms += kKnockOut;
        if (e.kind == EventKind::NEXT_SEAT) ms += kNextSeat;
    }
    return ms;
}

namespace {

// PERSON and FRIEND become the same player type: who created the room and who joined it matters to
// the room, not to the model.
int playerTypeOf(SeatKind kind) {
    switch (kind) {
        case SeatKind::PERSON:
        case SeatKind::FRIEND: return LudoRules::PLAYER_PERSON;
        case SeatKind::COMPUTER: return LudoRules::PLAYER_COMPUTER;
        case SeatKind::EMPTY: break;
    }
    return LudoRules::PLAYER_EMPTY;
}

Change changeOf(ChangeKind kind, int seat = -1) {
    Change change;
    change.kind = kind;
    change.seat = seat;
    return change;
}

// Judges by the seat's kind alone, so a seat the computer stands in for still counts as human.
bool isHuman(SeatKind kind) { return kind == SeatKind::PERSON || kind == SeatKind::FRIEND; }

/// Six characters, each uniform over the alphabet: bytes of 248 and above (8 x 31) are drawn again.
bool drawRoomCode(Entropy entropy, std::string& code) {
    const std::size_t n = ROOM_CODE_ALPHABET.size();
    // With 31 characters this is 256 - 8 = 248. Taking the remainder of all 256 bytes instead
    // would give the first eight characters nine bytes each and the others eight.
    const std::size_t limit = 256 - 256 % n;
    code.clear();
    while (code.size() < ROOM_CODE_LENGTH) {
        std::uint8_t byte = 0;
        // A failure may leave part of a code behind; create then drops the whole room.
        if (!entropy(&byte, 1)) return false;
        if (byte < limit) code += ROOM_CODE_ALPHABET[byte % n];
    }
    return true;
}

/// The hash a token is kept as: of its 16 bytes. Nothing for a text that is no token.
std::optional<Bytes32> tokenHashOf(std::string_view token) {
    std::uint8_t bytes[16];
    if (!fromHex(token, bytes, sizeof bytes)) return std::nullopt;
    return sha256(bytes, sizeof bytes);
}

}  // namespace

std::optional<Room> Room::create(const Setup& setup, TimeMs now, Answer& answer, Entropy entropy) {
    answer = Answer{};
    if (const char* problem = setupProblem(setup)) {
        answer.error = ErrorCode::BAD_SETUP;
        answer.message = problem;
        return std::nullopt;
    }
    // The three draws below (code, seed, token) come from the same source in this order, so a
    // source that repeats its bytes gives the same room only while the order stays. If one fails,
    // no room is returned.
    Room room(entropy);
    room.setup_ = setup;
    std::array<int, LudoRules::SEATS> types{};
    for (int s = 0; s < 4; ++s) {
        room.seats_[s].kind = setup.seats[s];
        types[s] = playerTypeOf(setup.seats[s]);
        if (setup.seats[s] == SeatKind::PERSON) room.creator_ = s;
    }
    room.game_ = LudoModel::newGame(types, setup.flyNumbers, setup.exactFinish);
    if (!drawRoomCode(entropy, room.code_) || !entropy(room.seed_.data(), room.seed_.size()) ||
        !room.issueToken(room.creator_, answer.token)) {
        answer.error = ErrorCode::INTERNAL;
        answer.message = "no entropy";
        return std::nullopt;
    }
    room.seats_[room.creator_].connected = true;
    // Creation counts as revision 1 without a Change, so the first recorded change is revision 2.
    room.revision_ = 1;
    room.lastActivity_ = now;
    room.phaseSince_ = now;
    answer.seat = room.creator_;
    answer.revision = room.revision_;
    return room;
}

// Hashes the 16 raw bytes, not their hex text, as tokenHashOf does after decoding. The room keeps
// the hash alone, so the text in `token` cannot be had from it again. On failure the seat stays as
// it was.
bool Room::issueToken(int seat, std::string& token) {
    std::uint8_t bytes[16];
    if (!entropy_(bytes, sizeof bytes)) return false;
    token = toHex(bytes, sizeof bytes);
    seats_[seat].tokenHash = sha256(bytes, sizeof bytes);
    return true;
}

int Room::seatOfToken(std::string_view token) const {
    const std::optional<Bytes32> hash = tokenHashOf(token);
    if (!hash) return -1;
    // Every seat is compared, in constant time: how long a wrong token takes says nothing of a right one.
    int found = -1;
    for (int s = 0; s < 4; ++s) {
        const std::optional<Bytes32>& held = seats_[s].tokenHash;
        if (held && CRYPTO_memcmp(held->data(), hash->data(), hash->size()) == 0) found = s;
    }
    return found;
}

// Changes nothing in the room; the revision goes along so that a device that is behind can see how
// far.
Answer Room::refuse(ErrorCode code, std::string message) const {
    Answer answer;
    answer.error = code;
    answer.message = std::move(message);
    answer.revision = revision_;
    return answer;
}

// Gives the change the next revision and appends it to `out` and to the tail. The texts are
// brought level with the tail first: after a read from a record they may be empty, and pop_front
// on an empty deque is undefined. From then on both deques lose and gain an entry together. The
// returned reference points into `out` and lasts only until something else is appended there.
Change& Room::record(Change change, std::vector<Change>& out) {
    change.revision = ++revision_;
    out.push_back(std::move(change));
    // Every change passes here, so the tail is exactly what the devices were sent.
    tailTexts();
    if (tail_.size() == TAIL_CHANGES) {
        tail_.pop_front();
        tailText_.pop_front();
    }
    tail_.push_back(out.back());
    tailText_.push_back(changeToJson(out.back()).dump());
    return out.back();
}

// Seats without a nonce are skipped, so a position in the result is not a seat number.
std::vector<Bytes32> Room::nonces() const {
    std::vector<Bytes32> given;
    for (const Seat& seat : seats_) {
        if (seat.nonce) given.push_back(*seat.nonce);
    }
    return given;
}

// Rebuilds the generator from the seed and nonces, then throws away the rolls already drawn: with
// rollsDrawn_ at 5, the next roll is the sixth. This needs the nonces to be final, which holds
// once the phase has left NONCES, since nonce() refuses from then on.
void Room::reseedStream() {
    stream_ = FairDice::generatorOf(FairDice::streamSeed(seed_, nonces()));
    for (std::int64_t i = 0; i < rollsDrawn_; ++i) FairDice::nextRoll(stream_);
}

// ---- A device's intents ----

Answer Room::apply(std::string_view token, const ClientMessage& intent, TimeMs now) {
    // Tested before anything else, so that an intent that comes too late cannot renew
    // lastActivity_ and bring the room back.
    if (expired(now)) return refuse(ErrorCode::NO_ROOM, "the room has expired");
    // These types are settled before the token is looked up: a joining device has none yet, and a
    // resuming one sends its token inside the intent.
    switch (intent.type) {
        case MessageType::HELLO:
        case MessageType::CREATE: return refuse(ErrorCode::WRONG_PHASE, "already in a room");
        case MessageType::JOIN: return join(now);
        case MessageType::RESUME: return resume(intent.token, now);
        default: break;
    }
    const int seat = seatOfToken(token);
    if (seat < 0) return refuse(ErrorCode::BAD_TOKEN, "no seat holds this token");
    Answer answer;
    // The default branch takes whatever type has no case of its own, so a new message type needs
    // its case here or it is answered as a reveal.
    switch (intent.type) {
        case MessageType::START: answer = start(seat, now); break;
        case MessageType::NONCE: answer = nonce(seat, intent.nonce, now); break;
        case MessageType::ROLL:
        case MessageType::PICK: answer = move(seat, intent, now); break;
        case MessageType::LEAVE: answer = leave(seat, now); break;
        default:
            // A reveal while the game goes on would tell every roll still to come.
            if (phase_ != RoomPhase::OVER) return refuse(ErrorCode::WRONG_PHASE, "the seed is revealed after the game");
            answer.seed = seed_;
            break;
    }
    // Filled in for refusals and repeated answers as well: a repeat brings back the old result and
    // changes, but the room's present revision.
    answer.seat = seat;
    answer.revision = revision_;
    return answer;
}

Answer Room::join(TimeMs now) {
    if (phase_ != RoomPhase::LOBBY) return refuse(ErrorCode::WRONG_PHASE, "the game has begun");
    int seat = -1;
    // Counts down so that the lowest free seat is the last one written: with 1 and 3 free, the
    // device gets 1.
    for (int s = 3; s >= 0; --s) {
        if (seats_[s].kind == SeatKind::FRIEND && !seats_[s].tokenHash) seat = s;
    }
    if (seat < 0) return refuse(ErrorCode::ROOM_FULL, "no friend seat is free");
    Answer answer;
    if (!issueToken(seat, answer.token)) return refuse(ErrorCode::INTERNAL, "no entropy");
    seats_[seat].connected = true;
    lastActivity_ = now;
    record(changeOf(ChangeKind::JOINED, seat), answer.changes);
    answer.seat = seat;
    answer.revision = revision_;
    return answer;
}

Answer Room::resume(std::string_view token, TimeMs now) {
    const int seat = seatOfToken(token);
    if (seat < 0) return refuse(ErrorCode::BAD_TOKEN, "no seat holds this token");
    // A person back on their turn gets a whole decision's time from now; a room that waited for anyone at all
    // goes on from now, not from when it stopped.
    if (phase_ == RoomPhase::PLAYING && (game_.current == seat || !anyPersonConnected())) {
        phaseSince_ = std::max(phaseSince_, now);
    }
    Seat& s = seats_[seat];
    s.connected = true;
    s.awaySince.reset();
    s.standIn = false;
    lastActivity_ = now;
    Answer answer;
    record(changeOf(ChangeKind::CONNECTED, seat), answer.changes);
    answer.seat = seat;
    answer.revision = revision_;
    return answer;
}

// A friend seat needs a token, not a live connection: a friend who dropped out in the lobby does
// not hold up the start.
Answer Room::start(int seat, TimeMs now) {
    if (phase_ != RoomPhase::LOBBY) return refuse(ErrorCode::WRONG_PHASE, "the room has started");
    if (seat != creator_) return refuse(ErrorCode::NOT_CREATOR, "only the creator starts the room");
    for (const Seat& s : seats_) {
        if (s.kind == SeatKind::FRIEND && !s.tokenHash) return refuse(ErrorCode::SEATS_OPEN, "a friend seat is free");
    }
    phase_ = RoomPhase::NONCES;
    phaseSince_ = now;
    lastActivity_ = now;
    Answer answer;
    record(changeOf(ChangeKind::STARTED, seat), answer.changes);
    return answer;
}

Answer Room::nonce(int seat, const Bytes32& value, TimeMs now) {
    if (phase_ != RoomPhase::NONCES) return refuse(ErrorCode::WRONG_PHASE, "no nonce is asked for");
    if (seats_[seat].nonce) return refuse(ErrorCode::WRONG_PHASE, "this seat gave its nonce");
    seats_[seat].nonce = value;
    lastActivity_ = now;
    Answer answer;
    Change nonceChange = changeOf(ChangeKind::NONCE, seat);
    nonceChange.nonce = value;
    record(std::move(nonceChange), answer.changes);
    // Computer and empty seats have nothing to give. A person who left without a nonce still
    // counts as missing, and then play begins when tick reaches the DECISION_MS limit. The last
    // nonce answers with two changes, NONCE and then PLAYING.
    const bool allIn = std::all_of(seats_.begin(), seats_.end(),
                                   [](const Seat& s) { return !isHuman(s.kind) || s.nonce.has_value(); });
    if (allIn) beginPlay(now, answer.changes);
    return answer;
}

// Reached from nonce() when the last one arrives, or from tick when time is up, with whatever
// nonces were given. rollsDrawn_ is still 0 here, so the stream starts at its first roll.
void Room::beginPlay(TimeMs now, std::vector<Change>& out) {
    phase_ = RoomPhase::PLAYING;
    reseedStream();
    phaseSince_ = now;
    record(changeOf(ChangeKind::PLAYING), out);
}

Answer Room::leave(int seat, TimeMs now) {
    Seat& s = seats_[seat];
    s.connected = false;
    s.awaySince.reset();
    // Dropping the hash frees the seat for the next join and ends the old token. The creator's
    // seat keeps its token, as join fills FRIEND seats only.
    if (phase_ == RoomPhase::LOBBY && s.kind == SeatKind::FRIEND) s.tokenHash.reset();
    // Gone on purpose: no grace. The token still resumes the seat (and asks for the seed after the game).
    if (phase_ == RoomPhase::NONCES || phase_ == RoomPhase::PLAYING) standInFrom(seat, now);
    lastActivity_ = now;
    Answer answer;
    record(changeOf(ChangeKind::LEFT, seat), answer.changes);
    answer.left = true;
    return answer;
}

Answer Room::disconnect(std::string_view token, TimeMs now) {
    const int seat = seatOfToken(token);
    if (seat < 0) return refuse(ErrorCode::BAD_TOKEN, "no seat holds this token");
    Answer answer;
    answer.seat = seat;
    Seat& s = seats_[seat];
    // A connection that closes after leave() finds the seat already unconnected: no second change
    // is recorded and no grace starts. lastActivity_ stays as it is, since a lost connection is
    // not an action.
    if (s.connected) {
        s.connected = false;
        if (!s.standIn) s.awaySince = now;
        record(changeOf(ChangeKind::DISCONNECTED, seat), answer.changes);
    }
    answer.revision = revision_;
    return answer;
}

std::vector<Change> Room::releaseSeats(TimeMs now) {
    std::vector<Change> out;
    for (int s = 0; s < 4; ++s) {
        if (!seats_[s].connected) continue;
        seats_[s].connected = false;
        if (!seats_[s].standIn) seats_[s].awaySince = now;
        record(changeOf(ChangeKind::DISCONNECTED, s), out);
    }
    return out;
}

Answer Room::move(int seat, const ClientMessage& intent, TimeMs now) {
    std::deque<RecentAction>& recent = seats_[seat].recent;
    // Looked up before the move is checked, because an accepted move has raised the revision: the
    // same intent sent again would be refused as stale although it was played. Refusals are kept
    // too, so a device that wants a new verdict needs a new action id.
    for (const RecentAction& past : recent) {
        if (past.actionId != intent.actionId) continue;
        Answer again;
        again.error = past.error;
        again.message = past.message;
        again.changes = past.changes;
        again.repeated = true;
        return again;
    }
    Answer answer = playMove(seat, intent, now);
    // A device decides one action at a time and retries only those it sent since its last answer: a handful at
    // most, so 8 cover every retry with room to spare, and keep the record (written on every change) small.
    recent.push_back(RecentAction{intent.actionId, answer.error, answer.message, answer.changes, {}});
    if (recent.size() > RECENT_ACTIONS) recent.pop_front();
    return answer;
}

Answer Room::playMove(int seat, const ClientMessage& intent, TimeMs now) {
    if (phase_ != RoomPhase::PLAYING) return refuse(ErrorCode::WRONG_PHASE, "the game is not under way");
    // Comes before the checks of seat and phase, so a device acting on an old picture is told that
    // it is behind, not that its move is wrong.
    if (intent.revision != revision_) return refuse(ErrorCode::STALE_REVISION, "the room has changed since");
    if (game_.current != seat) return refuse(ErrorCode::NOT_YOUR_SEAT, "another seat is to move");
    const bool roll = intent.type == MessageType::ROLL;
    // Refuses both mismatches: a roll while a pick is due, and a pick while the dice is due.
    if (roll != (game_.phase == LudoModel::Phase::ROLL)) {
        return refuse(ErrorCode::WRONG_PHASE, roll ? "the roll waits for its pick" : "the dice waits for a roll");
    }
    // Bit p stands for plane p: with 0b0101 offered, planes 0 and 2 may be picked and plane 1 is
    // refused.
    if (!roll && ((LudoModel::offeredPlanes(game_) >> intent.plane) & 1u) == 0) {
        return refuse(ErrorCode::ILLEGAL_PICK, "the roll does not offer that plane");
    }
    lastActivity_ = now;
    Answer answer;
    decide(roll ? -1 : intent.plane, false, intent.actionId, now, answer.changes);
    return answer;
}

// The model's phase, not the caller, chooses between roll and pick; `plane` is ignored for a roll.
// Callers must have checked the decision beforehand, as a refusal by the model is met only by an
// assert. `actionId` is empty when tick decides.
Change& Room::decide(int plane, bool byComputer, const std::string& actionId, TimeMs now, std::vector<Change>& out) {
    Change change = changeOf(ChangeKind::ROLL, game_.current);
    change.actionId = actionId;
    change.byComputer = byComputer;
    StepResult result;
    if (game_.phase == LudoModel::Phase::ROLL) {
        change.kind = ChangeKind::ROLL;
        change.value = FairDice::nextRoll(stream_);
        // Has to go up with each roll drawn, or reseedStream would put the stream at the wrong
        // place.
        ++rollsDrawn_;
        result = LudoModel::step(game_, Action::roll(change.value));
        // A roll that offers no plane is passed within the same change: one revision carries the
        // events of the roll, then those of the pass, and nobody is asked for a pick that cannot
        // be made.
        if (result.accepted() && LudoModel::offeredPlanes(result.state) == 0) {
            const StepResult pass = LudoModel::step(result.state, Action::pass());
            assert(pass.accepted() && "a roll that offers nothing passes: the model refused the pass");
            result.state = pass.state;
            result.outcome.events.insert(result.outcome.events.end(), pass.outcome.events.begin(),
                                         pass.outcome.events.end());
        }
    } else {
        change.kind = ChangeKind::PICK;
        change.value = plane;
        result = LudoModel::step(game_, Action::pick(plane));
    }
    assert(result.accepted() && "the room only plays what it checked against the model");
    game_ = result.state;
    change.events = std::move(result.outcome.events);
    change.game = LudoModel::toCompact(game_);
    if (game_.phase == LudoModel::Phase::OVER) phase_ = RoomPhase::OVER;
    Change& recorded = record(std::move(change), out);
    // The next decision is timed from the end of the showing. After a computer's roll without
    // events at 10'000 this is 11'520, and its pick falls due at 12'520.
    phaseSince_ = now + showMs(recorded);
    return recorded;
}

// Falls back when the plane chosen is not offered itself: first to an offered plane with the same
// route value, else to the lowest one offered. With planes 1 and 3 offered and 2 chosen, plane 3
// is returned if it matches plane 2, otherwise plane 1. The result is -1 when nothing is offered.
int Room::computerPick() const {
    const unsigned offered = LudoModel::offeredPlanes(game_);
    const int chosen = LudoModel::choosePlane(game_);
    if (chosen >= 0 && ((offered >> chosen) & 1u) != 0) return chosen;
    // A person's seat is offered one plane of a stack; the one offered on the chosen plane's square moves alike.
    const auto& routes = game_.routes[static_cast<std::size_t>(game_.current)];
    int fallback = -1;
    for (int p = 3; p >= 0; --p) {
        if (((offered >> p) & 1u) == 0) continue;
        fallback = p;
        if (chosen >= 0 && routes[static_cast<std::size_t>(p)] == routes[static_cast<std::size_t>(chosen)]) return p;
    }
    return fallback;
}

// ---- What time does ----

void Room::standInFrom(int seat, TimeMs at) {
    seats_[seat].awaySince.reset();
    seats_[seat].standIn = true;
    // The computer takes the seat's decision over from now: the time the person had is not the computer's.
    if (phase_ == RoomPhase::PLAYING && game_.current == seat) phaseSince_ = std::max(phaseSince_, at);
}

bool Room::computerPlays(int seat) const { return seats_[seat].kind == SeatKind::COMPUTER || seats_[seat].standIn; }

bool Room::anyPersonConnected() const {
    return std::any_of(seats_.begin(), seats_.end(), [](const Seat& s) { return s.connected; });
}

// Empty means that no decision is due by time alone; nextDeadline then rests on the graces and the
// idle expiry.
std::optional<TimeMs> Room::decisionDeadline() const {
    if (phase_ != RoomPhase::PLAYING) return std::nullopt;
    const int seat = game_.current;
    // With nobody there to watch, the computer plays on for nobody: the room waits for a device.
    if (computerPlays(seat))
        return anyPersonConnected() ? std::optional(phaseSince_ + COMPUTER_THINK_MS) : std::nullopt;
    if (seats_[seat].connected) return phaseSince_ + DECISION_MS;
    return std::nullopt;  // the seat's grace decides
}

// Takes the earliest of the limits that apply in this phase. Graces count in PLAYING only, though
// awaySince may have been set earlier, so the result can lie in the past; tick then handles it at
// once.
TimeMs Room::nextDeadline() const {
    TimeMs next = lastActivity_ + IDLE_EXPIRY_MS;
    if (phase_ == RoomPhase::NONCES) next = std::min(next, phaseSince_ + DECISION_MS);
    if (phase_ == RoomPhase::PLAYING) {
        for (const Seat& s : seats_) {
            if (s.awaySince) next = std::min(next, *s.awaySince + GRACE_MS);
        }
    }
    if (const std::optional<TimeMs> decision = decisionDeadline()) next = std::min(next, *decision);
    return next;
}

// Works through the deadlines one by one and passes each its own time `at`, not `now`, so a late
// call gives the same changes as calls made on time. None of this touches lastActivity_: a room
// where only time acts still expires.
std::vector<Change> Room::tick(TimeMs now) {
    std::vector<Change> out;
    // Each step moves time on (a decision's deadline lies after the last change's showing), so a game ends long
    // before this bound; it only guards against a loop that a broken record might make.
    for (int guard = 0; guard < 100'000; ++guard) {
        const TimeMs at = nextDeadline();
        // Nothing is played at or after the expiry. In LOBBY and OVER the expiry is the sole
        // deadline, so the loop ends here.
        if (at > now || at >= lastActivity_ + IDLE_EXPIRY_MS) break;
        if (phase_ == RoomPhase::NONCES) {
            beginPlay(at, out);
            continue;
        }
        int graceEnded = -1;
        for (int s = 3; s >= 0; --s) {
            // nextDeadline built `at` from this same sum, so equality finds the seat. If two
            // graces end together, the lower seat goes first and the other follows in the next
            // round. standInFrom clears awaySince, without which the same grace would come up
            // again and again.
            if (phase_ == RoomPhase::PLAYING && seats_[s].awaySince && *seats_[s].awaySince + GRACE_MS == at) {
                graceEnded = s;
            }
        }
        if (graceEnded >= 0) {
            standInFrom(graceEnded, at);
            record(changeOf(ChangeKind::STAND_IN, graceEnded), out);
            continue;
        }
        decide(game_.phase == LudoModel::Phase::PICK ? computerPick() : -1, true, {}, at, out);
    }
    return out;
}

// ---- Views ----

RoomView Room::view() const {
    RoomView v;
    v.code = code_;
    v.phase = phase_;
    v.revision = revision_;
    v.setup = setup_;
    v.creator = creator_;
    v.game = LudoModel::toCompact(game_);
    v.commitment = FairDice::commitment(seed_);
    for (int s = 0; s < 4; ++s) {
        const Seat& seat = seats_[s];
        v.seats[s] = SeatView{seat.kind, seat.tokenHash.has_value(), seat.connected, seat.standIn, seat.nonce};
    }
    return v;
}

const std::deque<std::string>& Room::tailTexts() const {
    // Read back from a record, the tail has no texts yet; otherwise each change got its own as it was recorded.
    if (tailText_.size() != tail_.size()) {
        tailText_.clear();
        for (const Change& change : tail_) tailText_.push_back(changeToJson(change).dump());
    }
    return tailText_;
}

std::optional<std::vector<Change>> Room::changesSince(std::int64_t revision) const {
    std::vector<Change> out;
    if (revision >= revision_) return out;
    // The oldest change kept must directly follow `revision`. With 10 to 73 in the tail, a device
    // at 9 gets all 64, while one at 8 lacks change 9 and gets nothing.
    if (tail_.empty() || tail_.front().revision > revision + 1) return std::nullopt;
    for (const Change& change : tail_) {
        if (change.revision > revision) out.push_back(change);
    }
    return out;
}

// Leaves out entropy_, which is a source and not state, and tailText_, which follows from tail_
// and may not be made yet. A new field that belongs to the room's state has to be added here by
// hand.
bool Room::operator==(const Room& o) const {
    return code_ == o.code_ && setup_ == o.setup_ && creator_ == o.creator_ && phase_ == o.phase_ &&
           revision_ == o.revision_ && lastActivity_ == o.lastActivity_ && phaseSince_ == o.phaseSince_ &&
           seats_ == o.seats_ && seed_ == o.seed_ && rollsDrawn_ == o.rollsDrawn_ &&
           stream_.state() == o.stream_.state() && game_ == o.game_ && tail_ == o.tail_;
}

}  // namespace LudoServer

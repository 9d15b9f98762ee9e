// Rooms as their devices meet them: a whole game of four seats through lobby, nonces, play and the reveal; the
// retried action and the stale one; every refusal of an intent; what time does to a room nobody is in.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game/model/GameStep.h"
#include "server/room_support.h"

namespace room_test {
namespace {

using LudoModel::Action;
using LudoModel::EventKind;
using LudoModel::GameState;

// These index both the seats of fourSeats() and RoomDriver::tokens. Tests with fewer seats bring
// their own setup, where seat 1 may be a computer; seat 0 is the PERSON in all of them.
constexpr int kCreator = 0, kFriendA = 1, kComputer = 2, kFriendB = 3;

// Two seats wait for a join and three owe a nonce, since seat 2 has no device. The joins in
// startGame() and the three nonces checked after the whole game rest on this.
Setup fourSeats() { return setupOf(SeatKind::PERSON, SeatKind::FRIEND, SeatKind::COMPUTER, SeatKind::FRIEND); }

/// Lobby and nonces done: the game waits for its first roll.
void startGame(RoomDriver& d) {
    // Joins fill the friend seats from the lowest up, stepping over the computer: first 1, then 3.
    // An ASSERT that fails here returns from this helper only, not from the test that called it.
    ASSERT_EQ(d.join(), kFriendA);
    ASSERT_EQ(d.join(), kFriendB);
    ASSERT_TRUE(d.apply(kCreator, intent(MessageType::START)).ok());
    // Each fill is 0x10 plus the seat, so the whole-game test can tell by a nonce's first byte
    // whose it is.
    ASSERT_TRUE(d.apply(kCreator, nonceIntent(0x10)).ok());
    ASSERT_TRUE(d.apply(kFriendA, nonceIntent(0x11)).ok());
    ASSERT_EQ(d.room->phase(), RoomPhase::NONCES) << "a nonce is still missing";
    // The answer to the last nonce also carries the change to PLAYING, as its last one; no
    // separate start or tick is needed.
    const Answer last = d.apply(kFriendB, nonceIntent(0x13));
    ASSERT_TRUE(last.ok());
    ASSERT_EQ(last.changes.back().kind, ChangeKind::PLAYING);
    ASSERT_EQ(d.room->phase(), RoomPhase::PLAYING);
}

/// The seat to move decides as a device does: it rolls, then picks the lowest offered plane.
Answer playOnce(RoomDriver& d, const std::string& id) {
    // The revision is read right before the intent is sent, so it is current. The id must be new
    // for the seat on each call, or the room would answer with an earlier result instead of
    // playing.
    const int seat = d.room->game().current;
    if (d.room->game().phase == LudoModel::Phase::ROLL) return d.apply(seat, rollIntent(d.room->revision(), id));
    // The offered planes are a bit mask, and counting trailing zeros gives the lowest one: 0b0110
    // picks plane 1. The count is undefined for a mask of 0, so this relies on the PICK phase
    // offering at least one plane.
    const unsigned offered = LudoModel::offeredPlanes(d.room->game());
    return d.apply(seat, pickIntent(d.room->revision(), id, __builtin_ctz(offered)));
}

/// What a device does with the changes it hears: it plays each move on its own copy of the game, and must reach
/// the very game the change names.
void followEveryMove(const std::vector<Change>& heard, GameState game, std::vector<int>& rolls) {
    // Starts one below the first change, so that the increment in the loop meets it. The log must
    // not be empty.
    std::int64_t revision = heard.front().revision - 1;
    for (const Change& c : heard) {
        ASSERT_EQ(c.revision, ++revision) << "a change missing or out of order";
        if (c.kind != ChangeKind::ROLL && c.kind != ChangeKind::PICK) continue;
        ASSERT_EQ(c.seat, game.current) << "revision " << c.revision;
        // The change's value means the number rolled for a ROLL and the plane for a PICK.
        LudoModel::StepResult step =
            LudoModel::step(game, c.kind == ChangeKind::ROLL ? Action::roll(c.value) : Action::pick(c.value));
        ASSERT_TRUE(step.accepted()) << "revision " << c.revision;
        if (c.kind == ChangeKind::ROLL) {
            rolls.push_back(c.value);
            // A roll that leaves nothing to pick is passed on within the same change, with no PICK
            // to follow. The copy must pass too before it is compared, or it would still stand in
            // the PICK phase while the change already names the game after the pass.
            if (step.state.phase == LudoModel::Phase::PICK && LudoModel::offeredPlanes(step.state) == 0) {
                step = LudoModel::step(step.state, Action::pass());
            }
        }
        ASSERT_EQ(LudoModel::toCompact(step.state), c.game) << "revision " << c.revision;
        game = step.state;
    }
}

// The incidents are set off by the count of moves and by whose turn it is, not at fixed revisions.
// RoomDriver reseeds the entropy, so each run meets them at the same points of the same game.
TEST(Room, AWholeGameOfFourSeatsWithATimeOutAStandInAndAResumeEndsVerifiably) {
    RoomDriver d(fourSeats());
    // Both are taken before the first join: the view holds the commitment as it stood before any
    // nonce, and the game is the starting point for replaying the whole log.
    const RoomView created = d.room->view();
    const GameState first = d.room->game();
    startGame(d);

    bool friendTimedOut = false, creatorAway = false, creatorBack = false, standInPlayed = false;
    int moves = 0;
    // The guard ends the loop if the game never does; the phase check after it then fails instead
    // of the test hanging.
    for (int guard = 0; d.room->phase() != RoomPhase::OVER && guard < 20'000; ++guard) {
        const int seat = d.room->game().current;
        // Once, friend A lets a decision's time run out: the computer decides for it, the seat stays its own.
        if (!friendTimedOut && seat == kFriendA && moves > 10) {
            // The index of the first change the timeout will add. The size check after advance()
            // must come before that index is used.
            const std::size_t before = d.heard.size();
            d.advance();
            ASSERT_GT(d.heard.size(), before);
            const Change& played = d.heard[before];
            // No device asked for this move, so it carries no action id.
            EXPECT_TRUE(played.byComputer && played.seat == kFriendA && played.actionId.empty());
            EXPECT_FALSE(d.seat(kFriendA).standIn);
            friendTimedOut = true;
            // The turn may have passed on, so the seat read at the top of the loop no longer holds
            // and must be read again.
            continue;
        }
        // The creator's device drops, past its grace the computer stands in, later the device resumes.
        if (!creatorAway && moves > 30) {
            const Answer gone = d.room->disconnect(d.tokens[kCreator], d.now);
            ASSERT_EQ(gone.changes.size(), 1u);
            // disconnect() is called on the room itself, past the driver, so its changes are
            // logged by hand. Without this followEveryMove() would find a gap in the revisions.
            d.heard.insert(d.heard.end(), gone.changes.begin(), gone.changes.end());
            EXPECT_TRUE(d.room->disconnect(d.tokens[kCreator], d.now).changes.empty()) << "gone is gone once";
            creatorAway = true;
        }
        if (creatorAway && !creatorBack && d.seat(kCreator).standIn && seat == kCreator && standInPlayed) {
            const Answer back = d.apply(kCreator, [&] {
                ClientMessage m = intent(MessageType::RESUME);
                m.token = d.tokens[kCreator];
                return m;
            }());
            ASSERT_TRUE(back.ok()) << back.message;
            EXPECT_EQ(back.seat, kCreator);
            EXPECT_FALSE(d.seat(kCreator).standIn);
            EXPECT_TRUE(d.seat(kCreator).connected);
            creatorBack = true;
        }
        // Read after the drop and the resume above, so a creator that went or came back in this
        // very pass is already treated as such.
        const bool deviceDecides = seat != kComputer && d.seat(seat).connected;
        if (deviceDecides) {
            const Answer answer = playOnce(d, "m" + std::to_string(moves));
            ASSERT_TRUE(answer.ok()) << errorName(answer.error) << " " << answer.message;
        } else {
            if (seat == kCreator && d.seat(kCreator).standIn) standInPlayed = true;
            d.advance();
        }
        ++moves;
    }
    ASSERT_EQ(d.room->phase(), RoomPhase::OVER);
    // A short game could end before some incident came up, and the checks below would then prove
    // less than they seem to; this makes that a failure.
    EXPECT_TRUE(friendTimedOut && creatorAway && creatorBack && standInPlayed);

    // What every device heard: the stand-in marked openly, the computer's moves for seat 0 while it stood in.
    const auto standIn =
        std::find_if(d.heard.begin(), d.heard.end(), [](const Change& c) { return c.kind == ChangeKind::STAND_IN; });
    // Fatal, because the iterator is dereferenced next.
    ASSERT_NE(standIn, d.heard.end());
    EXPECT_EQ(standIn->seat, kCreator);
    const auto disconnected = std::find_if(d.heard.begin(), d.heard.end(),
                                           [](const Change& c) { return c.kind == ChangeKind::DISCONNECTED; });
    ASSERT_NE(disconnected, d.heard.end());
    EXPECT_TRUE(std::any_of(standIn, d.heard.end(),
                            [](const Change& c) { return c.seat == kCreator && c.byComputer && !c.events.empty(); }));
    EXPECT_TRUE(std::any_of(d.heard.begin(), d.heard.end(),
                            [](const Change& c) { return c.seat == kComputer && c.kind == ChangeKind::PICK; }));
    // The winning move is itself the last change: the game's end adds no change after it.
    EXPECT_TRUE(d.heard.back().events.back().kind == EventKind::WINNER);

    std::vector<int> rolls;
    followEveryMove(d.heard, first, rolls);
    // Equal counts mean that no roll was drawn without the devices hearing of it.
    ASSERT_EQ(static_cast<std::int64_t>(rolls.size()), d.room->rollsDrawn());

    // After the game any seated device asks for the seed, also one that left; every roll checks out against the
    // commitment shown before the first nonce.
    ASSERT_TRUE(d.apply(kFriendB, intent(MessageType::LEAVE)).left);
    // The token still works after LEAVE, so a seat that left can ask for the seed.
    const Answer revealed = d.apply(kFriendB, intent(MessageType::REVEAL));
    ASSERT_TRUE(revealed.seed.has_value()) << revealed.message;
    const std::vector<Bytes32> nonces = d.room->nonces();
    // The nonces come in seat order with the computer's seat left out, so index 2 is seat 3.
    ASSERT_EQ(nonces.size(), 3u);
    EXPECT_EQ(nonces[0][0], 0x10);
    EXPECT_EQ(nonces[2][0], 0x13);
    EXPECT_TRUE(FairDice::verify(created.commitment, *revealed.seed, nonces, rolls));
    std::vector<int> altered = rolls;
    // Taking the remainder by 6 and adding 1 gives another valid face every time: 3 becomes 4, 6
    // becomes 1. The check must therefore fail for the altered roll, not for a number no dice
    // shows.
    altered[altered.size() / 2] = altered[altered.size() / 2] % 6 + 1;
    EXPECT_FALSE(FairDice::verify(created.commitment, *revealed.seed, nonces, altered));
    Bytes32 otherSeed = *revealed.seed;
    // One flipped bit is enough for the seed to miss the commitment.
    otherSeed[0] ^= 0x80;
    EXPECT_FALSE(FairDice::verify(created.commitment, otherSeed, nonces, rolls));
}

TEST(Room, ARepeatedActionIdAnswersItsFirstResultWithoutASecondChange) {
    RoomDriver d(setupOf(SeatKind::PERSON, SeatKind::COMPUTER, SeatKind::EMPTY, SeatKind::EMPTY));
    ASSERT_TRUE(d.apply(kCreator, intent(MessageType::START)).ok());
    ASSERT_TRUE(d.apply(kCreator, nonceIntent(1)).ok());
    // Kept from before the roll, so that every later use of it is stale.
    const std::int64_t seen = d.room->revision();
    const Answer first = d.apply(kCreator, rollIntent(seen, "roll-1"));
    ASSERT_TRUE(first.ok());
    const std::size_t heard = d.heard.size();
    const std::int64_t after = d.room->revision();
    const std::int64_t drawn = d.room->rollsDrawn();

    // The same revision would now be refused by itself. That it is answered shows that the id is
    // looked up before the revision is judged.
    const Answer again = d.apply(kCreator, rollIntent(seen, "roll-1"));
    EXPECT_TRUE(again.repeated);
    EXPECT_TRUE(again.ok()) << "the first result, though its revision is stale now";
    EXPECT_EQ(again.changes, first.changes);
    EXPECT_EQ(d.room->revision(), after);
    EXPECT_EQ(d.room->rollsDrawn(), drawn) << "no second roll was drawn";
    // The driver leaves repeated answers out of the log, as their changes are in it already;
    // adding them would show each revision twice.
    EXPECT_EQ(d.heard.size(), heard);

    // A refusal is a first result too: its retry is refused alike, even where it would now be accepted.
    const Answer wrongPlane = d.apply(kCreator, pickIntent(0, "pick-1", 0));
    ASSERT_EQ(wrongPlane.error, ErrorCode::STALE_REVISION);
    // Only the revision differs from the first try and it is current now, so the STALE_REVISION
    // can come only from the remembered answer.
    EXPECT_EQ(d.apply(kCreator, pickIntent(d.room->revision(), "pick-1", 0)).error, ErrorCode::STALE_REVISION);

    // The memory is bounded: after RECENT_ACTIONS newer ids the first is forgotten, and its retry is judged anew.
    for (std::size_t i = 0; i < RECENT_ACTIONS; ++i) d.apply(kCreator, rollIntent(0, "filler-" + std::to_string(i)));
    // Refusals take a place in the memory as well, so the fillers push out "roll-1" and "pick-1"
    // without playing on. The old id is then judged like a new one, and its revision is behind.
    const Answer forgotten = d.apply(kCreator, rollIntent(seen, "roll-1"));
    EXPECT_FALSE(forgotten.repeated);
    EXPECT_EQ(forgotten.error, ErrorCode::STALE_REVISION);
}

TEST(Room, AStaleRevisionIsRefusedAndTellsWhereTheRoomStands) {
    RoomDriver d(setupOf(SeatKind::PERSON, SeatKind::FRIEND, SeatKind::EMPTY, SeatKind::EMPTY));
    ASSERT_EQ(d.join(), kFriendA);
    ASSERT_TRUE(d.apply(kCreator, intent(MessageType::START)).ok());
    ASSERT_TRUE(d.apply(kCreator, nonceIntent(1)).ok());
    const std::int64_t seen = d.room->revision();
    // The friend's nonce moves the room on after the creator saw it: the creator's roll was decided on the past.
    ASSERT_TRUE(d.apply(kFriendA, nonceIntent(2)).ok());
    // A copy, not a reference, so the comparison below is with the game as it was before the
    // refused roll.
    const GameState before = d.room->game();
    const Answer stale = d.apply(kCreator, rollIntent(seen, "r"));
    EXPECT_EQ(stale.error, ErrorCode::STALE_REVISION);
    EXPECT_EQ(stale.revision, d.room->revision());
    EXPECT_TRUE(stale.changes.empty());
    EXPECT_EQ(d.room->game(), before);
    EXPECT_EQ(d.room->rollsDrawn(), 0);
    // The revision in the refusal is enough to try again without asking for the room. The retry
    // needs a new id, because "r" is remembered with its refusal.
    EXPECT_TRUE(d.apply(kCreator, rollIntent(stale.revision, "r2")).ok());
}

struct RefusalCase {
    const char* what;
    /// Brings the room to the moment and makes the refused intent.
    std::function<Answer(RoomDriver&)> act;
    ErrorCode code;
};

// Goes past RoomDriver::apply() with an empty caller token, so the token in the message alone
// names the seat. The changes are not added to the driver's log.
Answer resumeWith(RoomDriver& d, const std::string& token) {
    ClientMessage m = intent(MessageType::RESUME);
    m.token = token;
    return d.room->apply("", m, d.now);
}

/// Past the lobby and the nonces, both friends in, the creator to roll.
void playing(RoomDriver& d) {
    startGame(d);
    // The refusals of a roll out of turn and of a pick before the roll depend on the creator being
    // first to move.
    ASSERT_EQ(d.room->game().current, kCreator);
}

/// Playing, the creator's roll made, its pick awaited with some plane not offered.
void awaitingPick(RoomDriver& d) {
    playing(d);
    const auto waiting = [&] {
        const GameState& g = d.room->game();
        // A mask other than 0xF leaves at least one of the four planes out, which the case of a
        // plane not offered needs in order to have one to name.
        return g.current == kCreator && g.phase == LudoModel::Phase::PICK && LudoModel::offeredPlanes(g) != 0xFu;
    };
    for (int i = 0; i < 200 && !waiting(); ++i) {
        // The computer has no token to act with, so its turn passes by moving time; the others
        // decide through their devices and time stands still for them.
        if (d.room->game().current == kComputer)
            d.advance();
        else
            playOnce(d, "w" + std::to_string(i));
    }
}

TEST(Room, EveryRefusedIntentHasItsCodeAndChangesNothing) {
    // Each case gets its room in the lobby with both friend seats open, and does every step up to
    // the refused intent itself. Only the answer to that last intent is returned and checked.
    const RefusalCase cases[] = {
        {"a token no seat holds",
         [](RoomDriver& d) { return d.room->apply(std::string(32, 'f'), intent(MessageType::START), d.now); },
         ErrorCode::BAD_TOKEN},
        {"a resume with another token", [](RoomDriver& d) { return resumeWith(d, std::string(32, '0')); },
         ErrorCode::BAD_TOKEN},
        {"start before the friends are in", [](RoomDriver& d) { return d.apply(kCreator, intent(MessageType::START)); },
         ErrorCode::SEATS_OPEN},
        {"start by a friend",
         [](RoomDriver& d) {
             // Both friends join first, so the start is refused for who asks and not for open
             // seats.
             d.join();
             d.join();
             return d.apply(kFriendA, intent(MessageType::START));
         },
         ErrorCode::NOT_CREATOR},
        {"a third friend",
         [](RoomDriver& d) {
             d.join();
             d.join();
             // Sent to the room directly, because the driver's join() expects to succeed.
             return d.room->apply("", intent(MessageType::JOIN), d.now);
         },
         ErrorCode::ROOM_FULL},
        {"a join after the start",
         [](RoomDriver& d) {
             playing(d);
             return d.room->apply("", intent(MessageType::JOIN), d.now);
         },
         ErrorCode::WRONG_PHASE},
        {"a nonce in the lobby", [](RoomDriver& d) { return d.apply(kCreator, nonceIntent(1)); },
         ErrorCode::WRONG_PHASE},
        {"a second nonce",
         [](RoomDriver& d) {
             d.join();
             d.join();
             d.apply(kCreator, intent(MessageType::START));
             // The friends' nonces are still missing, so the room stays in the NONCES phase and
             // the second one is refused for being the seat's second, not because play has begun.
             d.apply(kCreator, nonceIntent(1));
             return d.apply(kCreator, nonceIntent(2));
         },
         ErrorCode::WRONG_PHASE},
        {"a roll before the nonces are in",
         [](RoomDriver& d) {
             d.join();
             d.join();
             d.apply(kCreator, intent(MessageType::START));
             return d.apply(kCreator, rollIntent(d.room->revision(), "r"));
         },
         ErrorCode::WRONG_PHASE},
        {"a roll of a seat not to move",
         [](RoomDriver& d) {
             playing(d);
             // The revision is current, so staleness cannot be the reason for the refusal; the
             // same holds for the other rolls and picks in this table.
             return d.apply(kFriendA, rollIntent(d.room->revision(), "r"));
         },
         ErrorCode::NOT_YOUR_SEAT},
        {"a pick while the dice waits",
         [](RoomDriver& d) {
             playing(d);
             return d.apply(kCreator, pickIntent(d.room->revision(), "p", 0));
         },
         ErrorCode::WRONG_PHASE},
        {"a roll while the pick waits",
         [](RoomDriver& d) {
             awaitingPick(d);
             return d.apply(kCreator, rollIntent(d.room->revision(), "r"));
         },
         ErrorCode::WRONG_PHASE},
        {"a pick of a plane not offered",
         [](RoomDriver& d) {
             awaitingPick(d);
             const unsigned offered = LudoModel::offeredPlanes(d.room->game());
             // Inverts the mask within four bits and takes the lowest: offered 0b0011 leaves
             // 0b1100, so plane 2. awaitingPick() looks for a mask where this is not 0.
             const int notOffered = __builtin_ctz(~offered & 0xFu);
             return d.apply(kCreator, pickIntent(d.room->revision(), "p", notOffered));
         },
         ErrorCode::ILLEGAL_PICK},
        {"a reveal while the game goes on",
         [](RoomDriver& d) {
             playing(d);
             d.apply(kFriendA, intent(MessageType::LEAVE));
             return d.apply(kFriendA, intent(MessageType::REVEAL));
         },
         ErrorCode::WRONG_PHASE},
        {"a second create", [](RoomDriver& d) { return d.apply(kCreator, intent(MessageType::CREATE)); },
         ErrorCode::WRONG_PHASE},
    };
    for (const RefusalCase& c : cases) {
        // A new room for each case, so no case sees what another one did; the checks are not
        // fatal, so one wrong code does not hide the rest.
        RoomDriver d(fourSeats());
        const Answer answer = c.act(d);
        EXPECT_EQ(answer.error, c.code) << c.what << ": " << errorName(answer.error) << " " << answer.message;
        EXPECT_TRUE(answer.changes.empty()) << c.what;
        EXPECT_EQ(answer.revision, d.room->revision()) << c.what;
        // A refused join or resume must not hand out a token.
        EXPECT_TRUE(answer.token.empty()) << c.what;
    }
}

TEST(Room, ARoomEveryoneLeftWaitsForThemUntilItExpires) {
    RoomDriver d(setupOf(SeatKind::PERSON, SeatKind::COMPUTER, SeatKind::COMPUTER, SeatKind::EMPTY));
    ASSERT_TRUE(d.apply(kCreator, intent(MessageType::START)).ok());
    ASSERT_TRUE(d.apply(kCreator, nonceIntent(1)).ok());
    const TimeMs leftAt = d.now;
    ASSERT_TRUE(d.apply(kCreator, intent(MessageType::LEAVE)).left);
    const std::int64_t revision = d.room->revision();
    // With nobody there, nobody's seat is played, not even the computers'.
    d.now = leftAt + IDLE_EXPIRY_MS - 1;
    d.tick();
    EXPECT_EQ(d.room->revision(), revision);
    // The only thing due is the expiry, counted from the leave; the computers' seats have no
    // deadline of their own while everyone is away.
    EXPECT_EQ(d.room->nextDeadline(), leftAt + IDLE_EXPIRY_MS);
    EXPECT_FALSE(d.room->expired(d.now));
    ASSERT_TRUE(resumeWith(d, d.tokens[kCreator]).ok()) << "resumable until the last millisecond";

    // Back, and gone again without a word: a day later the room is gone.
    const TimeMs backAt = d.now;
    d.room->disconnect(d.tokens[kCreator], d.now);
    d.now = backAt + IDLE_EXPIRY_MS;
    // The limit is inclusive: one millisecond short of it the room could still be resumed, at
    // exactly IDLE_EXPIRY_MS it has expired.
    EXPECT_TRUE(d.room->expired(d.now));
    // The token is the right one, yet an expired room answers as if it did not exist.
    EXPECT_EQ(resumeWith(d, d.tokens[kCreator]).error, ErrorCode::NO_ROOM);
}

TEST(Room, ADisconnectedPersonHasAMinuteOfGraceAndTheStandInTakesTheTurnFromThen) {
    RoomDriver d(setupOf(SeatKind::PERSON, SeatKind::FRIEND, SeatKind::EMPTY, SeatKind::EMPTY));
    ASSERT_EQ(d.join(), kFriendA);
    ASSERT_TRUE(d.apply(kCreator, intent(MessageType::START)).ok());
    ASSERT_TRUE(d.apply(kCreator, nonceIntent(1)).ok());
    ASSERT_TRUE(d.apply(kFriendA, nonceIntent(2)).ok());
    ASSERT_EQ(d.room->game().current, kCreator);
    // Separates the start of the turn from the disconnect. With the turn begun at 0 s and the
    // device gone at 10 s, the decision time would end at 30 s but the grace at 70 s, so the
    // deadline shows which clock runs.
    d.now += 10'000;
    const TimeMs gone = d.now;
    ASSERT_EQ(d.room->disconnect(d.tokens[kCreator], d.now).changes.size(), 1u);
    EXPECT_EQ(d.room->nextDeadline(), gone + GRACE_MS) << "the grace, not the 30 s of a connected person";
    d.now = gone + GRACE_MS - 1;
    d.tick();
    EXPECT_FALSE(d.seat(kCreator).standIn);
    // The turn's own decision time ran out during the grace, and still nothing was rolled for the
    // seat.
    EXPECT_EQ(d.room->rollsDrawn(), 0);
    d.now = gone + GRACE_MS;
    d.tick();
    ASSERT_TRUE(d.seat(kCreator).standIn);
    EXPECT_EQ(d.heard.back().kind, ChangeKind::STAND_IN);
    EXPECT_EQ(d.room->rollsDrawn(), 0) << "the seat's old decision time is not spent at once";
    EXPECT_EQ(d.room->nextDeadline(), gone + GRACE_MS + COMPUTER_THINK_MS);

    // The stand-in plays until the friend is to move, who has its whole decision time after the board showed it.
    for (int i = 0; i < 50 && d.room->game().current == kCreator; ++i) d.advance();
    ASSERT_EQ(d.room->game().current, kFriendA);
    const Change& last = d.heard.back();
    EXPECT_TRUE(last.byComputer && last.seat == kCreator);
    // advance() left the clock at the time of the last change, so the friend's time is counted
    // from there, plus what the board needs to show that change.
    EXPECT_EQ(d.room->nextDeadline(), d.now + showMs(last) + DECISION_MS);
}

TEST(Room, TheComputerKeepsTheGamesPaceAndAPersonHasThirtySeconds) {
    RoomDriver d(setupOf(SeatKind::PERSON, SeatKind::COMPUTER, SeatKind::EMPTY, SeatKind::EMPTY));
    ASSERT_TRUE(d.apply(kCreator, intent(MessageType::START)).ok());
    ASSERT_TRUE(d.apply(kCreator, nonceIntent(1)).ok());
    const TimeMs started = d.now;
    EXPECT_EQ(d.room->nextDeadline(), started + DECISION_MS);
    d.now = started + DECISION_MS - 1;
    d.tick();
    EXPECT_EQ(d.room->rollsDrawn(), 0) << "a millisecond early";
    d.now = started + DECISION_MS;
    d.tick();
    ASSERT_EQ(d.heard.back().kind, ChangeKind::ROLL);
    EXPECT_TRUE(d.heard.back().byComputer);
    // The next decision is asked for once the board has shown the change: the computer's after its pause.
    const Change shown = d.heard.back();
    // Seat 1 is the computer here. If the roll passed the turn, its pause applies; if the creator
    // still has a plane to pick or another roll, the full decision time does.
    const TimeMs expected =
        started + DECISION_MS + showMs(shown) + (d.room->game().current == 1 ? COMPUTER_THINK_MS : DECISION_MS);
    EXPECT_EQ(d.room->nextDeadline(), expected);
}

}  // namespace
}  // namespace room_test

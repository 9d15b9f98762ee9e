// The model engine's games, replayed roll by roll on the model itself: the dice draw what the screen's dice would
// draw, every decision is the one its seat's kind makes, and the digests say what was played.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <string>
#include <vector>

#include "game/RandomDice.h"
#include "game/model/ComputerPlayer.h"
#include "game/model/GameStep.h"
#include "sim/game_result.h"
#include "sim/model_runner.h"
#include "sim/move_digest.h"
#include "sim/sim_options.h"

namespace sim {
namespace {

using LudoModel::Action;
using LudoModel::GameState;

// The moves come back as the return value and the game's figures through `result`. The callback
// writes to the local vector by reference, so it is valid only while playModelGame runs.
std::vector<TracedMove> tracedGame(const Options& options, long index, GameResult& result) {
    std::vector<TracedMove> moves;
    result = playModelGame(options, index, [&moves](const TracedMove& move) { moves.push_back(move); });
    return moves;
}

// One line-up to play. `takeOff` lists dice numbers from 1 to 6, as Options takes them; the test
// turns them into flags for the model.
struct MatchUp {
    const char* name;
    std::array<SeatKind, 4> seats;
    std::vector<int> takeOff;
    bool exactFinish;
    bool rotate;
};

// Plays a game through the runner, then walks its trace on a second copy of the state. Each move
// is checked in the order it was made: the board before the roll, the seat, the dice, the
// decision. ASSERT stops at the first difference, because every later board would differ too.
TEST(ModelRunnerTest, EveryRollReplaysOnTheModelAsItsSeatsKindDecides) {
    using enum SeatKind;
    for (const MatchUp& m :
         {MatchUp{"four computers", {Computer, Computer, Computer, Computer}, {1, 3, 5}, false, false},
          MatchUp{"every kind, an empty seat", {Computer, Random, First, Empty}, {2, 6}, true, true},
          MatchUp{"movers only", {Random, First, Random, First}, {1, 2, 3, 4, 5, 6}, false, false}}) {
        Options options;
        options.seats = m.seats;
        options.takeOff = m.takeOff;
        options.exactFinish = m.exactFinish;
        options.rotate = m.rotate;
        options.seed = 5;
        for (long index = 0; index < 8; ++index) {
            SCOPED_TRACE(std::string(m.name) + ", game " + std::to_string(index));
            GameResult result;
            const std::vector<TracedMove> moves = tracedGame(options, index, result);
            // The replay needs the kinds this game really had: with `rotate` on they move round
            // with the index, so options.seats would be wrong from game 1 on.
            const std::array<SeatKind, 4> seats = seatsOfGame(options, index);
            std::array<int, 6> flyNumbers{};
            // Dice numbers become flags at one less than their value: {1, 3, 5} gives 1, 0, 1, 0,
            // 1, 0.
            for (int number : m.takeOff) flyNumbers[number - 1] = 1;
            std::array<int, 4> types{};
            for (int seat = 0; seat < 4; ++seat) types[seat] = playerTypeOf(seats[seat]);
            GameState state = LudoModel::newGame(types, flyNumbers, m.exactFinish);

            // The screen's own dice, seeded as the screen engine seeds it.
            RandomDice::setSeed(gameSeed(options.seed, index, 0));
            MoveRecord record;
            int turns = 0;
            // No seat is -1, so the first move counts as a new turn.
            int lastSeat = -1;
            for (const TracedMove& move : moves) {
                ASSERT_EQ(move.board, LudoModel::toBoardText(state));
                ASSERT_EQ(move.seat, state.current);
                ASSERT_NE(seats[move.seat], Empty);
                // Draws one number per traced move. One draw too many or too few would shift all
                // the rolls after it.
                ASSERT_EQ(move.roll, RandomDice::drawNumber());
                // Rolls in a row by the same seat make one turn: seats 0, 0, 1 are three rolls and
                // two turns.
                turns += move.seat != lastSeat ? 1 : 0;
                lastSeat = move.seat;
                state = LudoModel::step(state, Action::roll(move.roll)).state;
                // A bit mask read after the roll is applied: bit n stands for plane n. With no bit
                // set the trace must hold -1, which is replayed below as a pass.
                const unsigned offered = LudoModel::offeredPlanes(state);
                if (offered == 0) {
                    ASSERT_EQ(move.plane, -1);
                } else if (seats[move.seat] == Computer) {
                    ASSERT_EQ(move.plane, LudoModel::choosePlane(state));
                } else if (seats[move.seat] == First) {
                    // The lowest set bit is the first plane on offer: a mask of 1100 in binary
                    // gives plane 2.
                    ASSERT_EQ(move.plane, std::countr_zero(offered));
                } else {
                    // A random pick is not predicted here, only required to be among the planes on
                    // offer.
                    ASSERT_NE(offered & (1u << move.plane), 0u) << move.board << " roll " << move.roll;
                }
                const LudoModel::StepResult next =
                    LudoModel::step(state, move.plane >= 0 ? Action::pick(move.plane) : Action::pass());
                ASSERT_TRUE(next.accepted()) << LudoModel::rejectionText(next.rejection);
                state = next.state;
                record.add(move.seat, move.roll, move.plane);
            }
            // Reaching OVER on the replayed state shows that the trace runs to the end of the game
            // and does not break off early.
            EXPECT_EQ(state.phase, LudoModel::Phase::OVER);
            EXPECT_EQ(result.winner, state.winner);
            EXPECT_EQ(result.stalled, 0);
            EXPECT_EQ(result.rolls, static_cast<int>(moves.size()));
            EXPECT_EQ(result.recorded, result.rolls);
            EXPECT_EQ(result.turns, turns);
            // `record` was filled from the replayed seats, rolls and planes, so equal digests mean
            // the runner hashed the same moves in the same order.
            EXPECT_EQ(result.digest, record.digest());
        }
    }
}

// The first loop stores six digests and the second plays the same games again: a game must depend
// on its options and index alone, not on the games played before it.
TEST(ModelRunnerTest, RandomMoversFollowTheirOwnStreamAndNothingElse) {
    Options options;
    options.seats = {SeatKind::Random, SeatKind::Random, SeatKind::Random, SeatKind::Random};
    std::vector<Digest> games;
    for (long index = 0; index < 6; ++index) games.push_back(playModelGame(options, index).digest);
    for (long index = 0; index < 6; ++index) {
        EXPECT_EQ(playModelGame(options, index).digest, games[static_cast<std::size_t>(index)]) << index;
        // Compares each game with those before it, 15 pairs in all, so two indexes that shared
        // their dice and choices would show.
        for (long other = 0; other < index; ++other) {
            EXPECT_NE(games[static_cast<std::size_t>(other)], games[static_cast<std::size_t>(index)]) << index;
        }
    }
    // The same dice with the first offered plane in place of a random one: another game.
    options.seats = {SeatKind::First, SeatKind::First, SeatKind::First, SeatKind::First};
    EXPECT_NE(playModelGame(options, 0).digest, games[0]);
}

// The roll that reaches the limit is still played and recorded: a limit of 1 leaves one roll, not
// none. A stalled game reports -1 as its winner.
TEST(ModelRunnerTest, AGameOverItsRollLimitStallsWithoutAWinner) {
    Options options;
    for (long limit : {1L, 40L}) {
        options.maxRolls = limit;
        const GameResult result = playModelGame(options, 3);
        EXPECT_EQ(result.stalled, 1) << limit;
        EXPECT_EQ(result.winner, -1) << limit;
        EXPECT_EQ(result.rolls, limit);
        EXPECT_EQ(result.recorded, limit);
    }
}

// Known hashes fix the byte layout as well as the algorithm: a roll adds its seat, number and
// plane as one byte each, with no separator or length. Changing that layout would change the
// digests of all recorded games.
TEST(ModelRunnerTest, DigestsAreLibcryptosSha256) {
    // FIPS 180-2's vectors: "abc" as one roll's three bytes, and nothing.
    MoveRecord abc;
    abc.add('a', 'b', 'c');
    EXPECT_EQ(hex(abc.digest()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The SHA-256 of no bytes at all, which both a record without moves and a run without games
    // must give.
    const std::string empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    EXPECT_EQ(hex(MoveRecord().digest()), empty);
    EXPECT_EQ(hex(runDigest({})), empty);

    // A pass is its own byte, and the run's digest depends on the games' order.
    MoveRecord moved, passed;
    moved.add(1, 4, 0);
    passed.add(1, 4, -1);
    EXPECT_NE(moved.digest(), passed.digest());
    EXPECT_NE(runDigest({moved.digest(), passed.digest()}), runDigest({passed.digest(), moved.digest()}));
}

}  // namespace
}  // namespace sim

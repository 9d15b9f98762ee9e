// The rules as the step function plays them, on plain states: what a roll offers, what a pick does square by
// square, and who moves next.
#include <array>
#include <string>
#include <vector>

#include "game/model/model_support.h"

namespace model_test {
namespace {

using LudoModel::offeredPlanes;
using LudoModel::step;
using LudoModel::toBoardText;

// ---- What a roll offers ----

struct OfferCase {
    const char* what;
    // Parts are split by #: the seat to move, six take-off flags for the numbers 1 to 6, then for
    // each occupied seat its index, its type (0 a person, 1 the computer) and the routes of its
    // four planes. Route -1 is parked and 57 is home.
    std::string text;
    // Entry 0 belongs to a roll of 1, and bit i stands for plane i. For routes 10, -1, 57, -1 and
    // take-off on 1, 3, 5, a roll of 1 gives 0xB: planes 0, 1 and 3. A roll of 2 gives 0x1, the
    // plane on the square alone.
    unsigned offered[6];  // the mask of plane indices offered on a roll of 1..6
};
// Has to stay in the namespace of OfferCase, where GoogleTest looks it up through the argument
// type.
void PrintTo(const OfferCase& row, std::ostream* os) { printRow(row, os); }

class OfferTest : public ::testing::TestWithParam<OfferCase> {};

// Checks the offer from two sides: the mask computed from the rolled state, and the answer of step
// to a pick of each plane. The two must agree, or a caller that shows the mask would offer planes
// that step refuses.
TEST_P(OfferTest, EachNumberOffersItsPlanesAndOnlyThoseArePicked) {
    const OfferCase& c = GetParam();
    for (int number = 1; number <= 6; ++number) {
        const unsigned expected = c.offered[number - 1];
        const GameState before = fromText(c.text);
        const StepResult roll = step(before, Action::roll(number));
        // A roll is accepted even when it offers nothing; the lack of a move shows in the events,
        // not in a rejection.
        ASSERT_TRUE(roll.accepted()) << c.what;
        EXPECT_EQ(offeredPlanes(roll.state), expected) << c.what << ", roll " << number;
        std::vector<std::string> events = {"ROLLED " + std::to_string(before.current) + " " + std::to_string(number)};
        // NO_MOVE reports that nothing can be picked but does not end the turn. The seat stays the
        // same until a pass is played, which TurnTest covers.
        if (expected == 0) events.push_back("NO_MOVE " + std::to_string(before.current));
        EXPECT_EQ(describe(roll.outcome), events) << c.what << ", roll " << number;
        for (int plane = 0; plane < 4; ++plane) {
            // The four picks start from the same rolled state. This works because step hands back
            // a new state and leaves its input alone, so an accepted pick of plane 0 does not
            // disturb the try with plane 1.
            const StepResult pick = step(roll.state, Action::pick(plane));
            // For 0xB and plane 2 the shift gives 0x2, whose lowest bit is 0, so that pick must be
            // refused; for plane 3 it gives 0x1 and the pick must pass.
            if ((expected >> plane) & 1u) {
                EXPECT_TRUE(pick.accepted()) << c.what << ", roll " << number << ", plane " << plane;
            } else {
                // This reason is also expected when the mask is 0, which shows that the game still
                // waits for a pick after NO_MOVE.
                EXPECT_EQ(pick.rejection, Rejection::PLANE_NOT_OFFERED)
                    << c.what << ", roll " << number << ", plane " << plane;
                EXPECT_EQ(pick.state, roll.state);
            }
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rules, OfferTest,
    ::testing::Values(
        OfferCase{"take-off on 1, 3, 5", "0#1=0=1=0=1=0#0=0=-1=-1=-1=-1#2=1=-1=-1=-1=-1",
                  {0xF, 0, 0xF, 0, 0xF, 0}},
        OfferCase{"take-off on 6 only", "0#0=0=0=0=0=1#0=0=-1=-1=-1=-1#2=1=-1=-1=-1=-1", {0, 0, 0, 0, 0, 0xF}},
        OfferCase{"take-off on every number", "0#1=1=1=1=1=1#0=0=-1=-1=-1=-1#2=1=-1=-1=-1=-1",
                  {0xF, 0xF, 0xF, 0xF, 0xF, 0xF}},
        OfferCase{"any flag above 0 is a take-off number", "0#-1=2=0=0=0=0#0=0=-1=-1=-1=-1#2=1=-1=-1=-1=-1",
                  {0, 0xF, 0, 0, 0, 0}},
        OfferCase{"a plane on a square on every number, parked ones on take-off numbers, a finished one never",
                  "0#1=0=1=0=1=0#0=0=10=-1=57=-1#2=1=-1=-1=-1=-1", {0xB, 0x1, 0xB, 0x1, 0xB, 0x1}},
        OfferCase{"a person: of a stack only the highest index", "0#1=0=1=0=1=0#0=0=10=10=0=57#2=1=-1=-1=-1=-1",
                  {0x6, 0x6, 0x6, 0x6, 0x6, 0x6}},
        OfferCase{"a person: three on one square and a parked one", "0#1=0=1=0=1=0#0=0=20=-1=20=20#2=1=-1=-1=-1=-1",
                  {0xA, 0x8, 0xA, 0x8, 0xA, 0x8}},
        OfferCase{"a computer may pick any plane of a stack", "0#1=0=1=0=1=0#0=1=10=10=0=57#2=0=-1=-1=-1=-1",
                  {0x7, 0x7, 0x7, 0x7, 0x7, 0x7}},
        OfferCase{"a stored plane on the final square is offered, one beyond home never",
                  "2#1=0=1=0=1=0#0=0=-1=-1=-1=-1#2=0=56=60=-7=57", {0x5, 0x1, 0x5, 0x1, 0x5, 0x1}}),
    [](const ::testing::TestParamInfo<OfferCase>& row) { return "Row" + std::to_string(row.index); });
// clang-format on

// ---- What a pick does ----

struct MoveCase {
    const char* what;
    std::string before;
    // The board text has no place for this setting, so it travels beside the text and is handed to
    // rolled().
    bool exactFinish;
    int roll;
    // Index within the seat to move, 0 to 3. Where planes of several seats are numbered together,
    // the key is seat * 4 + plane.
    int plane;
    // A plane is written as seat.plane and a move as from>to, so "STEP 0.0 12>13" is plane 0 of
    // seat 0 going one square. The keys of STACKED form a mask over plane keys: keys=9 has bits 0
    // and 3 set, planes 0 and 3 of seat 0.
    std::vector<std::string> events;  // of the pick, in order
    // Its first number is the seat that moves next. After a six or a win that is still the seat
    // that picked.
    std::string after;                // the board text after it
    // OVER also tells the test to expect a winner; with ROLL the winner has to stay -1.
    Phase phase;
};
void PrintTo(const MoveCase& row, std::ostream* os) { printRow(row, os); }

class MoveTest : public ::testing::TestWithParam<MoveCase> {};

// A walk spends its number square by square, and turning costs nothing. From 21 by 4 against a
// blockade on 23 the plane goes 22, 23, 22, 21, with TURN_BACK between the second and third step.
// A jump, a shortcut or a flight home comes after the steps, then knock-outs or stacking on the
// square of rest, and last the event that ends the turn.
TEST_P(MoveTest, WalksLandsAndEndsTheTurn) {
    const MoveCase& c = GetParam();
    // The events of this roll are not part of the row; c.events starts with the pick.
    const GameState picking = rolled(c.before, c.roll, c.exactFinish);
    const StepResult result = step(picking, Action::pick(c.plane));
    ASSERT_TRUE(result.accepted()) << c.what << ": " << LudoModel::rejectionText(result.rejection);
    // Compares the whole list in order. With exact finish, 54 by 5 must report two steps to 56,
    // the bounce, then three steps down to 53; the end square alone would not show that path.
    EXPECT_EQ(describe(result.outcome), c.events) << c.what;
    // Covers the seat to move, the take-off flags and every plane, including those that should not
    // have moved. Phase, dice, winner and exactFinish are not in the text, hence the checks that
    // follow.
    EXPECT_EQ(toBoardText(result.state), c.after) << c.what;
    EXPECT_EQ(result.state.phase, c.phase) << c.what;
    // The dice value is cleared by a finished game too, as a leftover value would break the state
    // there.
    EXPECT_EQ(result.state.dice, -1) << c.what;
    // The winner is compared with the seat that picked, read from the state before the move.
    EXPECT_EQ(result.state.winner, c.phase == Phase::OVER ? picking.current : -1) << c.what;
    EXPECT_EQ(result.state.exactFinish, c.exactFinish) << c.what;
    // The result is the input of the next step, which would refuse a broken state whatever the
    // action. This also holds for rows with a stored route such as 60.
    EXPECT_EQ(LudoModel::brokenInvariant(result.state), nullptr) << c.what;
}

// Seat 0 a person and seat 2 the computer, take-off on 1, 3, 5, unless a row says otherwise.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rules, MoveTest,
    ::testing::Values(
        MoveCase{"a take-off ends on route 0 whatever the number",
                 "0#1=0=1=0=1=0#0=0=-1=-1=-1=-1#2=1=-1=-1=-1=-1", false, 5, 0,
                 {"TAKE_OFF 0.0 -1>0", "STEP 0.0 -1>0", "NEXT_SEAT 2"},
                 "2#1=0=1=0=1=0#0=0=0=-1=-1=-1#2=1=-1=-1=-1=-1", Phase::ROLL},
        MoveCase{"a take-off on a six rolls again",
                 "0#0=0=0=0=0=1#0=0=-1=-1=-1=-1#2=1=-1=-1=-1=-1", false, 6, 2,
                 {"TAKE_OFF 0.2 -1>0", "STEP 0.2 -1>0", "EXTRA_ROLL 0"},
                 "0#0=0=0=0=0=1#0=0=-1=-1=0=-1#2=1=-1=-1=-1=-1", Phase::ROLL},
        MoveCase{"a take-off onto its own plane stacks",
                 "0#1=0=1=0=1=0#0=0=0=-1=-1=-1#2=1=-1=-1=-1=-1", false, 1, 3,
                 {"TAKE_OFF 0.3 -1>0", "STEP 0.3 -1>0", "STACKED 0.3 0>0 keys=9", "NEXT_SEAT 2"},
                 "2#1=0=1=0=1=0#0=0=0=-1=-1=0#2=1=-1=-1=-1=-1", Phase::ROLL},
        MoveCase{"a stored park below -1 takes off as a park",
                 "0#1=0=1=0=1=0#0=0=-7=-1=-1=-1#2=1=-1=-1=-1=-1", false, 3, 0,
                 {"TAKE_OFF 0.0 -7>0", "STEP 0.0 -1>0", "NEXT_SEAT 2"},
                 "2#1=0=1=0=1=0#0=0=0=-1=-1=-1#2=1=-1=-1=-1=-1", Phase::ROLL},
        MoveCase{"its colour at 14 flies to 18 and takes no shortcut; only the square it rests on is knocked out",
                 "0#1=0=1=0=1=0#0=0=12=-1=-1=-1#2=1=40=44=-1=-1", false, 2, 0,
                 {"STEP 0.0 12>13", "STEP 0.0 13>14", "COLOUR_JUMP 0.0 14>18", "KNOCKED_OUT 2.1 44>-1", "NEXT_SEAT 2"},
                 "2#1=0=1=0=1=0#0=0=18=-1=-1=-1#2=1=40=-1=-1=-1", Phase::ROLL},
        MoveCase{"its colour at 46 flies to 50",
                 "0#1=0=1=0=1=0#0=0=44=-1=-1=-1#2=1=-1=-1=-1=-1", false, 2, 0,
                 {"STEP 0.0 44>45", "STEP 0.0 45>46", "COLOUR_JUMP 0.0 46>50", "NEXT_SEAT 2"},
                 "2#1=0=1=0=1=0#0=0=50=-1=-1=-1#2=1=-1=-1=-1=-1", Phase::ROLL},
        MoveCase{"route 50 is its colour but no jump",
                 "0#1=0=1=0=1=0#0=0=48=-1=-1=-1#2=1=-1=-1=-1=-1", false, 2, 0,
                 {"STEP 0.0 48>49", "STEP 0.0 49>50", "NEXT_SEAT 2"},
                 "2#1=0=1=0=1=0#0=0=50=-1=-1=-1#2=1=-1=-1=-1=-1", Phase::ROLL},
        MoveCase{"the shortcut flies from 18 to 30",
                 "0#1=0=1=0=1=0#0=0=15=-1=-1=-1#2=1=-1=-1=-1=-1", false, 3, 0,
                 {"STEP 0.0 15>16", "STEP 0.0 16>17", "STEP 0.0 17>18", "SHORTCUT 0.0 18>30", "NEXT_SEAT 2"},
                 "2#1=0=1=0=1=0#0=0=30=-1=-1=-1#2=1=-1=-1=-1=-1", Phase::ROLL},
        MoveCase{"seat 1's shortcut ends on its colour and jumps no more",
                 "1#1=0=1=0=1=0#1=1=16=-1=-1=-1#3=0=-1=-1=-1=-1", false, 2, 0,
                 {"STEP 1.0 16>17", "STEP 1.0 17>18", "SHORTCUT 1.0 18>30", "NEXT_SEAT 3"},
                 "3#1=0=1=0=1=0#1=1=30=-1=-1=-1#3=0=-1=-1=-1=-1", Phase::ROLL},
        MoveCase{"seat 3's colour at 14 flies to 18, and 3 passes to 1",
                 "3#1=0=1=0=1=0#1=1=-1=-1=-1=-1#3=0=13=-1=-1=-1", false, 1, 0,
                 {"STEP 3.0 13>14", "COLOUR_JUMP 3.0 14>18", "NEXT_SEAT 1"},
                 "1#1=0=1=0=1=0#1=1=-1=-1=-1=-1#3=0=18=-1=-1=-1", Phase::ROLL},
        MoveCase{"two planes of another seat turn the walk back",
                 "0#1=0=1=0=1=0#0=0=21=-1=-1=-1#2=1=49=49=-1=-1", false, 4, 0,
                 {"STEP 0.0 21>22", "STEP 0.0 22>23", "TURN_BACK 0.0 22>23", "STEP 0.0 23>22", "STEP 0.0 22>21",
                  "NEXT_SEAT 2"},
                 "2#1=0=1=0=1=0#0=0=21=-1=-1=-1#2=1=49=49=-1=-1", Phase::ROLL},
        MoveCase{"one plane of another seat is no blockade",
                 "0#1=0=1=0=1=0#0=0=21=-1=-1=-1#2=1=49=-1=-1=-1", false, 3, 0,
                 {"STEP 0.0 21>22", "STEP 0.0 22>23", "STEP 0.0 23>24", "NEXT_SEAT 2"},
                 "2#1=0=1=0=1=0#0=0=24=-1=-1=-1#2=1=49=-1=-1=-1", Phase::ROLL},
        MoveCase{"walking back onto route 0 turns forward",
                 "0#1=0=1=0=1=0#0=0=1=-1=-1=-1#2=1=28=28=-1=-1", false, 4, 0,
                 {"STEP 0.0 1>2", "TURN_BACK 0.0 1>2", "STEP 0.0 2>1", "STEP 0.0 1>0", "TURN_FORWARD 0.0 1>0",
                  "STEP 0.0 0>1", "NEXT_SEAT 2"},
                 "2#1=0=1=0=1=0#0=0=1=-1=-1=-1#2=1=28=28=-1=-1", Phase::ROLL},
        MoveCase{"turned round twice, the walk comes to rest on the blockade and knocks it out",
                 "0#1=0=1=0=1=0#0=0=0=-1=-1=-1#2=1=27=27=-1=-1", false, 3, 0,
                 {"STEP 0.0 0>1", "TURN_BACK 0.0 0>1", "STEP 0.0 1>0", "TURN_FORWARD 0.0 1>0", "STEP 0.0 0>1",
                  "KNOCKED_OUT 2.0 27>-1", "KNOCKED_OUT 2.1 27>-1", "NEXT_SEAT 2"},
                 "2#1=0=1=0=1=0#0=0=1=-1=-1=-1#2=1=-1=-1=-1=-1", Phase::ROLL},
        MoveCase{"a six knocks out a stack and rolls again",
                 "0#1=0=1=0=1=0#0=0=17=-1=-1=-1#2=1=49=49=10=-1", false, 6, 0,
                 {"STEP 0.0 17>18", "STEP 0.0 18>19", "STEP 0.0 19>20", "STEP 0.0 20>21", "STEP 0.0 21>22",
                  "STEP 0.0 22>23", "KNOCKED_OUT 2.0 49>-1", "KNOCKED_OUT 2.1 49>-1", "EXTRA_ROLL 0"},
                 "0#1=0=1=0=1=0#0=0=23=-1=-1=-1#2=1=-1=-1=10=-1", Phase::ROLL},
        MoveCase{"the computer knocks out a person's plane",
                 "2#1=0=1=0=1=0#0=0=23=-1=-1=-1#2=1=48=-1=-1=-1", false, 1, 0,
                 {"STEP 2.0 48>49", "KNOCKED_OUT 0.0 23>-1", "NEXT_SEAT 0"},
                 "0#1=0=1=0=1=0#0=0=-1=-1=-1=-1#2=1=49=-1=-1=-1", Phase::ROLL},
        MoveCase{"own planes form a stack",
                 "0#1=0=1=0=1=0#0=0=10=12=-1=-1#2=1=-1=-1=-1=-1", false, 2, 0,
                 {"STEP 0.0 10>11", "STEP 0.0 11>12", "STACKED 0.0 12>12 keys=3", "NEXT_SEAT 2"},
                 "2#1=0=1=0=1=0#0=0=12=12=-1=-1#2=1=-1=-1=-1=-1", Phase::ROLL},
        MoveCase{"a colour jump onto its own plane stacks where it lands",
                 "0#1=0=1=0=1=0#0=0=12=-1=18=-1#2=1=-1=-1=-1=-1", false, 2, 0,
                 {"STEP 0.0 12>13", "STEP 0.0 13>14", "COLOUR_JUMP 0.0 14>18", "STACKED 0.0 18>18 keys=5",
                  "NEXT_SEAT 2"},
                 "2#1=0=1=0=1=0#0=0=18=-1=18=-1#2=1=-1=-1=-1=-1", Phase::ROLL},
        MoveCase{"exact finish: 54 by 5 bounces back to 53",
                 "0#1=0=1=0=1=0#0=0=54=-1=-1=-1#2=1=-1=-1=-1=-1", true, 5, 0,
                 {"STEP 0.0 54>55", "STEP 0.0 55>56", "BOUNCE 0.0 55>56", "STEP 0.0 56>55", "STEP 0.0 55>54",
                  "STEP 0.0 54>53", "NEXT_SEAT 2"},
                 "2#1=0=1=0=1=0#0=0=53=-1=-1=-1#2=1=-1=-1=-1=-1", Phase::ROLL},
        MoveCase{"exact finish: the exact count flies home",
                 "0#1=0=1=0=1=0#0=0=54=-1=-1=-1#2=1=-1=-1=-1=-1", true, 2, 0,
                 {"STEP 0.0 54>55", "STEP 0.0 55>56", "FLOWN_HOME 0.0 56>57", "NEXT_SEAT 2"},
                 "2#1=0=1=0=1=0#0=0=57=-1=-1=-1#2=1=-1=-1=-1=-1", Phase::ROLL},
        MoveCase{"without exact finish 54 by 5 flies home and drops the surplus",
                 "0#1=0=1=0=1=0#0=0=54=-1=-1=-1#2=1=-1=-1=-1=-1", false, 5, 0,
                 {"STEP 0.0 54>55", "STEP 0.0 55>56", "FLOWN_HOME 0.0 56>57", "NEXT_SEAT 2"},
                 "2#1=0=1=0=1=0#0=0=57=-1=-1=-1#2=1=-1=-1=-1=-1", Phase::ROLL},
        MoveCase{"a stored plane on the final square flies home at once",
                 "0#1=0=1=0=1=0#0=0=56=-1=-1=-1#2=1=-1=-1=-1=-1", false, 3, 0,
                 {"FLOWN_HOME 0.0 56>57", "NEXT_SEAT 2"},
                 "2#1=0=1=0=1=0#0=0=57=-1=-1=-1#2=1=-1=-1=-1=-1", Phase::ROLL},
        MoveCase{"the last plane home wins, and a six rolls no more",
                 "0#1=0=1=0=1=0#0=0=57=57=57=50#2=1=-1=-1=-1=-1", false, 6, 3,
                 {"STEP 0.3 50>51", "STEP 0.3 51>52", "STEP 0.3 52>53", "STEP 0.3 53>54", "STEP 0.3 54>55",
                  "STEP 0.3 55>56", "FLOWN_HOME 0.3 56>57", "WINNER 0"},
                 "0#1=0=1=0=1=0#0=0=57=57=57=57#2=1=-1=-1=-1=-1", Phase::OVER},
        MoveCase{"a plane marked beyond home does not count: no winner",
                 "2#1=0=1=0=1=0#0=0=-1=-1=-1=-1#2=1=57=57=60=55", false, 1, 3,
                 {"STEP 2.3 55>56", "FLOWN_HOME 2.3 56>57", "NEXT_SEAT 0"},
                 "0#1=0=1=0=1=0#0=0=-1=-1=-1=-1#2=1=57=57=60=57", Phase::ROLL}),
    [](const ::testing::TestParamInfo<MoveCase>& row) { return "Row" + std::to_string(row.index); });
// clang-format on

// A stored text may put planes of two seats on one square; a plane coming to rest there still sends only other
// seats' planes home and stacks with its own.
struct CrowdedCase {
    // Names the row in failure messages, as the generated test name carries just the index.
    const char* what;
    std::string before;
    int roll;
    int plane;
    // The mover and its own plane share the square here, while the plane of the other seat is back
    // on -1.
    std::string after;
};
void PrintTo(const CrowdedCase& row, std::ostream* os) { printRow(row, os); }

class CrowdedSquareTest : public ::testing::TestWithParam<CrowdedCase> {};

// In the first row plane 1 of seat 2 walks from 48 to 49, where plane 0 of its own seat and plane
// 0 of seat 0 (on its route 23) already stand. Seat 0's plane must go to -1 and both planes of
// seat 2 must stay on 49.
TEST_P(CrowdedSquareTest, OnlyOtherSeatsGoHome) {
    const CrowdedCase& c = GetParam();
    const GameState picking = rolled(c.before, c.roll);
    const StepResult result = step(picking, Action::pick(c.plane));
    ASSERT_TRUE(result.accepted()) << c.what;
    EXPECT_EQ(toBoardText(result.state), c.after) << c.what;
    // Makes sure that a knock-out was reported at all; without one the check on the seat below
    // would pass with nothing to look at.
    EXPECT_TRUE(result.outcome.has(EventKind::KNOCKED_OUT)) << c.what;
    for (const LudoModel::Event& e : result.outcome.events) {
        if (e.kind == EventKind::KNOCKED_OUT) {
            // The seat in this event is that of the plane sent home, not of the one that moved, so
            // it must differ from the seat that picked.
            EXPECT_NE(e.seat, picking.current) << c.what << ": its own plane";
        }
        if (e.kind == EventKind::STACKED) {
            // Each seat owns four neighbouring bits of the mask. For seat 2 the shift by 8 gives
            // 0xF00, and its planes 0 and 1 give keys 0x300; nothing is left after removing 0xF00.
            // Any remaining bit would be a plane of another seat.
            EXPECT_EQ(e.keys & ~(0xFu << (4 * picking.current)), 0u) << c.what << ": another seat's plane stacked";
        }
    }
}

// Seat 0's route 23 and seat 2's route 49 are one square.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rules, CrowdedSquareTest,
    ::testing::Values(
        CrowdedCase{"seat 2 moves onto its own plane and seat 0's",
                    "2#1=0=1=0=1=0#0=0=23=-1=-1=-1#2=1=49=48=-1=-1", 1, 1,
                    "0#1=0=1=0=1=0#0=0=-1=-1=-1=-1#2=1=49=49=-1=-1"},
        CrowdedCase{"seat 0 moves onto its own plane and seat 2's",
                    "0#1=0=1=0=1=0#0=0=23=22=-1=-1#2=1=49=-1=-1=-1", 1, 1,
                    "2#1=0=1=0=1=0#0=0=23=23=-1=-1#2=1=-1=-1=-1=-1"}),
    [](const ::testing::TestParamInfo<CrowdedCase>& row) { return "Row" + std::to_string(row.index); });
// clang-format on

// ---- Who moves next ----

struct TurnCase {
    const char* what;
    std::string text;
    // With take-off on 1, 3 and 5 and no plane on a square, an even number does this.
    int roll;  // a roll that offers nothing, so that the turn is passed
    // Holds the events of the pass alone; ROLLED and NO_MOVE belong to the roll before it.
    std::vector<std::string> passEvents;
};
void PrintTo(const TurnCase& row, std::ostream* os) { printRow(row, os); }

class TurnTest : public ::testing::TestWithParam<TurnCase> {};

// A six keeps the turn even when nothing could move, as with EXTRA_ROLL 0 in the first row. Any
// other number hands it on past empty seats, wrapping from 3 to 0.
TEST_P(TurnTest, APassRollsAgainOnASixAndOtherwiseGoesToTheNextOccupiedSeat) {
    const TurnCase& c = GetParam();
    const GameState picking = rolled(c.text, c.roll);
    const StepResult result = step(picking, Action::pass());
    // A row whose roll offers a plane after all stops here, since a pass is then refused with
    // PLANE_CAN_MOVE.
    ASSERT_TRUE(result.accepted()) << c.what << ": " << LudoModel::rejectionText(result.rejection);
    EXPECT_EQ(describe(result.outcome), c.passEvents) << c.what;
    EXPECT_EQ(result.state.phase, Phase::ROLL) << c.what;
    EXPECT_EQ(result.state.dice, -1) << c.what;
    // Starts from the state before the pass and changes just the three fields a pass may touch.
    // Comparing whole states then catches a moved plane, a lost setting or a changed take-off
    // flag.
    GameState expected = picking;
    expected.phase = Phase::ROLL;
    expected.dice = -1;
    // The last event of a pass is EXTRA_ROLL or NEXT_SEAT, and both carry the seat that rolls
    // next. Whether it is the right seat is settled by the comparison with passEvents above.
    expected.current = result.outcome.events.back().seat;
    EXPECT_EQ(result.state, expected) << c.what << ": a pass moves no plane";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rules, TurnTest,
    ::testing::Values(
        TurnCase{"a six with nothing to move rolls again", "0#1=0=1=0=1=0#0=0=-1=-1=-1=-1#2=1=-1=-1=-1=-1", 6,
                 {"EXTRA_ROLL 0"}},
        TurnCase{"seat 0 passes over the empty seat 1 to 2", "0#1=0=1=0=1=0#0=0=-1=-1=-1=-1#2=1=-1=-1=-1=-1", 2,
                 {"NEXT_SEAT 2"}},
        TurnCase{"seat 2 passes over the empty seat 3 to 0", "2#1=0=1=0=1=0#0=0=-1=-1=-1=-1#2=1=-1=-1=-1=-1", 4,
                 {"NEXT_SEAT 0"}},
        TurnCase{"three planes home and one parked pass on an even number",
                 "1#1=0=1=0=1=0#1=0=57=57=57=-1#2=1=-1=-1=-1=-1", 4, {"NEXT_SEAT 2"}},
        TurnCase{"four seats: 3 passes to 0",
                 "3#1=0=1=0=1=0#0=1=-1=-1=-1=-1#1=1=-1=-1=-1=-1#2=1=-1=-1=-1=-1#3=0=-1=-1=-1=-1", 2,
                 {"NEXT_SEAT 0"}},
        TurnCase{"seats 1 and 3: 1 passes to 3", "1#0=0=0=0=0=1#1=0=-1=-1=-1=-1#3=0=-1=-1=-1=-1", 5,
                 {"NEXT_SEAT 3"}}),
    [](const ::testing::TestParamInfo<TurnCase>& row) { return "Row" + std::to_string(row.index); });
// clang-format on

TEST(NextSeatTest, SkipsEmptySeatsAndStartsFromSeatZero) {
    constexpr int P = LudoRules::PLAYER_PERSON;
    constexpr int C = LudoRules::PLAYER_COMPUTER;
    constexpr int E = LudoRules::PLAYER_EMPTY;
    struct Row {
        std::array<int, 4> types;
        // May lie outside 0 to 3: -1 asks for the first occupied seat counted from seat 0.
        int current;
        int next;
    };
    // From seat 3 with seats 1 and 3 occupied the search wraps, skips the empty seat 0 and finds
    // 1. A lone seat 2 comes after itself, so the search has to go the full circle. The start 7 is
    // past the last seat and still gives 0.
    const Row rows[] = {
        {{P, E, C, E}, 0, 2}, {{P, E, C, E}, 2, 0}, {{E, P, E, C}, 3, 1}, {{E, P, E, C}, -1, 1},
        {{C, C, C, C}, 3, 0}, {{E, E, P, E}, 2, 2}, {{P, C, E, E}, 7, 0},
    };
    for (const Row& row : rows) {
        GameState state;
        // Only the seat types are filled in; the seat to start from is the argument, not
        // state.current.
        state.playerTypes = row.types;
        EXPECT_EQ(LudoModel::nextSeat(state, row.current), row.next) << "from " << row.current;
    }
}

TEST(NextSeatTest, TwoSeatsAlternateThroughWholeTurns) {
    // Seats 0 and 2, each moving one plane on: the turn goes 0, 2, 0, 2 as long as nobody rolls a six.
    GameState state = fromText("0#1=0=1=0=1=0#0=0=1=-1=-1=-1#2=1=1=-1=-1=-1");
    // The seats after each turn, not before it: seat 0 starts, so the first entry is already 2.
    const int expected[] = {2, 0, 2, 0, 2};
    for (const int next : expected) {
        // A 2 is no six, so no extra roll breaks the alternation. It is no take-off number either,
        // which leaves plane 0, on a square from the start, as the one to pick.
        const StepResult roll = step(state, Action::roll(2));
        ASSERT_TRUE(roll.accepted());
        const StepResult pick = step(roll.state, Action::pick(0));
        ASSERT_TRUE(pick.accepted());
        EXPECT_EQ(pick.state.current, next);
        // The turn change must come last, since a reader of the events takes the next seat from
        // the end of the list.
        EXPECT_EQ(pick.outcome.events.back().kind, EventKind::NEXT_SEAT);
        // Carries the game into the next round; without it the loop would play the first turn of
        // seat 0 five times.
        state = pick.state;
    }
}

}  // namespace
}  // namespace model_test

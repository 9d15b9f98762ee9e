// What the step function refuses: a refusal names its reason and leaves every field of the state as it was.
#include <functional>
#include <string>
#include <vector>

#include "game/model/model_support.h"

namespace model_test {
namespace {

using LudoModel::ActionKind;
using LudoModel::step;

// Seat 0 a person with planes 0 and 1 on one square, plane 2 parked, plane 3 home; take-off on 1, 3, 5.
const std::string kGame = "0#1=0=1=0=1=0#0=0=10=10=-1=57#2=1=-1=-1=-1=-1";

// The board text holds the seat to move, the take-off flags and the planes, so phase and winner
// are set by hand. All four planes of seat 0 must stand on 57: a winner with a plane short of home
// is itself a broken state, and the rows would then get BROKEN_STATE instead of GAME_OVER.
GameState over() {
    GameState state = fromText("0#1=0=1=0=1=0#0=0=57=57=57=57#2=1=3=-1=-1=-1");
    state.phase = Phase::OVER;
    state.winner = 0;
    return state;
}

struct RefusalCase {
    std::string what;
    GameState state;
    Action action;
    Rejection why;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of RefusalCase; without it a failing row would be printed as raw bytes.
void PrintTo(const RefusalCase& row, std::ostream* os) { printRow(row, os); }

std::vector<RefusalCase> refusals() {
    const GameState rolling = fromText(kGame);
    // Plane 0 shares square 10 with plane 1, and a person moves only the highest index of a stack.
    // Plane 2 is parked and 2 is no take-off number, and plane 3 is home on 57.
    const GameState picking = rolled(kGame, 2);  // offers plane 1 alone
    // With four parked planes and a 4 nothing can move, yet the state still waits for a pick or a
    // pass. A pick is therefore refused as PLANE_NOT_OFFERED and not as WRONG_PHASE.
    const GameState stuck = rolled("0#1=0=1=0=1=0#0=0=-1=-1=-1=-1#2=1=-1=-1=-1=-1", 4);
    return {
        {"a roll while a pick waits", picking, Action::roll(3), Rejection::WRONG_PHASE},
        {"a pick while the dice waits", rolling, Action::pick(0), Rejection::WRONG_PHASE},
        {"a pass while the dice waits", rolling, Action::pass(), Rejection::WRONG_PHASE},
        {"dice 0", rolling, Action::roll(0), Rejection::DICE_OUT_OF_RANGE},
        {"dice 7", rolling, Action::roll(7), Rejection::DICE_OUT_OF_RANGE},
        {"plane -1", picking, Action::pick(-1), Rejection::PLANE_OUT_OF_RANGE},
        {"plane 4", picking, Action::pick(4), Rejection::PLANE_OUT_OF_RANGE},
        {"the lower plane of a person's stack", picking, Action::pick(0), Rejection::PLANE_NOT_OFFERED},
        {"a parked plane on a number that does not take off", picking, Action::pick(2), Rejection::PLANE_NOT_OFFERED},
        {"a finished plane", picking, Action::pick(3), Rejection::PLANE_NOT_OFFERED},
        {"a pick when nothing is offered", stuck, Action::pick(0), Rejection::PLANE_NOT_OFFERED},
        {"a pass while a plane can move", picking, Action::pass(), Rejection::PLANE_CAN_MOVE},
        {"a roll after the game", over(), Action::roll(3), Rejection::GAME_OVER},
        {"a pick after the game", over(), Action::pick(0), Rejection::GAME_OVER},
        {"a pass after the game", over(), Action::pass(), Rejection::GAME_OVER},
        {"an action of no known kind", rolling, Action{static_cast<ActionKind>(3), 1}, Rejection::UNKNOWN_ACTION},
    };
}

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, NamesTheReasonAndChangesNothing) {
    const RefusalCase& c = GetParam();
    // A broken state is refused with BROKEN_STATE before its action is judged, so a row with a
    // faulty state would fail for the wrong reason. The assertion stops such a row here.
    ASSERT_EQ(LudoModel::brokenInvariant(c.state), nullptr) << c.what;
    const StepResult result = step(c.state, c.action);
    EXPECT_EQ(result.rejection, c.why) << c.what << ": " << LudoModel::rejectionText(result.rejection);
    EXPECT_FALSE(result.accepted()) << c.what;
    EXPECT_EQ(result.state, c.state) << c.what;
    EXPECT_TRUE(result.outcome.events.empty()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Rules, RefusalTest, ::testing::ValuesIn(refusals()),
                         [](const ::testing::TestParamInfo<RefusalCase>& row) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, which rules out the wording in `what`. The index is unique,
                             // but a row inserted in the middle renames those after it.
                             return "Row" + std::to_string(row.index);
                         });

// A state no game reaches: nothing is played on it, whatever the action.
TEST(BrokenStateTest, IsNamedAndRefusesEveryAction) {
    struct Row {
        const char* what;
        // Changes one sound state in place, so that the damage done here is the reason for the
        // refusal.
        std::function<void(GameState&)> breakIt;
    };
    const Row rows[] = {
        {"a player type above empty", [](GameState& s) { s.playerTypes[1] = 3; }},
        {"a player type below a person", [](GameState& s) { s.playerTypes[0] = -1; }},
        {"the seat to move is empty", [](GameState& s) { s.current = 1; }},
        {"the seat to move is no seat", [](GameState& s) { s.current = 4; }},
        {"an empty seat's plane on a square", [](GameState& s) { s.routes[3][2] = 5; }},
        {"no take-off number", [](GameState& s) { s.flyNumbers = {0, -1, 0, 0, 0, 0}; }},
        {"no occupied seat",
         [](GameState& s) {
             // The planes of kGame are parked along with emptying the seats; otherwise the planes
             // of seat 0 on square 10 would already break the rule about empty seats.
             s.playerTypes = {2, 2, 2, 2};
             s.routes.fill({-1, -1, -1, -1});
         }},
        {"a dice value while the dice waits", [](GameState& s) { s.dice = 4; }},
        {"a winner while the game goes on", [](GameState& s) { s.routes[0] = {57, 57, 57, 57}; s.winner = 0; }},
        {"a pick waiting without a dice value", [](GameState& s) { s.phase = Phase::PICK; }},
        {"a pick waiting on dice 7", [](GameState& s) { s.phase = Phase::PICK; s.dice = 7; }},
        {"a game over without a winner", [](GameState& s) { s.phase = Phase::OVER; }},
        {"a winner with a plane short of home", [](GameState& s) { s.phase = Phase::OVER; s.winner = 0; }},
        {"a winner on an empty seat", [](GameState& s) { s.phase = Phase::OVER; s.winner = 1; }},
        {"a dice value after the game",
         [](GameState& s) {
             // Planes, phase and winner together make a proper finished game, which leaves the
             // dice value 2 as the one contradiction.
             s.routes[0] = {57, 57, 57, 57};
             s.phase = Phase::OVER;
             s.winner = 0;
             s.dice = 2;
         }},
        {"a phase out of range", [](GameState& s) { s.phase = static_cast<Phase>(3); }},
    };
    for (const Row& row : rows) {
        // Parsed anew for each row, so that damage from one row does not carry over to the next.
        GameState state = fromText(kGame);
        row.breakIt(state);
        EXPECT_NE(LudoModel::brokenInvariant(state), nullptr) << row.what;
        // On the unbroken state roll(3) would be accepted and the other two refused as
        // WRONG_PHASE. Getting BROKEN_STATE for all three shows that the state is checked before
        // the phase and the action.
        for (const Action action : {Action::roll(3), Action::pick(1), Action::pass()}) {
            const StepResult result = step(state, action);
            EXPECT_EQ(result.rejection, Rejection::BROKEN_STATE) << row.what;
            EXPECT_EQ(result.state, state) << row.what;
            EXPECT_TRUE(result.outcome.events.empty()) << row.what;
        }
    }
}

}  // namespace
}  // namespace model_test

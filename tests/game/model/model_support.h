// What the model's tests share: states from board texts, and events written as short lines, so that a table row
// reads as the move it describes and a failure shows the whole sequence.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "game/model/GameState.h"
#include "game/model/GameStep.h"

namespace LudoModel {
// A failed comparison of states shows them as board texts with the fields the text leaves out.
inline void PrintTo(const GameState& s, std::ostream* os) {
    *os << toBoardText(s) << " phase " << static_cast<int>(s.phase) << " dice " << s.dice << " winner " << s.winner
        << (s.exactFinish ? " exact" : "");
}
}  // namespace LudoModel

namespace model_test {

/// A table row shows as its description.
template <typename Row>
void printRow(const Row& row, std::ostream* os) {
    *os << row.what;
}

using LudoModel::Action;
using LudoModel::EventKind;
using LudoModel::GameState;
using LudoModel::Phase;
using LudoModel::Rejection;
using LudoModel::StepResult;

/// The state a board text holds; fails the test when the text is refused.
inline GameState fromText(const std::string& text, bool exactFinish = false) {
    const std::optional<GameState> state = LudoModel::fromBoardText(text, exactFinish);
    EXPECT_TRUE(state.has_value()) << "refused: " << text;
    return state.value_or(GameState{});
}

/// The state of a board text after its seat to move rolled `number`, which must be accepted.
inline GameState rolled(const std::string& text, int number, bool exactFinish = false) {
    const GameState before = fromText(text, exactFinish);
    const StepResult result = LudoModel::step(before, Action::roll(number));
    EXPECT_TRUE(result.accepted()) << text << " roll " << number << ": " << LudoModel::rejectionText(result.rejection);
    EXPECT_EQ(result.state.phase, Phase::PICK);
    EXPECT_EQ(result.state.dice, number);
    return result.state;
}

inline const char* kindName(EventKind kind) {
    switch (kind) {
        case EventKind::ROLLED: return "ROLLED";
        case EventKind::NO_MOVE: return "NO_MOVE";
        case EventKind::TAKE_OFF: return "TAKE_OFF";
        case EventKind::STEP: return "STEP";
        case EventKind::TURN_BACK: return "TURN_BACK";
        case EventKind::TURN_FORWARD: return "TURN_FORWARD";
        case EventKind::BOUNCE: return "BOUNCE";
        case EventKind::COLOUR_JUMP: return "COLOUR_JUMP";
        case EventKind::SHORTCUT: return "SHORTCUT";
        case EventKind::STACKED: return "STACKED";
        case EventKind::KNOCKED_OUT: return "KNOCKED_OUT";
        case EventKind::FLOWN_HOME: return "FLOWN_HOME";
        case EventKind::EXTRA_ROLL: return "EXTRA_ROLL";
        case EventKind::NEXT_SEAT: return "NEXT_SEAT";
        case EventKind::WINNER: return "WINNER";
    }
    return "?";
}

/// "STEP 0.1 21>22" (seat.plane from>to), "STACKED 0.0 12>12 keys=3", "ROLLED 0 6", "NEXT_SEAT 2".
inline std::string describe(const LudoModel::Event& e) {
    std::string line = std::string(kindName(e.kind)) + " " + std::to_string(e.seat);
    switch (e.kind) {
        case EventKind::ROLLED: return line + " " + std::to_string(e.to);
        case EventKind::NO_MOVE:
        case EventKind::EXTRA_ROLL:
        case EventKind::NEXT_SEAT:
        case EventKind::WINNER: return line;
        default: break;
    }
    line += "." + std::to_string(e.plane) + " " + std::to_string(e.from) + ">" + std::to_string(e.to);
    if (e.kind == EventKind::STACKED) line += " keys=" + std::to_string(e.keys);
    return line;
}

inline std::vector<std::string> describe(const LudoModel::Outcome& outcome) {
    std::vector<std::string> lines;
    for (const LudoModel::Event& e : outcome.events) lines.push_back(describe(e));
    return lines;
}

}  // namespace model_test

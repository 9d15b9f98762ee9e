#include "game/model/ComputerPlayer.h"

#include "game/model/GameStep.h"

using namespace LudoRules;

namespace LudoModel {

namespace {
constexpr int kFinishBonus = 6;
constexpr int kKnockOutBonus = 10;

void write(const LogLine& log, const char* what, int start) {
    if (log) log(std::string("AI: ") + what + "->" + std::to_string(start));
}
}  // namespace

int estimateMove(const GameState& state, int plane, const LogLine& log) {
    const int seat = state.current;
    if (!state.occupied(seat) || plane < 0 || plane >= PLANES_PER_SEAT) return 0;
    const int start = state.routes[seat][plane];
    // Only a stored text rests a plane on the final square: it flies home.
    if (start >= ROUTE_LAST_SQUARE) return ROUTE_FINISHED - start + kFinishBonus;
    // The estimate credits a jump on every landing square below the final one: route 50 earns its colour jump,
    // which the real move does not make.
    const Walk walk = walkRoute(
        seat, start, state.dice, state.exactFinish, [&state, seat](int r) { return state.isBlocked(seat, r); },
        JumpReach::BELOW_LAST_SQUARE);
    if (walk.finished()) return ROUTE_FINISHED - start + kFinishBonus;
    if (walk.squares.empty()) return 0;  // no roll
    if (walk.jump.jump == Jump::SHORTCUT) write(log, "超级移动", start);
    if (walk.jump.jump == Jump::COLOUR) write(log, "快速移动", start);
    int bonus = 0;
    if (isOnSquare(walk.jump.to) && state.otherSeatsOn(ROUTE_GRID[seat][walk.jump.to], seat) > 0) {
        write(log, "撞子", start);
        bonus += kKnockOutBonus;
    }
    return walk.jump.to - start + bonus;
}

int choosePlane(const GameState& state, const LogLine& log) {
    const int seat = state.current;
    if (state.dice < 1 || !state.occupied(seat)) return -1;
    const bool canFly = state.isFlyNumber(state.dice);
    int firstParked = -1;
    int best = -1;
    int bestScore = 0;
    for (int j = 0; j < PLANES_PER_SEAT; ++j) {
        const int r = state.routes[seat][j];
        if (canFly && r < 0) {
            if (firstParked < 0) firstParked = j;
            continue;
        }
        if (!isOnSquare(r)) continue;  // finished, or parked on a number that does not take off
        const int score = estimateMove(state, j, log);
        // Ties go to the plane further along; equal route indices keep the lower plane index.
        if (best < 0 || score > bestScore || (score == bestScore && r > state.routes[seat][best])) {
            best = j;
            bestScore = score;
        }
    }
    if (best >= 0 && bestScore >= state.flyNumberAverage()) return best;
    if (firstParked >= 0) return firstParked;
    return best;
}

}  // namespace LudoModel

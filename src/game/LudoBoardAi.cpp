// The computer player: a one-roll greedy estimate. Every plane on the board walks the roll on paper under the
// rules of the real move, the outcome is scored, and the best is weighed against taking a new plane out.
#include <vector>

#include "data/GameData.h"
#include "game/LudoBoard.h"
#include "game/LudoRules.h"
#include "game/PlanePiece.h"
#include "stage/base/log.h"

namespace {
constexpr int kFinishBonus = 6;
constexpr int kKnockOutBonus = 10;
}  // namespace

int LudoBoard::aiEstimateMove(const PlanePiece* plane, bool strict) const {
    using namespace LudoRules;
    const int seat = plane->getSeatIndex();
    const int start = plane->getRouteGridIndex();
    // Only a stored text rests a plane on the final square: it flies home.
    if (start >= ROUTE_LAST_SQUARE) return ROUTE_FINISHED - start + kFinishBonus;
    // The estimate credits a jump on every landing square below the final one: route 50 earns its colour jump,
    // which the real move does not make.
    const Walk walk = walkRoute(
        seat, start, diceNumber, strict, [this, seat](int r) { return isGridBlocked(r, seat); },
        JumpReach::BELOW_LAST_SQUARE);
    if (walk.finished()) return ROUTE_FINISHED - start + kFinishBonus;
    if (walk.squares.empty()) return 0;  // no roll
    if (walk.jump.jump == Jump::SHORTCUT) stage::log("AI: 超级移动->%d", start);
    if (walk.jump.jump == Jump::COLOUR) stage::log("AI: 快速移动->%d", start);
    int bonus = 0;
    if (otherSeatsOn(getGridIndex(seat, walk.jump.to), seat) > 0) {
        stage::log("AI: 撞子->%d", start);
        bonus += kKnockOutBonus;
    }
    return walk.jump.to - start + bonus;
}

PlanePiece* LudoBoard::aiChoosePlane() const {
    if (diceNumber < 1) return nullptr;
    const bool canFly = isFlyNumber(diceNumber);
    PlanePiece* firstParked = nullptr;
    PlanePiece* best = nullptr;
    int bestScore = 0;
    const bool strict = GameData::getInstance()->getIsStractMove();
    for (int j = 0; j < LudoRules::PLANES_PER_SEAT; ++j) {
        PlanePiece* plane = getPlane(LudoRules::planeKey(curPlayerIndex, j));
        if (plane == nullptr) continue;
        const int r = plane->getRouteGridIndex();
        if (canFly && r < 0) {
            if (firstParked == nullptr) firstParked = plane;
            continue;
        }
        if (!LudoRules::isOnSquare(r)) continue;  // finished, or parked on a number that does not take off
        const int score = aiEstimateMove(plane, strict);
        // Ties go to the plane further along; equal route indices keep the lower plane index.
        if (best == nullptr || score > bestScore || (score == bestScore && r > best->getRouteGridIndex())) {
            best = plane;
            bestScore = score;
        }
    }
    if (best != nullptr && bestScore >= flyNumberAverage) return best;
    if (firstParked != nullptr) return firstParked;
    return best;
}

void LudoBoard::aiMove() {
    if (diceNumber < 1) {
        playerFinishedMove();
        return;
    }
    if (PlanePiece* plane = aiChoosePlane()) {
        plane->moveStepByStep(diceNumber);
        return;
    }
    playerFinishedMove();
    stage::log("AI: 没有可以移动的棋子");
}

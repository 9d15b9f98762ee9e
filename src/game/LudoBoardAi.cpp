// The computer player: a one-roll greedy estimate. Every plane on the board walks the roll on paper under the
// rules of the real move, the outcome is scored, and the best is weighed against taking a new plane out.
#include <vector>

#include "data/GameData.h"
#include "game/LudoBoard.h"
#include "game/PlanePiece.h"
#include "stage/base/log.h"

namespace {
constexpr int kFinishBonus = 6;
constexpr int kKnockOutBonus = 10;
constexpr int kShortcutJump = 12;
constexpr int kColourJump = 4;

// Planes of seats other than `seat` standing on square `grid`.
int countOthersOn(const LudoBoard& board, const std::map<int, stage::Holder<PlanePiece>>& planes, int grid,
                  int seat) {
    int count = 0;
    for (const auto& [key, plane] : planes) {
        const int r = plane->getRouteGridIndex();
        if (plane->getSeatIndex() == seat || r < 0 || r > 56) continue;
        if (board.getGridIndex(plane->getSeatIndex(), r) == grid) ++count;
    }
    return count;
}
}  // namespace

int LudoBoard::aiEstimateMove(const PlanePiece* plane, bool strict) const {
    const int seat = plane->getSeatIndex();
    const int start = plane->getRouteGridIndex();
    if (start >= 56) return 57 - start + kFinishBonus;  // only a stored text rests a plane there: it flies home
    int pos = start;
    int bonus = 0;
    bool forward = true;
    for (int k = 1; k <= diceNumber; ++k) {
        pos += forward ? 1 : -1;
        const bool last = k == diceNumber;
        if (pos == 56) {
            if (!strict || last) {
                pos = 57;
                bonus += kFinishBonus;
                break;
            }
            forward = false;
            continue;
        }
        if (last) {
            int grid = getGridIndex(seat, pos);
            if (grid == 13 * seat + 4) {
                stage::log("AI: 超级移动->%d", start);
                pos += kShortcutJump;
            } else if (getGridColorIndex(grid) == seat) {
                // Credited on route 50 too, although the real move does not jump from there.
                stage::log("AI: 快速移动->%d", start);
                pos += kColourJump;
            }
            grid = getGridIndex(seat, pos);
            if (countOthersOn(*this, planes, grid, seat) > 0) {
                stage::log("AI: 撞子->%d", start);
                bonus += kKnockOutBonus;
            }
        } else {
            const int grid = getGridIndex(seat, pos);
            if (countOthersOn(*this, planes, grid, seat) >= 2) {
                forward = !forward;
            } else if (pos == 0) {
                forward = true;
            }
        }
    }
    return pos - start + bonus;
}

PlanePiece* LudoBoard::aiChoosePlane() const {
    if (diceNumber < 1) return nullptr;
    const bool canFly = isFlyNumber(diceNumber);
    PlanePiece* firstParked = nullptr;
    PlanePiece* best = nullptr;
    int bestScore = 0;
    const bool strict = GameData::getInstance()->getIsStractMove();
    for (int j = 0; j < 4; ++j) {
        PlanePiece* plane = getPlane(curPlayerIndex * 4 + j);
        if (plane == nullptr) continue;
        const int r = plane->getRouteGridIndex();
        if (canFly && r < 0) {
            if (firstParked == nullptr) firstParked = plane;
            continue;
        }
        if (r < 0 || r > 56) continue;  // finished, or parked on a number that does not take off
        const int score = aiEstimateMove(plane, strict);
        // Ties go to the plane further along; equal route indices keep the lower plane index.
        if (best == nullptr || score > bestScore ||
            (score == bestScore && r > best->getRouteGridIndex())) {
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

// The computer player on the board: the rules model's choice (a one-roll greedy estimate) for the current seat
// and roll, with its log lines, and the move or the end of the turn that follows.
#include "game/LudoBoard.h"
#include "game/LudoRules.h"
#include "game/PlanePiece.h"
#include "game/model/ComputerPlayer.h"
#include "stage/base/log.h"

namespace {
void logLine(const std::string& line) { stage::log("%s", line.c_str()); }
}  // namespace

int LudoBoard::aiEstimateMove(const PlanePiece* plane, bool strict) const {
    LudoModel::GameState state = modelState(LudoModel::Phase::PICK);
    state.current = plane->getSeatIndex();
    state.exactFinish = strict;
    return LudoModel::estimateMove(state, plane->getPlaneIndex(), logLine);
}

PlanePiece* LudoBoard::aiChoosePlane() const {
    const int plane = LudoModel::choosePlane(modelState(LudoModel::Phase::PICK), logLine);
    return plane < 0 ? nullptr : getPlane(LudoRules::planeKey(curPlayerIndex, plane));
}

void LudoBoard::aiMove() {
    if (diceNumber < 1) {
        playerFinishedMove();
        return;
    }
    if (PlanePiece* plane = aiChoosePlane()) {
        recordMove(plane->getPlaneIndex());
        plane->moveStepByStep(diceNumber);
        return;
    }
    recordMove(-1);
    playerFinishedMove();
    stage::log("AI: 没有可以移动的棋子");
}

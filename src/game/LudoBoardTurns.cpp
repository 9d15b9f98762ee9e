// Turn flow and rules: whose turn it is, the roll, which planes may be picked, where a plane lands (jumps,
// knock-outs, stacks), the extra roll after a six and the end of the game.
#include <algorithm>
#include <iterator>
#include <map>

#include "data/GameData.h"
#include "data/OroSoundEngine.h"
#include "game/LudoBoard.h"
#include "game/PlanePiece.h"
#include "game/RandomDice.h"
#include "screens/GameOverPanel.h"
#include "stage/action/basic_actions.h"
#include "stage/base/log.h"
#include "stage/scene/particle_system.h"
#include "stage/scene/sprite.h"
#include "utils/OroToastManager.h"

namespace {
constexpr float kRestPause = 0.5f;
constexpr float kKnockOutPause = 1.5f;
constexpr float kNextSeatPause = 0.5f;
constexpr float kStackMoveSeconds = 0.1f;
constexpr int kBombZ = 99;
constexpr float kBombSpeed = 0.03f;  // of the board's width
constexpr float kNoticeSeconds = 4.0f;
constexpr float kBumpScale = 0.95f;
constexpr float kBumpDownSeconds = 0.05f;
constexpr float kBumpUpSeconds = 0.125f;

void playEffect(const char* file) { OroSoundEngine::getInstance()->playEffect(file); }
}  // namespace

void LudoBoard::initNewGame() {
    GameData* data = GameData::getInstance();
    int takeOffNumbers = 0;
    for (int k = 0; k < 6; ++k) {
        flyNumbers[k] = data->getFlyNumberState(k) ? 1 : 0;
        takeOffNumbers += flyNumbers[k];
    }
    int occupied = 0;
    for (int i = 0; i < 4; ++i) {
        playerTypes[i] = data->getPlayerType(i);
        occupied += playerTypes[i] != 2 ? 1 : 0;
    }
    // The settings never store such a record, but a hand-edited store can: with no take-off number no plane
    // ever starts, and with every seat empty there is nobody to play. The first-run settings stand in.
    if (takeOffNumbers == 0) {
        stage::log("LudoBoard: no take-off number stored; taking off on 1, 3 and 5");
        for (int k = 0; k < 6; ++k) flyNumbers[k] = k % 2 == 0 ? 1 : 0;
    }
    if (occupied == 0) {
        stage::log("LudoBoard: every seat stored empty; green for a person against yellow for the computer");
        const int firstRun[4] = {0, 2, 1, 2};
        std::copy(std::begin(firstRun), std::end(firstRun), std::begin(playerTypes));
    }
    updateFlyNumberAverage();
    for (int i = 0; i < 4; ++i) {
        if (playerTypes[i] == 2) continue;
        for (int j = 0; j < 4; ++j) addPlane(i, j, -1, false);
    }
}

// ---- turn order ----

int LudoBoard::nextSeatIndex() const {
    int candidate = curPlayerIndex < 0 ? 0 : (curPlayerIndex + 1) % 4;
    // At most three more looks: the fourth candidate is the current seat itself.
    for (int looks = 0; looks < 3 && getPlayerType(candidate) == 2; ++looks) candidate = (candidate + 1) % 4;
    return candidate;
}

void LudoBoard::setCurPlayer(int seat) {
    if (seat == curPlayerIndex) return;
    curPlayerIndex = seat;
    if (seat >= 0 && seat < 4) {
        const stage::Size size = boardSprite->getContentSize();
        airportSelect->setPosition(AIRPORT_POSITIONS[seat][0] * size.width, AIRPORT_POSITIONS[seat][1] * size.height);
    }
    playEffect("sounds/effect_next_player.wav");
}

void LudoBoard::readyForPlayer() {
    switch (getPlayerType(curPlayerIndex)) {
        case 0:
            dice->setDiceOwner(curPlayerIndex);
            dice->setCanClick(true);
            break;
        case 1:
            dice->randomADiceNumber();
            break;
        default:
            break;
    }
}

void LudoBoard::startGame() {
    RandomDice::reseed();  // a replay seed asked for since the menu was made takes effect with the game
    if (curPlayerIndex < 0 || getPlayerType(curPlayerIndex) == 2) setCurPlayer(nextSeatIndex());
    readyForPlayer();
}

void LudoBoard::nextPlayer() { setCurPlayer(nextSeatIndex()); }

// ---- touches ----

bool LudoBoard::onTouchBeganHandle(stage::Touch* touch, stage::Event*) {
    if (curPlayerIndex < 0 || getPlayerType(curPlayerIndex) != 0) return false;
    if (dice->onTouchBeganHandle(touch)) return true;
    for (int j = 0; j < 4; ++j) {
        PlanePiece* plane = getPlane(curPlayerIndex * 4 + j);
        if (plane != nullptr && plane->onTouchBeganHandle(touch)) return true;
    }
    return false;
}

void LudoBoard::onTouchMovedHandle(stage::Touch* touch, stage::Event*) {
    dice->onTouchMovedHandle(touch);
    for (int j = 0; j < 4; ++j) {
        if (PlanePiece* plane = getPlane(curPlayerIndex * 4 + j)) plane->onTouchMovedHandle(touch);
    }
}

void LudoBoard::onTouchEndedHandle(stage::Touch* touch, stage::Event*) {
    if (dice->onTouchEndedHandle(touch)) return;
    for (int j = 0; j < 4; ++j) {
        PlanePiece* plane = getPlane(curPlayerIndex * 4 + j);
        // Only a plane still on offer: a plane keeps `touching` after the tap that moved it, so an earlier pick
        // lying under the finger (a stack) would move in place of the offered plane, or a second finger start a
        // second move of the same roll.
        if (plane != nullptr && plane->isSelectable() && plane->onTouchEndedHandle(touch)) {
            movePlanePiece(plane);
            return;
        }
    }
}

void LudoBoard::onTouchCancelledHandle(stage::Touch* touch, stage::Event*) {
    dice->onTouchCancelledHandle(touch);
    for (int j = 0; j < 4; ++j) {
        if (PlanePiece* plane = getPlane(curPlayerIndex * 4 + j)) plane->onTouchCancelledHandle(touch);
    }
}

// ---- a roll and its move ----

void LudoBoard::onRandomDice(stage::Ref*) {
    dice->setCanClick(false);
    diceNumber = dice->getDiceNumber();
    if (getPlayerType(curPlayerIndex) == 1) {
        aiMove();
        return;
    }
    if (diceNumber == 6) {
        playEffect("sounds/effect_yee.wav");
        OroToastManager::showToastWithPlist("dice_once_more", kNoticeSeconds);
    }
    const bool canFly = isFlyNumber(diceNumber);
    int offered = 0;
    // Of several planes on one square only the last one met (the highest plane index) is offered.
    std::map<int, PlanePiece*> bySquare;
    for (int j = 0; j < 4; ++j) {
        PlanePiece* plane = getPlane(curPlayerIndex * 4 + j);
        if (plane == nullptr) continue;
        const int r = plane->getRouteGridIndex();
        if (r >= 0 && r <= 56) {
            const int grid = getGridIndex(curPlayerIndex, r);
            if (grid >= 0) bySquare[grid] = plane;
        } else if (canFly && r < 0) {
            plane->setSelectable(true);
            ++offered;
        }
    }
    for (const auto& [grid, plane] : bySquare) {
        plane->setSelectable(true);
        ++offered;
    }
    // Nothing to pick ends the turn. With a take-off number this only happens to planes a stored text marked
    // finished beyond 57: waiting for a pick would stall the game for good.
    if (offered == 0) {
        playEffect("sounds/effect_alert.mp3");
        OroToastManager::showToastWithPlist("cannot_fly", kNoticeSeconds);
        playerFinishedMove();
    }
}

void LudoBoard::movePlanePiece(PlanePiece* plane) {
    for (int j = 0; j < 4; ++j) {
        if (PlanePiece* own = getPlane(curPlayerIndex * 4 + j)) own->setSelectable(false);
    }
    if (plane != nullptr) plane->moveStepByStep(diceNumber);
}

void LudoBoard::planePieceArrivedGrid(PlanePiece* plane, int routeIndex, bool jumpAllowed) {
    if (plane == nullptr) return;
    const int seat = plane->getSeatIndex();
    if (jumpAllowed && routeIndex >= 1 && routeIndex <= 49) {
        const int grid = getGridIndex(seat, routeIndex);
        if (grid >= 0 && grid == 13 * seat + 4) {
            plane->fastMoveTo(routeIndex + 12);  // the shortcut across the board
            return;
        }
        if (grid >= 0 && getGridColorIndex(grid) == seat) {
            plane->fastMoveTo(routeIndex + 4);
            return;
        }
    }

    std::vector<stage::Holder<PlanePiece>> others = getOtherPlanesOnGrid(plane);
    const stage::Vec2 square = getPiecePosition(seat, routeIndex);
    if (others.empty()) {
        finishMoveAfter(kRestPause);
    } else if (others.front()->getSeatIndex() == seat) {
        others.emplace_back(plane);
        stackPlanes(others, square);
        finishMoveAfter(kRestPause);
    } else {
        knockOut(others, square);
        finishMoveAfter(kKnockOutPause);
    }
}

void LudoBoard::stackPlanes(std::vector<stage::Holder<PlanePiece>>& stack, stage::Vec2 square) {
    // At rest the z-order is the plane index order.
    std::stable_sort(stack.begin(), stack.end(),
                     [](const auto& a, const auto& b) { return a->getLocalZOrder() < b->getLocalZOrder(); });
    for (std::size_t k = 0; k < stack.size(); ++k) {
        // More than four only on a square that a stored text crowded with two seats' planes.
        stack[k]->runAction(stage::MoveTo::create(kStackMoveSeconds, square + STACK_OFFSETS[k % 4]));
    }
    playEffect("sounds/effect_pile.wav");
}

void LudoBoard::knockOut(const std::vector<stage::Holder<PlanePiece>>& victims, stage::Vec2 square) {
    for (const auto& victim : victims) victim->crashToPark();
    stage::ParticleSystem* bomb = stage::ParticleSystem::create(GameData::getInstance()->bombParticleDict);
    if (bomb != nullptr) {
        bomb->setSpeed(kBombSpeed * getContentSize().width);
        bomb->setAutoRemoveOnFinish(true);
        bomb->setPosition(square);
        boardSprite->addChild(bomb, kBombZ);
    }
    playEffect("sounds/effect_bomb.mp3");
}

std::vector<stage::Holder<PlanePiece>> LudoBoard::getOtherPlanesOnGrid(PlanePiece* plane) const {
    std::vector<stage::Holder<PlanePiece>> others;
    if (plane == nullptr) return others;
    const int r = plane->getRouteGridIndex();
    if (r < 0 || r > 56) return others;
    const int grid = getGridIndex(plane->getSeatIndex(), r);
    if (grid < 0) return others;
    for (const auto& [key, other] : planes) {
        const int otherRoute = other->getRouteGridIndex();
        if (other.get() == plane || otherRoute < 0 || otherRoute > 56) continue;
        if (getGridIndex(other->getSeatIndex(), otherRoute) == grid) others.push_back(other);
    }
    return others;
}

void LudoBoard::planeArrivedAirport(int seat) {
    if (seat < 0 || seat >= static_cast<int>(airports.size())) return;
    airports[static_cast<std::size_t>(seat)]->runAction(stage::Sequence::create({
        stage::ScaleBy::create(kBumpDownSeconds, kBumpScale),
        stage::ScaleTo::create(kBumpUpSeconds, 1.0f),
    }));
    bool allHome = true;
    for (int j = 0; j < 4; ++j) {
        const PlanePiece* plane = getPlane(seat * 4 + j);
        allHome = allHome && plane != nullptr && plane->getRouteGridIndex() == 57;
    }
    if (allHome) {
        showGameOver(seat);
    } else {
        playerFinishedMove();
    }
}

void LudoBoard::playerFinishedMove() {
    // A six keeps the seat, whatever the move did.
    if (diceNumber != 6) setCurPlayer(nextSeatIndex());
    runAction(stage::Sequence::create({
        stage::DelayTime::create(kNextSeatPause),
        stage::CallFunc::create([this] { readyForPlayer(); }),
    }));
}

void LudoBoard::finishMoveAfter(float seconds) {
    runAction(stage::Sequence::create({
        stage::DelayTime::create(seconds),
        stage::CallFunc::create([this] { playerFinishedMove(); }),
    }));
}

// ---- the end of a game ----

void LudoBoard::showGameOver(int seat) {
    GameOverPanel* panel = GameOverPanel::create();
    if (panel == nullptr) return;
    panel->setWinner(seat);
    // The panel keeps the board alive for as long as it can restart it.
    panel->setRestartCallback([board = stage::Holder<LudoBoard>(this)] { board->restartGame(); });
    panel->showPanel();
}

void LudoBoard::restartGame() {
    for (const auto& [key, plane] : planes) plane->resetPlane();
    diceNumber = -1;
    curPlayerIndex = -1;
    startGame();
}

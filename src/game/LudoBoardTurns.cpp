// Turn flow and rules: whose turn it is, the roll, which planes may be picked, where a plane lands (jumps,
// knock-outs, stacks), the extra roll after a six and the end of the game.
#include <algorithm>
#include <iterator>
#include <map>

#include "data/GameData.h"
#include "data/OroSoundEngine.h"
#include "game/LudoBoard.h"
#include "game/LudoRules.h"
#include "game/PlanePiece.h"
#include "game/RandomDice.h"
#include "stage/action/basic_actions.h"
#include "stage/base/log.h"
#include "stage/scene/sprite.h"
#include "utils/OroToastManager.h"

namespace {
constexpr float kRestPause = 0.5f;
constexpr float kKnockOutPause = 1.5f;
constexpr float kNextSeatPause = 0.5f;
constexpr float kStackMoveSeconds = 0.1f;
constexpr float kNoticeSeconds = 4.0f;
constexpr float kBumpScale = 0.95f;
constexpr float kBumpDownSeconds = 0.05f;
constexpr float kBumpUpSeconds = 0.125f;

void playEffect(const char* file) { OroSoundEngine::getInstance()->playEffect(file); }
}  // namespace

using namespace LudoRules;

void LudoBoard::initNewGame() {
    GameData* data = GameData::getInstance();
    int takeOffNumbers = 0;
    for (int k = 0; k < 6; ++k) {
        flyNumbers[k] = data->getFlyNumberState(k) ? 1 : 0;
        takeOffNumbers += flyNumbers[k];
    }
    int occupied = 0;
    for (int i = 0; i < SEATS; ++i) {
        playerTypes[i] = data->getPlayerType(i);
        occupied += playerTypes[i] != PLAYER_EMPTY ? 1 : 0;
    }
    // The settings never store such a record, but a hand-edited store can: with no take-off number no plane
    // ever starts, and with every seat empty there is nobody to play. The first-run settings stand in.
    if (takeOffNumbers == 0) {
        stage::log("LudoBoard: no take-off number stored; taking off on 1, 3 and 5");
        for (int k = 0; k < 6; ++k) flyNumbers[k] = k % 2 == 0 ? 1 : 0;
    }
    if (occupied == 0) {
        stage::log("LudoBoard: every seat stored empty; green for a person against yellow for the computer");
        std::copy(std::begin(FIRST_RUN_PLAYERS), std::end(FIRST_RUN_PLAYERS), std::begin(playerTypes));
    }
    updateFlyNumberAverage();
    for (int i = 0; i < SEATS; ++i) {
        if (playerTypes[i] == PLAYER_EMPTY) continue;
        for (int j = 0; j < PLANES_PER_SEAT; ++j) addPlane(i, j, ROUTE_PARKED, false);
    }
}

// ---- turn order ----

int LudoBoard::nextSeatIndex() const {
    int candidate = curPlayerIndex < 0 ? 0 : (curPlayerIndex + 1) % SEATS;
    // At most three more looks: the fourth candidate is the current seat itself.
    for (int looks = 0; looks < SEATS - 1 && getPlayerType(candidate) == PLAYER_EMPTY; ++looks) {
        candidate = (candidate + 1) % SEATS;
    }
    return candidate;
}

void LudoBoard::setCurPlayer(int seat) {
    if (seat == curPlayerIndex) return;
    curPlayerIndex = seat;
    if (seat >= 0 && seat < SEATS) {
        const stage::Size size = boardSprite->getContentSize();
        airportSelect->setPosition(AIRPORT_POSITIONS[seat][0] * size.width, AIRPORT_POSITIONS[seat][1] * size.height);
    }
    playEffect("sounds/effect_next_player.wav");
}

void LudoBoard::readyForPlayer() {
    switch (getPlayerType(curPlayerIndex)) {
        case PLAYER_PERSON:
            dice->setDiceOwner(curPlayerIndex);
            dice->setCanClick(true);
            break;
        case PLAYER_COMPUTER: dice->randomADiceNumber(); break;
        default: break;
    }
}

void LudoBoard::startGame() {
    RandomDice::reseed();  // a replay seed asked for since the menu was made takes effect with the game
    if (curPlayerIndex < 0 || getPlayerType(curPlayerIndex) == PLAYER_EMPTY) setCurPlayer(nextSeatIndex());
    readyForPlayer();
}

void LudoBoard::nextPlayer() { setCurPlayer(nextSeatIndex()); }

// ---- touches ----

bool LudoBoard::onTouchBeganHandle(stage::Touch* touch, stage::Event*) {
    if (curPlayerIndex < 0 || getPlayerType(curPlayerIndex) != PLAYER_PERSON) return false;
    if (dice->onTouchBeganHandle(touch)) return true;
    for (int j = 0; j < PLANES_PER_SEAT; ++j) {
        PlanePiece* plane = getPlane(planeKey(curPlayerIndex, j));
        if (plane != nullptr && plane->onTouchBeganHandle(touch)) return true;
    }
    return false;
}

void LudoBoard::onTouchMovedHandle(stage::Touch* touch, stage::Event*) {
    dice->onTouchMovedHandle(touch);
    for (int j = 0; j < PLANES_PER_SEAT; ++j) {
        if (PlanePiece* plane = getPlane(planeKey(curPlayerIndex, j))) plane->onTouchMovedHandle(touch);
    }
}

void LudoBoard::onTouchEndedHandle(stage::Touch* touch, stage::Event*) {
    if (dice->onTouchEndedHandle(touch)) return;
    for (int j = 0; j < PLANES_PER_SEAT; ++j) {
        PlanePiece* plane = getPlane(planeKey(curPlayerIndex, j));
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
    for (int j = 0; j < PLANES_PER_SEAT; ++j) {
        if (PlanePiece* plane = getPlane(planeKey(curPlayerIndex, j))) plane->onTouchCancelledHandle(touch);
    }
}

// ---- a roll and its move ----

void LudoBoard::onRandomDice(stage::Ref*) {
    dice->setCanClick(false);
    diceNumber = dice->getDiceNumber();
    if (getPlayerType(curPlayerIndex) == PLAYER_COMPUTER) {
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
    for (int j = 0; j < PLANES_PER_SEAT; ++j) {
        PlanePiece* plane = getPlane(planeKey(curPlayerIndex, j));
        if (plane == nullptr) continue;
        const int r = plane->getRouteGridIndex();
        if (isOnSquare(r)) {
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
    for (int j = 0; j < PLANES_PER_SEAT; ++j) {
        if (PlanePiece* own = getPlane(planeKey(curPlayerIndex, j))) own->setSelectable(false);
    }
    if (plane != nullptr) plane->moveStepByStep(diceNumber);
}

void LudoBoard::planePieceArrivedGrid(PlanePiece* plane, int routeIndex, bool jumpAllowed) {
    if (plane == nullptr) return;
    const int seat = plane->getSeatIndex();
    if (jumpAllowed) {
        const JumpResult jump = jumpFrom(seat, routeIndex, JumpReach::RING_BEFORE_HOME);
        if (jump.jump != Jump::NONE) {
            plane->fastMoveTo(jump.to);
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
    addKnockOutBlast(boardSprite, square);
    playEffect("sounds/effect_bomb.mp3");
}

std::vector<stage::Holder<PlanePiece>> LudoBoard::getOtherPlanesOnGrid(PlanePiece* plane) const {
    std::vector<stage::Holder<PlanePiece>> others;
    if (plane == nullptr || !isOnSquare(plane->getRouteGridIndex())) return others;
    const int grid = getGridIndex(plane->getSeatIndex(), plane->getRouteGridIndex());
    if (grid < 0) return others;
    forEachPlaneOnGrid(grid, [&others, plane](PlanePiece* other) {
        if (other != plane) others.emplace_back(other);
    });
    return others;
}

void LudoBoard::planeArrivedAirport(int seat) {
    if (seat < 0 || seat >= static_cast<int>(airports.size())) return;
    airports[static_cast<std::size_t>(seat)]->runAction(stage::Sequence::create({
        stage::ScaleBy::create(kBumpDownSeconds, kBumpScale),
        stage::ScaleTo::create(kBumpUpSeconds, 1.0f),
    }));
    bool allHome = true;
    for (int j = 0; j < PLANES_PER_SEAT; ++j) {
        const PlanePiece* plane = getPlane(planeKey(seat, j));
        allHome = allHome && plane != nullptr && plane->getRouteGridIndex() == ROUTE_FINISHED;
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
    if (!winnerCallback) return;
    const std::function<void(int)> callback = winnerCallback;  // the callback may replace itself
    callback(seat);
}

void LudoBoard::restartGame() {
    for (const auto& [key, plane] : planes) plane->resetPlane();
    diceNumber = -1;
    curPlayerIndex = -1;
    startGame();
}

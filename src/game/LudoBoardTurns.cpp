// Turn flow: whose turn it is, the roll, the planes a roll offers, the move and where the plane lands (jumps,
// knock-outs, stacks), the extra roll after a six and the end of the game, each as the rules model decides it and
// shown with its sounds, notices and pauses.
#include <algorithm>
#include <array>
#include <iterator>
#include <utility>
#include <vector>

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
    std::array<int, 6> takeOff{};
    int takeOffNumbers = 0;
    for (int k = 0; k < 6; ++k) {
        takeOff[k] = data->getFlyNumberState(k) ? 1 : 0;
        takeOffNumbers += takeOff[k];
    }
    std::array<int, SEATS> types{};
    int occupied = 0;
    for (int i = 0; i < SEATS; ++i) {
        types[i] = data->getPlayerType(i);
        occupied += types[i] != PLAYER_EMPTY ? 1 : 0;
    }
    // The settings never store such a record, but a hand-edited store can: with no take-off number no plane
    // ever starts, and with every seat empty there is nobody to play. The first-run settings stand in.
    if (takeOffNumbers == 0) {
        stage::log("LudoBoard: no take-off number stored; taking off on 1, 3 and 5");
        for (int k = 0; k < 6; ++k) takeOff[k] = k % 2 == 0 ? 1 : 0;
    }
    if (occupied == 0) {
        stage::log("LudoBoard: every seat stored empty; green for a person against yellow for the computer");
        std::copy(std::begin(FIRST_RUN_PLAYERS), std::end(FIRST_RUN_PLAYERS), types.begin());
    }
    setUpFrom(LudoModel::newGame(types, takeOff, data->getIsStractMove()), false);
}

// ---- turn order ----

int LudoBoard::nextSeatIndex() const { return LudoModel::nextSeat(modelState(), curPlayerIndex); }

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
    if (room != nullptr) {
        readyForRoom();
        return;
    }
    // Saved from here until the roll is played: a roll left unplayed is rolled again, to the same number.
    if (getPlayerType(curPlayerIndex) != PLAYER_EMPTY) settle(modelState());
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
    if (room != nullptr && curPlayerIndex != roomSeat) return false;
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
    if (room != nullptr) {
        roomRollShown();
        return;
    }
    if (getPlayerType(curPlayerIndex) == PLAYER_COMPUTER) {
        aiMove();
        return;
    }
    if (diceNumber == 6) {
        playEffect("sounds/effect_yee.wav");
        OroToastManager::showToastWithPlist("dice_once_more", kNoticeSeconds);
    }
    const LudoModel::StepResult rolled = LudoModel::step(modelState(), LudoModel::Action::roll(diceNumber));
    const unsigned offer = rolled.accepted() ? LudoModel::offeredPlanes(rolled.state) : 0;
    offerPlanes(offer);
    // Nothing to pick ends the turn. With a take-off number this only happens to planes a stored text marked
    // finished beyond 57: waiting for a pick would stall the game for good.
    if (offer == 0) {
        playEffect("sounds/effect_alert.mp3");
        OroToastManager::showToastWithPlist("cannot_fly", kNoticeSeconds);
        recordMove(-1);
        playerFinishedMove();
    }
}

void LudoBoard::offerPlanes(unsigned offer) {
    // Parked planes first, then the planes on squares in the squares' order: the order in which they rise.
    std::vector<std::pair<int, PlanePiece*>> onSquares;
    for (int j = 0; j < PLANES_PER_SEAT; ++j) {
        PlanePiece* plane = getPlane(planeKey(curPlayerIndex, j));
        if (plane == nullptr || (offer & (1u << j)) == 0) continue;
        const int r = plane->getRouteGridIndex();
        if (isOnSquare(r)) {
            onSquares.emplace_back(ROUTE_GRID[curPlayerIndex][r], plane);
        } else {
            plane->setSelectable(true);
        }
    }
    std::sort(onSquares.begin(), onSquares.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [grid, plane] : onSquares) plane->setSelectable(true);
}

void LudoBoard::withdrawOffer() {
    for (int j = 0; j < PLANES_PER_SEAT; ++j) {
        if (PlanePiece* own = getPlane(planeKey(curPlayerIndex, j))) own->setSelectable(false);
    }
}

void LudoBoard::movePlanePiece(PlanePiece* plane) {
    withdrawOffer();
    if (plane == nullptr) return;
    if (room != nullptr) {
        askRoomPick(plane);
        return;
    }
    recordMove(plane->getPlaneIndex());
    plane->moveStepByStep(diceNumber);
}

void LudoBoard::recordMove(int plane) const {
    if (moveRecorder) moveRecorder(curPlayerIndex, diceNumber, plane);
}

void LudoBoard::planePieceArrivedGrid(PlanePiece* plane, int routeIndex, bool jumpAllowed) {
    if (plane == nullptr) return;
    const int seat = plane->getSeatIndex();
    const int key = planeKey(seat, plane->getPlaneIndex());
    // The landing as the model played the move; a plane that arrives outside a planned move (flown by hand) gets
    // the landing rules where it stands.
    LudoModel::Outcome landing;
    const LudoModel::Outcome* outcome = &move;
    if (key != movePlaneKey) {
        LudoModel::GameState state = modelState();
        LudoModel::arrive(state, seat, plane->getPlaneIndex(), jumpAllowed, landing);
        outcome = &landing;
    }
    if (jumpAllowed) {
        for (const LudoModel::Event& event : outcome->events) {
            const bool jump =
                event.kind == LudoModel::EventKind::COLOUR_JUMP || event.kind == LudoModel::EventKind::SHORTCUT;
            if (jump && event.from == routeIndex) {
                plane->fastMoveTo(event.to);
                return;
            }
        }
    }

    std::vector<stage::Holder<PlanePiece>> victims;
    std::vector<stage::Holder<PlanePiece>> stack;
    for (const LudoModel::Event& event : outcome->events) {
        if (event.kind == LudoModel::EventKind::KNOCKED_OUT) {
            if (PlanePiece* victim = getPlane(planeKey(event.seat, event.plane))) victims.emplace_back(victim);
        } else if (event.kind == LudoModel::EventKind::STACKED) {
            for (int k = 0; k < SEATS * PLANES_PER_SEAT; ++k) {
                PlanePiece* member = (event.keys & (1u << k)) != 0 ? getPlane(k) : nullptr;
                if (member != nullptr && member != plane) stack.emplace_back(member);
            }
            stack.emplace_back(plane);
        }
    }
    const stage::Vec2 square = getPiecePosition(seat, routeIndex);
    // Both only on a square that a stored text crowded with two seats' planes.
    if (!victims.empty()) knockOut(victims, square);
    if (!stack.empty()) stackPlanes(stack, square);
    finishMoveAfter(victims.empty() ? kRestPause : kKnockOutPause);
}

void LudoBoard::stackPlanes(std::vector<stage::Holder<PlanePiece>>& stack, stage::Vec2 square) {
    // At rest the z-order is the plane index order.
    std::stable_sort(stack.begin(), stack.end(),
                     [](const auto& a, const auto& b) { return a->getLocalZOrder() < b->getLocalZOrder(); });
    // A stack is one seat's: four planes at most, one place each.
    for (std::size_t k = 0; k < stack.size() && k < std::size(STACK_OFFSETS); ++k) {
        stack[k]->runAction(stage::MoveTo::create(kStackMoveSeconds, square + STACK_OFFSETS[k]));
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
    if (modelState().allHome(seat)) {
        endMove();
        showGameOver(seat);
    } else {
        playerFinishedMove();
    }
}

void LudoBoard::playerFinishedMove() {
    endMove();
    // The model ends the turn: the extra roll of a six (whatever the move did), or the next seat.
    LudoModel::GameState state = modelState(LudoModel::Phase::PICK);
    LudoModel::Outcome ending;
    LudoModel::endTurn(state, ending);
    if (const LudoModel::Event* next = ending.find(LudoModel::EventKind::NEXT_SEAT)) setCurPlayer(next->seat);
    settle(state);
    if (settledCallback) {
        const std::function<void()> callback = settledCallback;  // the callback may replace itself
        callback();
    }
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

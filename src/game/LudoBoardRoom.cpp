// A room's game on the board. The server judges and draws every roll; the board is only its view: each change it
// accepted is shown in revision order with the same animations, sounds and pauses as a local turn, and checked to
// end where the server said. This device's seat rolls and picks by touch, which asks the server instead of moving.
#include <algorithm>
#include <utility>

#include "data/OroSoundEngine.h"
#include "game/LudoBoard.h"
#include "game/LudoRules.h"
#include "game/PlanePiece.h"
#include "game/RandomDice.h"
#include "net/RoomSession.h"
#include "stage/base/log.h"
#include "stage/scene/sprite.h"
#include "utils/OroToastManager.h"

namespace {
constexpr float kRoomNoticeSeconds = 4.0f;
}  // namespace

using namespace LudoRules;

LudoBoard* LudoBoard::createForRoom(LudoNet::RoomSession* session) { return stage::create<LudoBoard>(session); }

bool LudoBoard::init(LudoNet::RoomSession* session) {
    if (session == nullptr || !session->inRoom()) return false;
    room = session;
    roomSeat = session->mySeat();
    return init();
}

bool LudoBoard::setUpFromRoom() {
    const LudoModel::GameState state = room->game();
    if (LudoModel::brokenInvariant(state) != nullptr) {
        stage::log("LudoBoard: the room's game breaks the rules: %s", LudoModel::brokenInvariant(state));
        return false;
    }
    setUpFrom(state, true);
    setCurPlayer(state.current);
    dice->setRollRequest([this] {
        roomRest = -1;
        room->roll();
    });
    if (state.phase == LudoModel::Phase::PICK) roomPendingRoll = state.dice;
    if (state.phase == LudoModel::Phase::OVER) roomWinner = state.winner;
    return true;
}

void LudoBoard::moveArrived(const LudoServer::Change& change) {
    if (room == nullptr || roomLost) return;
    roomMoves.push_back(std::make_shared<const LudoServer::Change>(change));
    playRoomMoves();
}

void LudoBoard::readyForRoom() {
    if (!roomGame.empty() && !shows(roomGame)) {
        lostRoom("the move did not end where the server's did");
        return;
    }
    roomGame.clear();
    roomShowing = false;
    roomAwaitsPick = false;
    roomRest = 0;
    if (roomWinner >= 0) {
        // Set up from a finished game: nothing moves, the winner is announced.
        roomShowing = true;
        showGameOver(std::exchange(roomWinner, -1));
        return;
    }
    if (roomPendingRoll > 0) {
        // Set up between a roll and its pick: the roll is shown again, and offers what it offered.
        roomShowing = true;
        roomRollMine = curPlayerIndex == roomSeat && room->myTurn();
        dice->rollTo(std::exchange(roomPendingRoll, 0));
        return;
    }
    playRoomMoves();
}

void LudoBoard::playRoomMoves() {
    if (roomShowing || roomLost) return;
    if (roomMoves.empty()) {
        // At rest with nothing to show: this device's seat decides, if it is its turn.
        const bool mine = curPlayerIndex == roomSeat && room->myTurn();
        if (!roomAwaitsPick && mine && !dice->isRounding() && !dice->isCanClick()) {
            dice->setDiceOwner(curPlayerIndex);
            dice->setCanClick(true);
        }
        return;
    }
    const std::shared_ptr<const LudoServer::Change> next = std::move(roomMoves.front());
    roomMoves.pop_front();
    const LudoServer::Change& change = *next;
    if (change.seat != curPlayerIndex) {
        lostRoom("a change for a seat whose turn it is not");
        return;
    }
    roomGame = change.game;
    roomShowing = true;
    roomRest = -1;
    if (change.kind == LudoServer::ChangeKind::ROLL) {
        if (roomAwaitsPick) {
            lostRoom("a roll while a pick was due");
            return;
        }
        dice->setCanClick(false);
        roomRollMine = change.seat == roomSeat && !change.byComputer;
        dice->rollTo(change.value);
        return;
    }
    PlanePiece* plane = getPlane(planeKey(curPlayerIndex, change.value));
    if (!roomAwaitsPick || plane == nullptr) {
        lostRoom("a pick without its roll");
        return;
    }
    roomAwaitsPick = false;
    withdrawOffer();
    recordMove(change.value);
    plane->moveStepByStep(diceNumber);
}

void LudoBoard::roomRollShown() {
    const LudoModel::StepResult rolled = LudoModel::step(modelState(), LudoModel::Action::roll(diceNumber));
    if (!rolled.accepted()) {
        lostRoom("a roll the game does not take");
        return;
    }
    const unsigned offer = LudoModel::offeredPlanes(rolled.state);
    if (diceNumber == 6 && roomRollMine) {
        OroSoundEngine::getInstance()->playEffect("sounds/effect_yee.wav");
        OroToastManager::showToastWithPlist("dice_once_more", kRoomNoticeSeconds);
    }
    if (offer == 0) {
        // The server passed the turn in the same change.
        if (roomRollMine) {
            OroSoundEngine::getInstance()->playEffect("sounds/effect_alert.mp3");
            OroToastManager::showToastWithPlist("cannot_fly", kRoomNoticeSeconds);
        }
        recordMove(-1);
        playerFinishedMove();
        return;
    }
    if (!roomGame.empty() && !shows(roomGame)) {
        lostRoom("the roll did not offer what the server's did");
        return;
    }
    roomGame.clear();
    roomAwaitsPick = true;
    roomShowing = false;
    roomRest = 0;
    if (roomRollMine) offerPlanes(offer);
    playRoomMoves();
}

void LudoBoard::askRoomPick(PlanePiece* plane) {
    roomRest = -1;
    room->pick(plane->getPlaneIndex());
}

bool LudoBoard::shows(const std::string& compactGame) const {
    const std::optional<LudoModel::GameState> state = LudoModel::fromCompact(compactGame);
    if (!state) return false;
    const LudoModel::GameState here = modelState();
    return state->routes == here.routes && (state->phase == LudoModel::Phase::OVER || state->current == curPlayerIndex);
}

void LudoBoard::lostRoom(const char* why) {
    if (roomLost) return;
    roomLost = true;
    stage::log("LudoBoard: the room's game cannot be followed here (%s); it is set up again", why);
    if (lostCallback) {
        const std::function<void()> callback = lostCallback;
        callback();
    }
}

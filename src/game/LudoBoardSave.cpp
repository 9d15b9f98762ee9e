// The saved board text: one line that records a game in progress, e.g. 2#1=0=1=0=1=0#0=0=-1=12=-1=57#2=1=30=30=-1=-1
// (seat to move # take-off flags for 1..6 # per occupied seat: seat, player type, route index of planes 0..3).
// The text comes back from the store, which a user can edit: the rules model reads it (parseBoardText, bounded in
// length, surviving any content) and writes it.
#include "data/GameData.h"
#include "game/BoardText.h"
#include "game/LudoBoard.h"
#include "game/RandomDice.h"
#include "game/model/GameState.h"
#include "stage/base/log.h"

std::string LudoBoard::getBoardData() const {
    const LudoModel::GameState state = settled ? *settled : modelState();
    const std::string text = LudoModel::toBoardText(state);
    stage::log("tarnwig board data");
    stage::log("%s", text.c_str());
    // A finished game has nothing to resume either.
    if (!LudoModel::anyPlaneOnSquare(state) || state.phase == LudoModel::Phase::OVER) {
        stage::log("do not need to save");
        return "";
    }
    return text;
}

std::string LudoBoard::getDiceState() const { return settled ? settledDice : RandomDice::generatorState(); }

void LudoBoard::settle(const LudoModel::GameState& state) {
    settled = state;
    settledDice = RandomDice::generatorState();
}

bool LudoBoard::setBoardData(const std::string& text) {
    if (text.size() > BoardText::kMaxBytes) {
        stage::log("set game data: a text of %zu bytes, longer than any saved game: rejected", text.size());
        return false;
    }
    stage::log("set game data: %s", text.c_str());
    const std::optional<LudoModel::GameState> state =
        LudoModel::fromBoardText(text, GameData::getInstance()->getIsStractMove());
    if (!state) return false;
    setUpFrom(*state, true);
    setCurPlayer(state->current);
    return true;
}

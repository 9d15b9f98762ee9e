// The saved board text: one line that records a game in progress, e.g. 2#1=0=1=0=1=0#0=0=-1=12=-1=57#2=1=30=30=-1=-1
// (seat to move # take-off flags for 1..6 # per occupied seat: seat, player type, route index of planes 0..3).
// The text comes back from the store, which a user can edit: reading it must survive any content, and take time
// in proportion to a bounded length.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/BoardText.h"
#include "game/LudoBoard.h"
#include "game/LudoRules.h"
#include "game/PlanePiece.h"
#include "stage/base/log.h"
#include "stage/scene/sprite.h"
#include "utils/OroTools.h"

std::string LudoBoard::getBoardData() const {
    std::string text = OroTools::oroIntToStr(curPlayerIndex, -1);
    char flags[128];
    std::snprintf(flags, sizeof flags, "%d=%d=%d=%d=%d=%d", flyNumbers[0], flyNumbers[1], flyNumbers[2], flyNumbers[3],
                  flyNumbers[4], flyNumbers[5]);
    text += "#";
    text += flags;

    bool nothingOnBoard = true;
    for (int i = 0; i < 4; ++i) {
        if (playerTypes[i] == LudoRules::PLAYER_EMPTY) continue;
        std::string item = OroTools::oroIntToStr(i, -1) + "=" + OroTools::oroIntToStr(playerTypes[i], -1);
        for (int j = 0; j < 4; ++j) {
            const PlanePiece* plane = getPlane(i * 4 + j);
            if (plane == nullptr) continue;
            const int r = plane->getRouteGridIndex();
            item += '=';
            item += OroTools::oroIntToStr(r, -1);
            nothingOnBoard = nothingOnBoard && !LudoRules::isOnSquare(r);
        }
        text += "#" + item;
    }
    stage::log("tarnwig board data");
    stage::log("%s", text.c_str());
    if (nothingOnBoard) {
        stage::log("do not need to save");
        return "";
    }
    return text;
}

bool LudoBoard::setBoardData(const std::string& text) {
    if (text.size() > BoardText::kMaxBytes) {
        stage::log("set game data: a text of %zu bytes, longer than any saved game: rejected", text.size());
        return false;
    }
    stage::log("set game data: %s", text.c_str());
    const std::optional<BoardText> game = parseBoardText(text);
    if (!game) return false;
    for (int k = 0; k < 6; ++k) flyNumbers[k] = game->flyNumbers[k];
    updateFlyNumberAverage();
    for (int& type : playerTypes) type = 2;
    for (int n = 0; n < game->seatCount; ++n) {
        const BoardText::Seat& entry = game->seats[n];
        playerTypes[entry.seat] = entry.type;
        for (int j = 0; j < 4; ++j) addPlane(entry.seat, j, entry.routes[j], true);
    }
    setCurPlayer(game->current);
    return true;
}

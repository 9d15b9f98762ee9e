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

namespace {
// As atoi reads a piece (leading blanks, optional sign, leading digits, else 0), but a number beyond the int range
// saturates instead of being undefined, so that it then fails the range checks.
int readInt(const std::string& piece) {
    const long long value = std::strtoll(piece.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}
}  // namespace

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

std::optional<BoardText> parseBoardText(const std::string& text) {
    if (text.size() > BoardText::kMaxBytes) return std::nullopt;
    const std::vector<std::string> items = OroTools::oroSplit(text, "#");
    if (items.size() < 4) return std::nullopt;
    BoardText game;
    game.current = readInt(items[0]);
    if (game.current < 0 || game.current > 3) return std::nullopt;

    const std::vector<std::string> flags = OroTools::oroSplit(items[1], "=");
    if (flags.size() != 6) return std::nullopt;
    bool anyTakeOff = false;
    for (std::size_t k = 0; k < 6; ++k) {
        game.flyNumbers[k] = readInt(flags[k]);
        anyTakeOff = anyTakeOff || game.flyNumbers[k] > 0;
    }
    // No number to take off on: no plane could ever start, and the computer's threshold would have no mean.
    if (!anyTakeOff) return std::nullopt;

    bool seatRead[4] = {false, false, false, false};
    bool someSeatCanWin = false;
    for (std::size_t n = 2; n < items.size(); ++n) {
        // Four seats at most, each once: a further item repeats a seat or is not a seat.
        if (game.seatCount == 4) return std::nullopt;
        const std::vector<std::string> fields = OroTools::oroSplit(items[n], "=");
        if (fields.size() != 6) return std::nullopt;
        BoardText::Seat& entry = game.seats[game.seatCount];
        entry.seat = readInt(fields[0]);
        if (entry.seat < 0 || entry.seat > 3 || seatRead[entry.seat]) return std::nullopt;
        entry.type = readInt(fields[1]);
        // A type the writer never writes would leave a seat that never takes its turn.
        if (entry.type != 0 && entry.type != 1) return std::nullopt;
        seatRead[entry.seat] = true;
        int home = 0;
        bool beyondTheEnd = false;
        for (int j = 0; j < 4; ++j) {
            const int route = readInt(fields[static_cast<std::size_t>(2 + j)]);
            entry.routes[j] = route;
            home += route == 57 ? 1 : 0;
            beyondTheEnd = beyondTheEnd || route > 57;
        }
        someSeatCanWin = someSeatCanWin || (home < 4 && !beyondTheEnd);
        ++game.seatCount;
    }
    // A game that no seat can win never ends: every seat is home already, or has a plane marked beyond the end,
    // which no move reaches and which never counts as home.
    if (!someSeatCanWin) return std::nullopt;
    return game;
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

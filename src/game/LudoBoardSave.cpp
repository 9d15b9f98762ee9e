// The saved board text: one line that records a game in progress, e.g. 2#1=0=1=0=1=0#0=0=-1=12=-1=57#2=1=30=30=-1=-1
// (seat to move # take-off flags for 1..6 # per occupied seat: seat, player type, route index of planes 0..3).
// The text comes back from the store, which a user can edit: reading it must survive any content.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/LudoBoard.h"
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
    std::snprintf(flags, sizeof flags, "%d=%d=%d=%d=%d=%d", flyNumbers[0], flyNumbers[1], flyNumbers[2],
                  flyNumbers[3], flyNumbers[4], flyNumbers[5]);
    text += "#";
    text += flags;

    bool nothingOnBoard = true;
    for (int i = 0; i < 4; ++i) {
        if (playerTypes[i] == 2) continue;
        std::string item = OroTools::oroIntToStr(i, -1) + "=" + OroTools::oroIntToStr(playerTypes[i], -1);
        for (int j = 0; j < 4; ++j) {
            const PlanePiece* plane = getPlane(i * 4 + j);
            if (plane == nullptr) continue;
            const int r = plane->getRouteGridIndex();
            item += '=';
            item += OroTools::oroIntToStr(r, -1);
            nothingOnBoard = nothingOnBoard && (r < 0 || r > 56);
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
    stage::log("set game data: %s", text.c_str());
    const std::vector<std::string> items = OroTools::oroSplit(text, "#");
    if (items.size() < 4) return false;
    const int current = readInt(items[0]);
    if (current < 0 || current > 3) return false;

    const std::vector<std::string> flags = OroTools::oroSplit(items[1], "=");
    if (flags.size() != 6) return false;
    bool anyTakeOff = false;
    for (std::size_t k = 0; k < 6; ++k) {
        flyNumbers[k] = readInt(flags[k]);
        anyTakeOff = anyTakeOff || flyNumbers[k] > 0;
    }
    // No number to take off on: no plane could ever start, and the computer's threshold would have no mean.
    if (!anyTakeOff) return false;
    updateFlyNumberAverage();

    for (int& type : playerTypes) type = 2;
    std::vector<int> created;  // plane keys made by this call, removed again on rejection
    auto reject = [this, &created] {
        for (const int key : created) {
            if (PlanePiece* plane = getPlane(key)) plane->removeFromParent();
            planes.erase(key);
        }
        return false;
    };
    bool seatRead[4] = {false, false, false, false};
    bool someSeatCanWin = false;
    for (std::size_t n = 2; n < items.size(); ++n) {
        const std::vector<std::string> fields = OroTools::oroSplit(items[n], "=");
        if (fields.size() != 6) return reject();
        const int seat = readInt(fields[0]);
        if (seat < 0 || seat > 3 || seatRead[seat]) return reject();
        const int type = readInt(fields[1]);
        // A type the writer never writes would leave a seat that never takes its turn.
        if (type != 0 && type != 1) return reject();
        seatRead[seat] = true;
        playerTypes[seat] = type;
        int home = 0;
        bool beyondTheEnd = false;
        for (int j = 0; j < 4; ++j) {
            const int route = readInt(fields[static_cast<std::size_t>(2 + j)]);
            home += route == 57 ? 1 : 0;
            beyondTheEnd = beyondTheEnd || route > 57;
            addPlane(seat, j, route, true);
            created.push_back(seat * 4 + j);
        }
        someSeatCanWin = someSeatCanWin || (home < 4 && !beyondTheEnd);
    }
    // A game that no seat can win never ends: every seat is home already, or has a plane marked beyond the end,
    // which no move reaches and which never counts as home.
    if (!someSeatCanWin) return reject();
    setCurPlayer(current);
    return true;
}

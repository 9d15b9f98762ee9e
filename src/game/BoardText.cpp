// The saved board text read into plain values: one pass, bounded in length, surviving any content (the text comes
// back from a store that a user can edit).
#include "game/BoardText.h"

#include <climits>
#include <cstdlib>
#include <vector>

namespace {
// As atoi reads a piece (leading blanks, optional sign, leading digits, else 0), but a number beyond the int range
// saturates instead of being undefined, so that it then fails the range checks.
int readInt(const std::string& piece) {
    const long long value = std::strtoll(piece.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// The pieces between the separators: an empty piece between two adjacent ones is kept, a separator at the very end
// adds none, the empty text has none (as the module's own split reads the text).
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    return pieces;
}
}  // namespace

std::optional<BoardText> parseBoardText(const std::string& text) {
    if (text.size() > BoardText::kMaxBytes) return std::nullopt;
    const std::vector<std::string> items = split(text, '#');
    if (items.size() < 4) return std::nullopt;
    BoardText game;
    game.current = readInt(items[0]);
    if (game.current < 0 || game.current > 3) return std::nullopt;

    const std::vector<std::string> flags = split(items[1], '=');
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
        const std::vector<std::string> fields = split(items[n], '=');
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

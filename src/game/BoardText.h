// The saved board text read into plain values, without a board: what the menu checks before it offers to
// continue, and what the board sets itself up from, so that whatever is offered is what resumes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

struct BoardText {
    /// Far above the longest text the writer makes (about 100 bytes); a longer one is refused unread.
    static constexpr std::size_t kMaxBytes = 4096;

    struct Seat {
        int seat = 0;
        int type = 0;        // 0 person, 1 computer
        int routes[4] = {};  // route index of planes 0..3, as written
    };

    int current = 0;
    int flyNumbers[6] = {};
    Seat seats[4];      // in the order of the text
    int seatCount = 0;  // 2..4
};

/// The game a board text holds, or nothing when the board would reject it: too long, too few items, a seat or
/// player type out of range, a field count other than six, a seat listed twice, no take-off number, or a game no
/// seat can still win. One pass over the text.
std::optional<BoardText> parseBoardText(const std::string& text);

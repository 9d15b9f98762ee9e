/*
 * Answers questions about where planes stand, builds new games, and turns game states into text
 * and back. Positions are stored as route indices of each seat; gridOf translates them to squares
 * shared by all seats, and counting, blocking and the resume check rest on that translation. The
 * board text drops phase, dice and winner, so a game read from it waits for a roll. The compact
 * text keeps them, packed as varints inside base64url; reading it reverses the packing step by
 * step and ends in brokenInvariant, so a decoded state is handed out only when it passes.
 */
#include "game/model/GameState.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "game/BoardText.h"

using namespace LudoRules;

namespace LudoModel {

int GameState::flyNumberAverage() const {
    int sum = 0;
    int count = 0;
    for (int k = 0; k < 6; ++k) {
        if (flyNumbers[k] > 0) {
            sum += k + 1;
            ++count;
        }
    }
    if (count == 0) return 3;
    // Flags on 5 and 6 give 11 / 2 = 5.5, rounded up to 6; flags on 1, 3 and 5 give 9 / 3 = 3.
    // Without the casts the integer division would drop the fraction before ceil sees it.
    return static_cast<int>(std::ceil(static_cast<float>(sum) / static_cast<float>(count)));
}

int GameState::gridOf(int seat, int plane) const {
    if (!occupied(seat) || plane < 0 || plane >= PLANES_PER_SEAT) return -1;
    const int r = routes[seat][plane];
    // A stored text may hold a route number outside the table, so the square test must come before
    // the lookup.
    return isOnSquare(r) ? ROUTE_GRID[seat][r] : -1;
}

// Compares grid squares, since the same route index can mean different squares for two seats.
// `grid` must be a real square: -1 would match every parked or finished plane of the other seats.
int GameState::otherSeatsOn(int grid, int seat) const {
    int count = 0;
    for (int s = 0; s < SEATS; ++s) {
        if (s == seat) continue;
        for (int j = 0; j < PLANES_PER_SEAT; ++j) count += gridOf(s, j) == grid ? 1 : 0;
    }
    return count;
}

bool GameState::isBlocked(int seat, int routeIndex) const {
    if (seat < 0 || seat >= SEATS || !isOnSquare(routeIndex)) return false;
    // The two planes may belong to different seats; the seat's own planes do not count.
    return otherSeatsOn(ROUTE_GRID[seat][routeIndex], seat) >= 2;
}

bool GameState::allHome(int seat) const {
    if (!occupied(seat)) return false;
    for (int j = 0; j < PLANES_PER_SEAT; ++j) {
        if (routes[seat][j] != ROUTE_FINISHED) return false;
    }
    return true;
}

int nextSeat(const GameState& state, int current) {
    // Seat 3 wraps to 0. For a value that is no seat the search begins at seat 0 itself instead of
    // the seat after it.
    int candidate = current < 0 || current >= SEATS ? 0 : (current + 1) % SEATS;
    // At most three more looks: the fourth candidate is the current seat itself.
    for (int looks = 0; looks < SEATS - 1 && !state.occupied(candidate); ++looks) candidate = (candidate + 1) % SEATS;
    return candidate;
}

GameState newGame(const std::array<int, SEATS>& playerTypes, const std::array<int, 6>& flyNumbers, bool exactFinish) {
    GameState state;
    state.playerTypes = playerTypes;
    state.flyNumbers = flyNumbers;
    state.exactFinish = exactFinish;
    // -1 is no seat, so seat 0 is looked at first. The player types must already be in place.
    state.current = nextSeat(state, -1);
    return state;
}

// ---- board text ----

std::optional<GameState> fromBoardText(const std::string& text, bool exactFinish) {
    const std::optional<BoardText> game = parseBoardText(text);
    if (!game) return std::nullopt;
    GameState state;
    state.exactFinish = exactFinish;
    for (int k = 0; k < 6; ++k) state.flyNumbers[k] = game->flyNumbers[k];
    for (int n = 0; n < game->seatCount; ++n) {
        const BoardText::Seat& entry = game->seats[n];
        state.playerTypes[entry.seat] = entry.type;
        for (int j = 0; j < PLANES_PER_SEAT; ++j) state.routes[entry.seat][j] = entry.routes[j];
    }
    // The text's seat may be empty or out of range, and occupied refuses both. With seat 2 the
    // sole occupied one and 0 to move, nextSeat looks at 1, then settles on 2.
    state.current = state.occupied(game->current) ? game->current : nextSeat(state, game->current);
    return state;
}

std::string toBoardText(const GameState& state) {
    std::string text = std::to_string(state.current);
    for (int k = 0; k < 6; ++k) {
        text += k == 0 ? '#' : '=';
        text += std::to_string(state.flyNumbers[k]);
    }
    for (int seat = 0; seat < SEATS; ++seat) {
        // An empty seat gets no entry; the reader leaves it at the defaults, empty with parked
        // planes.
        if (!state.occupied(seat)) continue;
        text += '#';
        text += std::to_string(seat);
        text += '=';
        text += std::to_string(state.playerTypes[seat]);
        for (int j = 0; j < PLANES_PER_SEAT; ++j) {
            text += '=';
            text += std::to_string(state.routes[seat][j]);
        }
    }
    return text;
}

bool anyPlaneOnSquare(const GameState& state) {
    for (int seat = 0; seat < SEATS; ++seat) {
        for (int j = 0; j < PLANES_PER_SEAT; ++j) {
            if (state.gridOf(seat, j) >= 0) return true;
        }
    }
    return false;
}

// ---- compact form ----

namespace {

constexpr std::uint8_t kCompactVersion = 1;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Writes seven bits to a byte, lowest first, with the top bit set while more follow. -1 becomes 1
// and takes one byte; 64 becomes 128 and takes two, 0x80 and 0x01.
void putVarint(std::vector<std::uint8_t>& out, int value) {
    // Zigzag: small magnitudes of either sign take one byte.
    auto u = (static_cast<std::uint32_t>(value) << 1) ^ static_cast<std::uint32_t>(value >> 31);
    while (u >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(u | 0x80));
        u >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(u));
}

// Reads one number and moves `at` past it. `value` is set only on success, but `at` may have
// advanced on failure, so a caller has to give up on the whole text.
bool getVarint(const std::vector<std::uint8_t>& in, std::size_t& at, int& value) {
    std::uint32_t u = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        if (at >= in.size()) return false;
        const std::uint8_t byte = in[at++];
        // Four bytes have filled 28 bits, so the fifth may bring four more. The mask also covers
        // its continuation bit, so a sixth byte is never read.
        if (shift == 28 && (byte & 0xF0) != 0) return false;  // beyond 32 bits
        u |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            // One state, one text: a number padded with empty high bytes is no encoding.
            if (byte == 0 && shift > 0) return false;
            // Undoes the zigzag: the lowest bit becomes a mask of all zeros or all ones. 1 gives 0
            // ^ 0xFFFFFFFF = -1, and 114 gives 57.
            value = static_cast<int>((u >> 1) ^ (~(u & 1) + 1));
            return true;
        }
    }
    return false;
}

std::string base64url(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    std::uint32_t bits = 0;
    int held = 0;
    for (const std::uint8_t byte : bytes) {
        // Bits already written may run off the top: fewer than six are still waiting here, and the
        // mask below picks out the current six.
        bits = (bits << 8) | byte;
        held += 8;
        while (held >= 6) {
            held -= 6;
            text += kAlphabet[(bits >> held) & 0x3F];
        }
    }
    // Two or four bits remain when the byte count is no multiple of three; they go to the top of a
    // last character with zeros below. The single byte 0x01 gives A, then Q (1 << 4 = 16).
    if (held > 0) text += kAlphabet[(bits << (6 - held)) & 0x3F];
    return text;
}

std::optional<std::vector<std::uint8_t>> fromBase64url(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    std::uint32_t bits = 0;
    int held = 0;
    for (const char c : text) {
        int v = -1;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '-')
            v = 62;
        else if (c == '_')
            v = 63;
        if (v < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            // The cast cuts off the bits of earlier bytes, which still stand higher up in `bits`.
            bytes.push_back(static_cast<std::uint8_t>(bits >> held));
        }
    }
    // Left-over bits are padding of the last byte and must be zero; a whole left-over character is no encoding.
    if (held >= 6 || (bits & ((1u << held) - 1)) != 0) return std::nullopt;
    return bytes;
}

// The longest state: three bytes of version, types and finish, then 26 varints of five bytes, in base64.
constexpr std::size_t kMaxCompactChars = 180;

}  // namespace

// The order of the fields must match fromCompact. The types come before the routes because they
// decide which seats have routes in the text at all.
std::string toCompact(const GameState& state) {
    std::vector<std::uint8_t> bytes;
    bytes.push_back(kCompactVersion);
    std::uint8_t types = 0;
    // Two bits per seat, seat 0 lowest: type 1 in seat 2 adds 1 << 4 = 16.
    for (int seat = 0; seat < SEATS; ++seat)
        types |= static_cast<std::uint8_t>((state.playerTypes[seat] & 3) << (2 * seat));
    bytes.push_back(types);
    bytes.push_back(state.exactFinish ? 1 : 0);
    for (const int flag : state.flyNumbers) putVarint(bytes, flag);
    putVarint(bytes, state.current);
    putVarint(bytes, static_cast<int>(state.phase));
    putVarint(bytes, state.dice);
    putVarint(bytes, state.winner);
    for (int seat = 0; seat < SEATS; ++seat) {
        if (!state.occupied(seat)) continue;
        for (int j = 0; j < PLANES_PER_SEAT; ++j) putVarint(bytes, state.routes[seat][j]);
    }
    return base64url(bytes);
}

std::optional<GameState> fromCompact(std::string_view text) {
    // Tested before decoding, so that an overlong text costs no memory.
    if (text.size() > kMaxCompactChars) return std::nullopt;
    const std::optional<std::vector<std::uint8_t>> decoded = fromBase64url(text);
    if (!decoded || decoded->size() < 3 || (*decoded)[0] != kCompactVersion) return std::nullopt;
    const std::vector<std::uint8_t>& bytes = *decoded;
    GameState state;
    for (int seat = 0; seat < SEATS; ++seat) state.playerTypes[seat] = (bytes[1] >> (2 * seat)) & 3;
    // Another value would read as false and give one state a second text.
    if (bytes[2] > 1) return std::nullopt;
    state.exactFinish = bytes[2] == 1;
    std::size_t at = 3;
    for (int& flag : state.flyNumbers) {
        if (!getVarint(bytes, at, flag)) return std::nullopt;
    }
    int phase = 0;
    if (!getVarint(bytes, at, state.current) || !getVarint(bytes, at, phase) || !getVarint(bytes, at, state.dice) ||
        !getVarint(bytes, at, state.winner)) {
        return std::nullopt;
    }
    // Checked while still an int: Phase holds one byte, so a cast of 256 would turn into ROLL.
    if (phase < 0 || phase > static_cast<int>(Phase::OVER)) return std::nullopt;
    state.phase = static_cast<Phase>(phase);
    for (int seat = 0; seat < SEATS; ++seat) {
        if (!state.occupied(seat)) continue;
        for (int j = 0; j < PLANES_PER_SEAT; ++j) {
            if (!getVarint(bytes, at, state.routes[seat][j])) return std::nullopt;
        }
    }
    // Bytes left after the last route refuse the text, as does a state that decodes well but
    // breaks a rule.
    if (at != bytes.size() || brokenInvariant(state) != nullptr) return std::nullopt;
    return state;
}

// Gives the first breach found, as a string literal the caller must not free. Route numbers of
// occupied seats are not judged, since a stored text may hold any.
const char* brokenInvariant(const GameState& state) {
    int occupiedSeats = 0;
    for (int seat = 0; seat < SEATS; ++seat) {
        const int type = state.playerTypes[seat];
        if (type != PLAYER_PERSON && type != PLAYER_COMPUTER && type != PLAYER_EMPTY) return "player type out of range";
        if (type == PLAYER_EMPTY) {
            for (int j = 0; j < PLANES_PER_SEAT; ++j) {
                if (state.routes[seat][j] != ROUTE_PARKED) return "a plane of an empty seat is in play";
            }
        } else {
            ++occupiedSeats;
        }
    }
    if (occupiedSeats == 0) return "no seat is occupied";
    bool anyTakeOff = false;
    for (const int flag : state.flyNumbers) anyTakeOff = anyTakeOff || flag > 0;
    if (!anyTakeOff) return "no take-off number";
    if (!state.occupied(state.current)) return "the seat to move is empty";
    switch (state.phase) {
        case Phase::ROLL:
            if (state.dice != -1) return "a dice value while waiting for a roll";
            if (state.winner != -1) return "a winner while the game goes on";
            break;
        case Phase::PICK:
            if (state.dice < 1 || state.dice > 6) return "no dice value while waiting for a pick";
            if (state.winner != -1) return "a winner while the game goes on";
            break;
        case Phase::OVER:
            if (state.dice != -1) return "a dice value after the game";
            // allHome is false for a winner that is no seat, so -1 is caught here too.
            if (!state.allHome(state.winner)) return "a winner without four planes home";
            break;
        default: return "phase out of range";
    }
    return nullptr;
}

}  // namespace LudoModel

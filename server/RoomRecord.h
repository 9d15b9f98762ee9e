// A room as text, for the stores: versioned JSON with the game in its compact form. The record holds the revision
// at its top, so that a store writes it only over the revision it read (compare-and-set). Reading trusts nothing:
// a record is outside input, and every field is checked against the others before a room is made of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/Room.h"

namespace LudoServer {

class RoomRecord {
public:
    /// The record's format, as written: 2 adds the tail of recent changes. A reader takes 1 too (a room stored
    /// by the server before, read back with an empty tail: its devices are sent the whole room) and refuses any
    /// other.
    static constexpr int FORMAT = 2;
    static constexpr int OLDEST_FORMAT = 1;
    /// The longest record read, in bytes: four seats of their recent answers fit many times over.
    static constexpr std::size_t MAX_BYTES = 1 << 20;

    /// The whole room. It holds the secret seed (the room cannot go on without it): a store is as private as the
    /// server. Tokens are kept only as their SHA-256, so a leaked record takes no seat.
    static std::string write(const Room& room);
    /// The room of a record, or nothing with the reason it was refused.
    static std::optional<Room> read(std::string_view text, std::string& reason, Entropy entropy = systemEntropy);
};

}  // namespace LudoServer

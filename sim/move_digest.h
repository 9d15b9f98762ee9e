// The record of a game's rolls and its digest: what says that two engines played the same games.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

/// A SHA-256 digest.
using Digest = std::array<std::uint8_t, 32>;

/// Every roll of one game in order, three bytes each: the seat, the roll, the plane moved (255 for a pass).
class MoveRecord {
public:
    /// `plane` -1 is a pass.
    void add(int seat, int roll, int plane);
    /// The rolls recorded.
    int size() const { return static_cast<int>(bytes_.size() / 3); }
    /// SHA-256 of the bytes.
    Digest digest() const;

private:
    std::vector<std::uint8_t> bytes_;
};

/// A run's digest: SHA-256 of its games' digests, in game order.
Digest runDigest(const std::vector<Digest>& games);

/// Lower-case hexadecimal.
std::string hex(const Digest& digest);

}  // namespace sim

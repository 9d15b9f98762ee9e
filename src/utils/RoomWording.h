// The player's words for a room's state: why it could not be had, and how its connection stands.
#pragma once

#include <string>

#include "net/RoomSession.h"

namespace RoomWording {

/// The text key of `failure`'s sentence; null for Failure::NONE.
const char* failureKey(LudoNet::Failure failure);
/// The sentence of `failure` in the device's language; empty for Failure::NONE.
std::string failureText(LudoNet::Failure failure);
/// The line under a room's panel: connecting, retrying in N s, or why it failed; empty while online or idle.
std::string linkText(const LudoNet::RoomSession& session);
/// The text of `key` with its "%d" or "%s" replaced by `value`.
std::string filled(const char* key, const std::string& value);

}  // namespace RoomWording

/*
 * Maps room failures and link states to keys of the text dictionary and returns the texts found
 * there. linkText draws on failureText and filled, and failureText on failureKey. Nothing is
 * stored, so a caller showing the retry countdown has to ask again to see it move.
 */
#include "utils/RoomWording.h"

#include <algorithm>
#include <cmath>

#include "utils/OroTextManager.h"

namespace RoomWording {

const char* failureKey(LudoNet::Failure failure) {
    using LudoNet::Failure;
    switch (failure) {
        case Failure::NONE: return nullptr;
        case Failure::NO_SERVER: return "failure_no_server";
        case Failure::NO_ROOM: return "failure_no_room";
        case Failure::ROOM_FULL: return "failure_room_full";
        case Failure::STARTED: return "failure_started";
        case Failure::VERSION: return "failure_version";
        case Failure::GONE: return "failure_gone";
        case Failure::INTERNAL: return "failure_internal";
    }
    // Reached only by a value outside the cases above, which then reads as an internal failure.
    return "failure_internal";
}

std::string failureText(LudoNet::Failure failure) {
    const char* key = failureKey(failure);
    return key == nullptr ? std::string() : OroTextManager::text(key);
}

std::string filled(const char* key, const std::string& value) {
    std::string text = OroTextManager::text(key);
    OroTextManager::replaceAll(text, "%d", value);
    OroTextManager::replaceAll(text, "%s", value);
    return text;
}

std::string linkText(const LudoNet::RoomSession& session) {
    using LudoNet::Link;
    switch (session.link()) {
        case Link::IDLE:
        case Link::ONLINE: return {};
        case Link::CONNECTING: return OroTextManager::text("room_connecting");
        case Link::RETRYING: {
            // Whole seconds, never "0 s" while a try is still ahead.
            const int seconds = std::max(1, static_cast<int>(std::ceil(session.retryIn())));
            return filled("room_retrying", std::to_string(seconds));
        }
        case Link::FAILED: {
            const std::string text = failureText(session.failure());
            // A failed link that carries Failure::NONE has no sentence, and an empty line would
            // look the same as being online.
            return text.empty() ? failureText(LudoNet::Failure::INTERNAL) : text;
        }
    }
    return {};
}

}  // namespace RoomWording

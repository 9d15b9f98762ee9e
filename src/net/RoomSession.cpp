#include "net/RoomSession.h"

#include "game/model/GameStep.h"
#include "stage/system/user_store.h"

namespace LudoNet {

struct RoomSession::Impl {
    stage::UserStore* givenStore = nullptr;
    double retryIn = 0;

    // The process store is opened at first use, after the host has set its folder: not when the session is made.
    stage::UserStore* store() const { return givenStore != nullptr ? givenStore : stage::UserStore::getInstance(); }
};

RoomSession* RoomSession::getInstance() {
    static RoomSession session;
    return &session;
}

RoomSession::RoomSession(stage::UserStore* store) : impl_(std::make_unique<Impl>()) { impl_->givenStore = store; }

RoomSession::~RoomSession() = default;

bool RoomSession::available() const {
    RoomHost* host = roomHost();
    return host != nullptr && !host->serverUrls().empty();
}

void RoomSession::create(const Setup& setup) { (void)setup; }
void RoomSession::join(const std::string& code) { (void)code; }
bool RoomSession::hasSavedRoom() const {
    stage::UserStore* store = impl_->store();
    return store->hasKey("roomCode") && store->hasKey("roomToken");
}
void RoomSession::resumeSaved() {}
void RoomSession::start() {}
void RoomSession::roll() {}
void RoomSession::pick(int plane) { (void)plane; }
void RoomSession::leave() {}
void RoomSession::forget() {}
double RoomSession::retryIn() const { return impl_->retryIn; }
LudoModel::GameState RoomSession::game() const { return {}; }
bool RoomSession::myTurn() const { return false; }
std::string RoomSession::digestText() const { return {}; }
void RoomSession::update(float seconds) { (void)seconds; }

}  // namespace LudoNet

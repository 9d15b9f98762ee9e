/*
 * Keeps the one process-wide host pointer, null until setRoomHost stores one.
 */
#include "net/RoomHost.h"

namespace LudoNet {
namespace {
RoomHost* currentHost = nullptr;
}  // namespace

void setRoomHost(RoomHost* host) { currentHost = host; }
RoomHost* roomHost() { return currentHost; }

}  // namespace LudoNet

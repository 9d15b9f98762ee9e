// The rooms of one server and the devices in them, with no network: a connection hands in the intents it read (after
// hello, the frame checks and the rate limits) and gets frames to send. A room is loaded from the store when a device
// comes for it and held in memory while any of its devices is connected. Every accepted change is written to the
// store with compare-and-set before anyone hears of it: a change the store did not take is undone and never
// broadcast, and the device is told INTERNAL.
//
// Several servers may hold one room, each for its own devices. The store says when a room was written (stored());
// a server that finds the room moved on past its copy reads it again and sends its devices the changes they have
// not heard, from the room's tail, in revision order (the whole room past the tail). A write over a copy that
// another server overtook is refused by the store (CONFLICT): the room is caught up the same way, and the intent is
// judged again on the room as it stands, so it is applied once, refused as stale, or answered as a repeat.
// The servers keep no leases of each other: a seat whose server dies while another holds the room stays connected
// in the record until its device resumes somewhere, so its turns pass at the decision's time-out, not its grace.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/Metrics.h"
#include "server/Room.h"
#include "server/RoomStore.h"

namespace LudoServer {

/// One connection as the hub sees it.
class Device {
public:
    virtual ~Device() = default;
    /// Queues a text frame.
    virtual void send(std::string frame) = 0;
    /// Closes the connection after what is queued (another connection took its seat over).
    virtual void end() = 0;
};

using DeviceId = std::uint64_t;
using SteadyTime = std::chrono::steady_clock::time_point;

class RoomHub {
public:
    /// One line per room event (created, joined, started, stand-in, left, over, expired); never a token.
    using Log = std::function<void(const std::string& line)>;

    RoomHub(RoomStore& store, Metrics& metrics, Log log);

    /// A greeted connection; `device` outlives its disconnect().
    void connect(DeviceId id, Device& device);
    /// One intent of a device (anything but hello), at room time `now`; `arrived` is when its frame was read.
    void intent(DeviceId id, const ClientMessage& message, TimeMs now, SteadyTime arrived);
    /// The connection is gone (closed, dropped, or the server drains): its seat's grace runs.
    void disconnect(DeviceId id, TimeMs now);
    /// Does what time has brought in every room held by `now`: the room's own moves, and expiry.
    void tick(TimeMs now);
    /// The earliest deadline of a held room.
    std::optional<TimeMs> nextDeadline() const;
    /// Drops the stored rooms nobody holds that have been idle too long, found by the store's expiry index.
    void sweep(TimeMs now);
    /// The store holds `revision` of `code` (revision 0: the room is gone), whoever wrote it, this hub too, as its
    /// watch saw it; called on the hub's thread, in any order and late.
    void stored(const std::string& code, StoreRevision revision, TimeMs now);
    std::size_t heldRooms() const { return rooms_.size(); }

private:
    struct Held {
        Room room;
        StoreRevision storeRevision = 0;
        std::set<DeviceId> devices;
    };
    struct DeviceState {
        Device* device = nullptr;
        /// The room and seat of the device's token, once it created, joined or resumed; kept after a leave, so
        /// that it can still ask for the seed.
        std::string code;
        std::string token;
        int seat = -1;
        /// It hears the room's changes (not after a leave).
        bool attached = false;
    };

    /// What became of a change written to the store.
    enum class Written : std::uint8_t {
        STORED,    ///< stored (or there was nothing to store)
        CONFLICT,  ///< another server wrote first: the change is undone and the room caught up with the store
        FAILED,    ///< the store failed: the change is undone
    };

    void create(DeviceState& device, DeviceId id, const ClientMessage& message, TimeMs now);
    void join(DeviceState& device, DeviceId id, const ClientMessage& message, TimeMs now);
    void resume(DeviceState& device, DeviceId id, const ClientMessage& message, TimeMs now);
    void seated(DeviceState& device, DeviceId id, const ClientMessage& message, TimeMs now, SteadyTime arrived);
    Held* hold(const std::string& code, TimeMs now, ErrorCode& error);
    Written commit(Held& held, const Room& before, const std::vector<Change>& changes,
                   const std::vector<Bytes32>& newTokens = {});
    /// Runs `step` on the room and stores what it changed; on a conflict, again on the room caught up.
    Written attempt(Held& held, const std::function<Answer(Room&)>& step, Answer& answer);
    /// Reads the room's record again and sends the devices what they missed; false when it could not be read.
    bool catchUp(Held& held);
    /// Seats of this hub's devices that another server marked gone (it loaded the room) are connected again.
    void reclaimSeats(Held& held, TimeMs now);
    void broadcast(const Held& held, const std::vector<Change>& changes, DeviceId except = 0);
    void attach(DeviceState& device, DeviceId id, Held& held, const Answer& answer);
    void detach(DeviceState& device, DeviceId id, TimeMs now);
    void releaseIfIdle(const std::string& code);
    void expire(const std::string& code);
    void refuse(DeviceState& device, ErrorCode code, const std::string& message, std::int64_t revision = -1);
    void logChanges(const std::string& code, const std::vector<Change>& changes);

    RoomStore& store_;
    Metrics& metrics_;
    Log log_;
    std::map<std::string, Held> rooms_;
    std::map<DeviceId, DeviceState> devices_;
};

}  // namespace LudoServer

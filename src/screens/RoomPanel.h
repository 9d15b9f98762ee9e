// The lobby of a room: its code in large letters, the four seats in their colours with who holds them and whether
// they are connected, the invitation to share, and Start for the room's creator. It follows the session: when the
// lobby closes the game scene of the room replaces the menu; closing it leaves the room (the menu's start button
// then offers to go back).
#pragma once

#include <array>
#include <string>

#include "net/RoomSession.h"
#include "screens/BasePanel.h"

namespace stage {
class Label;
class MenuItemSprite;
class Sprite;
}  // namespace stage

class RoomPanel : public BasePanel, public LudoNet::RoomSession::Listener {
public:
    /// The lobby of the session's room (or its connecting state). Autoreleased; null when creation fails.
    static RoomPanel* create();
    bool init() override;
    void onEnter() override;
    void onExit() override;

    /// What a seat of the lobby says: "You", a friend (or "Waiting…", "Offline"), "Computer" or "Empty".
    static const char* seatCaptionKey(const LudoNet::RoomView& room, int seat, int mySeat);
    /// Why the creator cannot start yet: a text key, or null when the server would take the start.
    static const char* startRefusalKey(const LudoNet::RoomView& room);

    /// The session's state again: code, seats, status, buttons; the game scene once the lobby closed.
    void refresh();
    void roomUpdated() override;

    /// Hands the invitation (code and link) to the host's share sheet or clipboard; a toast says how it went.
    void onShare(stage::Ref* sender);
    /// Starts the room, or says why it cannot start yet.
    void onStart(stage::Ref* sender);
    /// Leaves the room (or forgets one that failed for good), then the pop-out.
    void onClose(stage::Ref* sender);
    void onKeyBackHandle() override;

    stage::Label* getCodeLabel() const { return codeLabel; }
    stage::Label* getStatusLabel() const { return statusLabel; }
    stage::Label* getSeatCaption(int seat) const { return seatCaptions[static_cast<std::size_t>(seat)]; }
    stage::MenuItemSprite* getStartButton() const { return startButton; }

    RoomPanel() = default;

private:
    std::array<stage::Sprite*, 4> seatCards{};
    std::array<stage::Sprite*, 4> seatMarks{};
    std::array<stage::Label*, 4> seatCaptions{};
    stage::Label* codeLabel = nullptr;
    stage::Label* statusLabel = nullptr;
    stage::MenuItemSprite* startButton = nullptr;
    stage::MenuItemSprite* shareButton = nullptr;
    bool gameOpened = false;
};

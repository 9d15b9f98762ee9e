// The new-game form: who plays each seat, which dice numbers let a plane take off, the plane pictures and the
// finish rule. OK stores the choices and starts a game; closing starts nothing. In its room form (a new room with
// friends) a seat may also be a friend's, exactly one seat is this device's person, and OK creates the room
// instead: the local game's settings are neither changed nor stored.
#pragma once

#include <functional>
#include <vector>

#include "net/RoomSession.h"
#include "screens/BasePanel.h"
#include "stage/ui/radio_button.h"

namespace stage {
class Menu;
class MenuItemToggle;
class RadioButtonGroup;
}  // namespace stage

class SettingPanel : public BasePanel {
public:
    /// The form, preset from the game data store. Autoreleased; null when creation fails.
    static SettingPanel* create();
    /// The room form, preset from the local game's settings (a second person's seat there becomes a friend's).
    static SettingPanel* createForRoom();
    bool init() override;

    /// The seat toggles' fourth look, in the room form only (indices 0..2 are LudoRules::PlayerType).
    static constexpr unsigned FRIEND_INDEX = 3;
    bool isRoomMode() const { return roomMode; }
    /// The room form's choices as the server takes them.
    LudoServer::Setup roomSetup() const;

    /// Button sound, then the pop-out; nothing is stored.
    void onClose(stage::Ref* sender);
    /// The same as the close button.
    void onKeyBackHandle() override;
    /// A seat toggle has advanced: refused (alert, toast, back to computer) when it leaves fewer than two seats
    /// occupied. In the room form the person's seat stays as it is (a toast says whose it is) and the others
    /// cycle computer, friend, empty.
    void onChoosePlayer(stage::Ref* sender);
    /// A number toggle has flipped: refused (toast, alert, enabled again) when no number would stay enabled.
    void onChooseFlyNumber(stage::Ref* sender);
    /// A style button became selected: the plane style changes in the store's memory at once.
    void onChoosePlane(stage::RadioButton* radioButton, stage::RadioButton::EventType eventType);
    /// The finish switch flipped: the finish rule changes in the store's memory at once.
    void onEndSwitch(stage::Ref* sender);
    /// Checks both rules (a toast for each broken one, one alert); when they hold, stores every choice, saves the
    /// store and replaces the running scene by a new game scene. The room form asks the session for the room and
    /// opens its lobby instead, storing nothing.
    void onOk(stage::Ref* sender);

    /// One per seat 0..3; the selected index is the seat's LudoRules::PlayerType, or FRIEND_INDEX.
    const std::vector<stage::Holder<stage::MenuItemToggle>>& getPlayerToggles() const { return playerToggles; }
    /// One per dice number 1..6; index 0 enabled, 1 disabled.
    const std::vector<stage::Holder<stage::MenuItemToggle>>& getFlyNumberToggles() const { return flyNumberToggles; }
    /// The style buttons in style order 0..3.
    stage::RadioButtonGroup* getPlaneGroup() const { return planeGroup; }
    /// The finish switch: index 0 off, 1 on (exact count).
    stage::MenuItemToggle* getEndSwitch() const { return endSwitch; }

    SettingPanel() = default;

private:
    /// A heading and a row of toggles under it, tagged by index, kept in `toggles`.
    struct ToggleRow {
        const char* headingKey;
        float headingY;  // of the body's height
        float y;         // of the body's height
        int count;
        const float* x;  // by index, of the body's width
        std::function<stage::MenuItemToggle*(int index)> create;
        std::function<void(stage::Ref*)> handler;
        std::vector<stage::Holder<stage::MenuItemToggle>>* toggles;
    };
    void addToggleRow(stage::Menu* menu, const ToggleRow& row);
    // The rows of the form, top to bottom (their controls are never null).
    void addSeatRow(stage::Menu* menu);
    void onChooseRoomSeat(stage::MenuItemToggle* toggle);
    /// The room form's preset of the seats: one person (the first of the local settings', else seat 0), friends
    /// for the local settings' other persons.
    void presetRoomSeats();
    void addTakeOffRow(stage::Menu* menu);
    void addPlaneRow();
    void addFinishSwitch(stage::Menu* menu);
    /// Sets every control from the store.
    void presetFromStore();
    float headingSize() const;
    int occupiedSeats() const;
    int enabledNumbers() const;

    bool roomMode = false;
    /// The room form's seats as they stood before a toggle advanced (a toggle's own cycle is not the room's).
    std::vector<unsigned> roomSeatIndex;
    std::vector<stage::Holder<stage::MenuItemToggle>> playerToggles;
    std::vector<stage::Holder<stage::MenuItemToggle>> flyNumberToggles;
    stage::RadioButtonGroup* planeGroup = nullptr;  // a child of the body
    stage::MenuItemToggle* endSwitch = nullptr;     // an item of the body's menu
};

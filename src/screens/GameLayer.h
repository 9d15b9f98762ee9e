// The game screen: the board in the middle, the home button and the sound switch above it, the dice below it with
// the reset button to its right and the turn indicator to its left. The board plays the game; this layer polls it
// for whose turn it is, opens the game-over panel when the board announces a winner, opens the tutorial at the
// first game ever and stores the game when the player leaves.
#pragma once

#include "data/OroDataChangeListener.h"
#include "net/RoomSession.h"
#include "screens/BaseLayer.h"

namespace stage {
class Label;
class MenuItem;
class Ref;
class Sprite;
}  // namespace stage

class LudoBoard;

class GameLayer : public BaseLayer, public OroDataChangeListener, public LudoNet::RoomSession::Listener {
public:
    /// Autoreleased; null when the creation step fails (the board could not be made).
    static GameLayer* create();
    /// The screen of the room `session` holds: its board plays the room's game, the turn indicator also tells a
    /// friend's connection and time, and nothing is stored as the local unfinished game. Autoreleased; null when
    /// the room's game cannot be shown.
    static GameLayer* createInRoom(LudoNet::RoomSession* session);
    GameLayer();
    /// Builds the screen and lays it out (layout()). The board resumes the stored game or starts a new one.
    bool init() override;
    bool init(LudoNet::RoomSession* session);
    /// Places everything from the visible window: the board at 0.54 H (0.6 H with room for a banner when the
    /// host can hold one), the top row 0.1 W under the top edge (lower on a screen with a notch, and under the
    /// safe area's top), the bottom row half-way between the safe area's lower edge and the board. The creation
    /// step and a change of the window both lay the screen out here.
    void layout();
    /// The layer's own size, then layout(); the game and its moves in flight go on as they are.
    void onVisibleSizeChanged() override;
    /// The back key, then the tutorial check once after 0.1 s and the turn indicator polled every 0.1 s.
    void onEnter() override;
    /// Stops the polling, then the base exit (the back key goes).
    void onExit() override;

    /// Opens the tutorial if it has never been shown, and stores at once that it has.
    void checkGuide(float dt);
    /// Shows the board's current seat.
    void gameLoop(float dt);
    /// The indicator shows `seat`'s plane in the current plane style and its turn text in its colour; a negative
    /// seat, or the one already shown, changes nothing.
    void setCurPlayer(int seat);
    /// Button sound, the game stored (in a room: the room left for now, the computer plays the seat), and a new
    /// menu scene.
    void onBackHome(stage::Ref* sender);
    /// The board's settled game and its dice state stored as the unfinished game: after every move, and whenever
    /// the player may leave (home, back, the background, the screen's end).
    void storeGame();
    /// Button sound only.
    void onReset(stage::Ref* sender);
    /// Button sound, then sound on unless the switch now shows item 1 (sound off).
    void onSound(stage::Ref* sender);
    /// The back key with no panel open: the same as the home button.
    void onLayerKeyBack() override;

    // The room's session: the board shows each move; a game read whole, or one the board cannot follow, is set
    // up again in a new game screen.
    void roomUpdated() override;
    void moveReceived(const LudoNet::Change& change) override;
    void gameReplaced() override;
    /// The line under the turn text in a room: the seat's connection, the computer playing for it, the seconds
    /// left of its decision, or this device's own reconnection; empty for a local game and a finished one.
    stage::Label* getRoomStatusLabel() const { return roomStatus; }

    LudoBoard* getBoard() const { return board; }
    stage::Sprite* getTurnPlaneIcon() const { return turnPlaneIcon; }
    stage::Label* getTurnLabel() const { return turnLabel; }
    /// The seat the indicator shows; -1 before the first update.
    int getCurPlayer() const { return curPlayer; }

private:
    /// The home and sound buttons of the top row, the reset button at the right of the bottom row.
    void addButtons();
    /// The current seat's plane and turn text at the left of the bottom row.
    void addTurnIndicator(float W);

    stage::Sprite* background = nullptr;    // child of the layer
    stage::MenuItem* homeButton = nullptr;  // items of the layer's menu
    stage::MenuItem* soundButton = nullptr;
    stage::MenuItem* resetButton = nullptr;
    LudoBoard* board = nullptr;              // child of the layer
    stage::Sprite* turnPlaneIcon = nullptr;  // child of the layer
    stage::Label* turnLabel = nullptr;       // child of the layer
    stage::Label* roomStatus = nullptr;      // child of the layer; in a room only
    LudoNet::RoomSession* room = nullptr;    // the room shown; null for a local game
    int curPlayer = -1;

    /// The room line's text for the seat shown.
    std::string roomStatusText() const;
};

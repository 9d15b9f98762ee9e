// The game-over panel: announces the winner with a picture of the winning plane, and offers a new game in the same
// scene or the way back to the menu. Opening it ends the stored unfinished game and asks the host for a
// full-screen advertisement.
#pragma once

#include <functional>

#include "screens/BasePanel.h"

class LudoBoard;
namespace LudoNet {
class RoomSession;
}
namespace stage {
class Label;
}

class GameOverPanel : public BasePanel {
public:
    /// The box with its title and the restart and home buttons; clears the stored unfinished game.
    /// Autoreleased; null when creation fails.
    static GameOverPanel* create();
    bool init() override;
    /// Opens the panel for `seat`'s win on `board` (the game screen's winner callback): restart restarts that
    /// board, which the panel keeps alive until then.
    static void showForBoard(LudoBoard* board, int seat);
    /// Opens the panel for `seat`'s win in the room `session` holds: no new game (the room is over), the way home
    /// (which forgets the room), whether every roll was checked against the seed the server revealed, and the
    /// digest to check it by hand, shared or copied. The local unfinished game is left alone.
    static void showForRoom(LudoNet::RoomSession* session, int seat);
    bool init(LudoNet::RoomSession* session);
    /// The base behaviour (touch listener), then the interstitial advertisement is requested.
    void onEnter() override;
    /// The back key means play again: the same as the restart button.
    void onKeyBackHandle() override;

    /// Builds the winner line for seat 0..3 in the plane style current now.
    void setWinner(int seat);
    /// Run when the restart button (or the back key) is used, after the pop-out has started.
    void setRestartCallback(const std::function<void()>& callback) { restartCallback = callback; }

    /// Button sound, pop-out, then the restart callback (once: a second press during the pop-out is ignored).
    void onRestart(stage::Ref* sender);
    /// Button sound, then a new menu scene replaces the running one at once.
    void onBackHome(stage::Ref* sender);

    GameOverPanel() = default;

    /// The line saying how the dice check stands (in a room only; null otherwise).
    stage::Label* getDiceCheckLabel() const { return diceCheckLabel; }

private:
    /// The title and the buttons: restart and home, or in a room digest and home.
    bool build();
    /// The dice check's line, followed until the check has an answer.
    void followDiceCheck();
    /// The digest offered to the platform's share sheet or clipboard (and to the log).
    void shareDigest();

    std::function<void()> restartCallback;
    LudoNet::RoomSession* room = nullptr;
    stage::Label* diceCheckLabel = nullptr;  // child of the body; in a room only
};

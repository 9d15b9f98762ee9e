// The game-over panel: announces the winner with a picture of the winning plane, and offers a new game in the same
// scene or the way back to the menu. Opening it ends the stored unfinished game and asks the host for a
// full-screen advertisement.
#pragma once

#include <functional>

#include "screens/BasePanel.h"

class LudoBoard;

class GameOverPanel : public BasePanel {
public:
    /// The box with its title and the restart and home buttons; clears the stored unfinished game.
    /// Autoreleased; null when creation fails.
    static GameOverPanel* create();
    bool init() override;
    /// Opens the panel for `seat`'s win on `board` (the game screen's winner callback): restart restarts that
    /// board, which the panel keeps alive until then.
    static void showForBoard(LudoBoard* board, int seat);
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

private:
    std::function<void()> restartCallback;
};

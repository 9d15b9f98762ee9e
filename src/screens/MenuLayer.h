// The menu screen: the background with two animated planes, the start button (with the friends button beside it
// where rooms can be had), and the bottom row of the sound switch and the help, rate, about and more-games buttons
// that the host allows. Creating it is the dice's reseed
// point (where a replay seed takes effect) and loads the game data store.
#pragma once

#include "data/OroDataChangeListener.h"
#include "screens/BaseLayer.h"

namespace stage {
class Menu;
class MenuItem;
class Ref;
class Sprite;
}  // namespace stage

class MenuLayer : public BaseLayer, public OroDataChangeListener {
public:
    /// Autoreleased; null when the creation step fails.
    static MenuLayer* create();
    MenuLayer();
    /// Builds the screen, then lays it out.
    bool init() override;
    /// Places what follows the visible window: the background, the title plane at (0.7 W, 0.7 H), the start
    /// button at (0.5 W, 0.46 H), the friends button level with it halfway between its right edge and the window's,
    /// and the bottom row 0.8 button heights above the safe area's lower edge. The
    /// creation step and a change of the window both lay the screen out here.
    void layout();
    /// The layer's own size, then layout(); the planes' flights and the sound switch go on as they are.
    void onVisibleSizeChanged() override;

    /// Builds the bottom row from the host's answers (asked once: rate, about, more), sound switch first,
    /// centred with equal gaps between the buttons and at both edges (layout() sets its height).
    void initBottomBtns();

    /// Asks whether to go back to a room this device left (when rooms can be had), then whether to continue a
    /// stored unfinished game that the board can resume; without either, opens the settings. A store that could
    /// not be read is tried again first.
    void onStart(stage::Ref* sender);
    /// The question: back to the room left (resumed, its lobby or its game), or forget it and go on as the start
    /// button does.
    void askAboutSavedRoom();
    /// The way into rooms: create one or join one.
    void onFriends(stage::Ref* sender);
    /// What the start button does for a local game: the stored game's question, or the settings.
    static void startLocal();
    /// The question: continue the stored unfinished game, or clear it and open the settings.
    static void askAboutIncompleteGame();
    void onRate(stage::Ref* sender);
    void onHelp(stage::Ref* sender);
    void onAbout(stage::Ref* sender);
    void onMore(stage::Ref* sender);
    /// Sound on unless the switch now shows item 1 (sound off).
    void onSound(stage::Ref* sender);
    /// The back key with no panel open: the host's exit view; the menu stays.
    void onLayerKeyBack() override;

private:
    // Children of the layer (the start button and the row's menu under their menus).
    stage::Sprite* background = nullptr;
    stage::Node* titleMount = nullptr;
    stage::MenuItem* startButton = nullptr;
    /// Null where rooms cannot be had (no host, or no server known): the menu is then as it always was.
    stage::MenuItem* friendsButton = nullptr;
    stage::Menu* bottomMenu = nullptr;
    float bottomButtonHeight = 0;
};

// The game scene: the game screen with its board. Always reached through a menu scene, which loaded the sheets.
#pragma once

#include "app/BaseScene.h"

class GameScene : public BaseScene {
public:
    /// A game scene holding a GameLayer, whose board resumes the stored game or starts a new one; autoreleased,
    /// null when its creation step fails.
    static GameScene* create();
    /// A game scene whose board plays the room LudoNet::RoomSession holds: this device rolls and picks for its own
    /// seat only, every other seat's moves come from the server. Autoreleased; null when creation fails.
    static GameScene* createInRoom();
    GameScene();
    /// The plain scene's step, then a GameLayer as the first child; fails when the layer cannot be made.
    bool init() override;
    /// The music, then the banner shown when the host shows banners and the screen can hold one.
    void onEnter() override;
    /// Stores the game as it stands (the player may be leaving: the application goes to the background).
    void storeGame();
};

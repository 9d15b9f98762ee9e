// The base of the full-screen layers: the device back key, routed to an open panel first and to the screen only
// when no panel is open.
#pragma once

#include "stage/event/event.h"
#include "stage/scene/scene.h"

namespace stage {
class Sprite;
}

class BaseLayer : public stage::Layer {
public:
    /// A plain base layer (it does not listen to the back key); autoreleased, null on failure.
    static BaseLayer* create();
    /// The plain node's entry; then, with listensBackKey, a key-released listener at the layer's priority.
    void onEnter() override;
    /// Removes the listeners registered for this layer (not its children's), then the plain node's exit.
    void onExit() override;

    /// The screen's own answer to the back key when no panel is open; nothing here.
    virtual void onLayerKeyBack() {}

    /// The back key goes to the running scene's first child tagged PANEL_TAG, else to onLayerKeyBack. Every other
    /// key is ignored; `event` is not used.
    void onKeyReleasedHandle(stage::KeyCode code, stage::Event* event);

    bool isListensBackKey() const { return listensBackKey; }

protected:
    /// The screens' background "imgs/game_bg.png", placed by placeBackground. Autoreleased, for the caller to add.
    static stage::Sprite* createBackground();
    /// Centres the background on the visible window, scaled up to the window's height when the screen is taller
    /// than the picture's aspect (else at its own size).
    static void placeBackground(stage::Sprite* background);

    bool listensBackKey = false;
};

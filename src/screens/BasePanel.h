// The base of the modal panels: a node laid over the whole running scene that darkens everything beneath it,
// swallows every touch its own controls do not take, pops its box in and out, and answers the back key.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "screens/OroKeyBackListener.h"
#include "stage/scene/node.h"

namespace stage {
class Menu;
class Ref;
class Sprite;
}  // namespace stage

/// The tag every panel gives itself; the back-key chain looks for a child of the running scene with it.
inline constexpr int PANEL_TAG = 16716340;  // 0xFF1234

class BasePanel : public stage::Node, public OroKeyBackListener {
public:
    static constexpr int PANEL_TAG = ::PANEL_TAG;
    /// The local z-order at which panels lie on the running scene, above every screen layer.
    static constexpr int PANEL_Z_ORDER = 900;

    /// A bare panel (backdrop and tag, no body). Autoreleased; null when creation fails.
    static BasePanel* create();
    /// The base creation step: the full-window black backdrop at alpha 180 and the tag. Concrete panels run it
    /// first, then build their body, add it as a child and store it in panelBody.
    bool init() override;
    /// Registers the swallowing touch listener.
    void onEnter() override;
    /// Removes the panel's own listeners.
    void onExit() override;

    /// Places the body at the middle of the visible window's safe area (the backdrop follows the window by
    /// itself); the body's own content is laid out in its space, which no window changes. The creation step and a
    /// change of the window both place it here.
    void layout();
    /// layout(): the panel stays open as it is (its choices, its pop-in or pop-out, its pages).
    void onVisibleSizeChanged() override;

    /// Pops out (the base answer to the back key).
    void onKeyBackHandle() override;
    /// Adds the panel to the running scene at z-order 900; the body pops in from scale 0.1 in 0.15 s.
    virtual void showPanel();
    /// Pops the body out in 0.15 s, runs the remove callback and leaves the parent; nothing without a body, and
    /// nothing more once the pop-out has started.
    virtual void removePanel();

    /// Run once at the end of the pop-out, just before the panel leaves its parent.
    void setRemoveCallback(const std::function<void()>& callback) { removeCallback = callback; }
    /// The panel's visible box (a child of the panel), or null.
    stage::Node* getPanelBody() const { return panelBody; }
    /// Whether the pop-out has started (the panel is on its way out).
    bool isRemoving() const { return removing; }

    BasePanel() = default;

protected:
    /// The tall box of the settings panel and the tutorial: the body "imgs/setting_bg.png" placed by layout()
    /// (added and stored as panelBody), its inner background "imgs/setting_inner_bg.png" at (0.5, 0.525) named "inner",
    /// the title of `titleKey` at (0.5, 0.915), and an empty menu at the body's origin, which is returned (never null).
    stage::Menu* buildTallBox(const char* titleKey);
    /// The small box of the question and game-over panels: the body "imgs/prompt_bg.png" placed by layout()
    /// (added and stored as panelBody) with its inner background "imgs/prompt_inner_bg.png" at (0.5, 0.6).
    /// Returns the body.
    stage::Sprite* buildPromptBox();
    /// One prompt button: the text of `textKey` and what pressing it runs.
    struct PromptButton {
        std::string textKey;
        std::function<void(stage::Ref*)> handler;
    };
    /// A row of prompt buttons in the given order, centred at (0.5, `y`) of the prompt box, 0.08 of its width
    /// apart; false when a button cannot be made.
    bool addPromptButtons(float y, const std::vector<PromptButton>& buttons);

    stage::Node* panelBody = nullptr;  // a child, owned by the scene graph
    std::function<void()> removeCallback;

private:
    bool removing = false;
};

// Menus: containers whose items react to taps, picture items with a pressed look, and toggles.
#pragma once

#include <functional>
#include <vector>

#include "stage/scene/node.h"

namespace stage {

class EventListenerTouchOneByOne;
class Touch;

/// Something a menu can activate. Centred on its position (anchor 0.5, 0.5).
class MenuItem : public Node {
public:
    /// Called with the item itself as the sender.
    using Callback = std::function<void(Ref* sender)>;

    bool init() override;
    void setCallback(Callback callback) { callback_ = std::move(callback); }
    /// Runs the handler, if the item is enabled.
    virtual void activate();
    /// The press look: on while a touch that began on the item stays on it.
    virtual void selected() { selected_ = true; }
    virtual void unselected() { selected_ = false; }
    bool isSelected() const { return selected_; }
    virtual void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

protected:
    void runCallback();

private:
    Callback callback_;
    bool enabled_ = true;
    bool selected_ = false;
};

/// A menu item of pictures: normal, pressed (shown while held) and optional disabled, each placed with its lower
/// left corner at the item's lower left corner. The item is as large as the normal picture. The pictures are
/// retained as children; they may be any node (a sprite with its own children, a label).
class MenuItemSprite : public MenuItem {
public:
    /// Null only when `normal` is null.
    static MenuItemSprite* create(Node* normal, Node* pressed, Node* disabled = nullptr, Callback callback = nullptr);
    bool init(Node* normal, Node* pressed, Node* disabled, Callback callback);

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;
    Node* getNormalImage() const { return normal_; }
    Node* getSelectedImage() const { return pressed_; }
    Node* getDisabledImage() const { return disabled_; }

private:
    void updateImages();

    Node* normal_ = nullptr;
    Node* pressed_ = nullptr;
    Node* disabled_ = nullptr;
};

/// Shows one of its sub-items. A tap first advances to the next sub-item (wrapping), then runs the handler.
class MenuItemToggle : public MenuItem {
public:
    /// Null only when `first` is null.
    static MenuItemToggle* create(MenuItem* first, Callback callback = nullptr);
    bool init(MenuItem* first, Callback callback);
    void addSubItem(MenuItem* item);
    const std::vector<MenuItem*>& getSubItems() const { return items_; }

    /// Shows sub-item `index` without running the handler; out of range is ignored.
    void setSelectedIndex(unsigned index);
    unsigned getSelectedIndex() const { return index_; }
    MenuItem* getSelectedItem() const { return items_.empty() ? nullptr : items_[index_]; }

    void activate() override;
    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

private:
    std::vector<MenuItem*> items_;  // retained as children; only the selected one is attached
    std::vector<Holder<MenuItem>> held_;
    unsigned index_ = 0;
};

/// Holds menu items and gives them touch handling: a touch that begins on an enabled, visible item presses it;
/// it is activated when the touch ends on it, and not if the touch ends elsewhere. Claimed touches are swallowed.
class Menu : public Node {
public:
    /// Never null.
    static Menu* create();
    bool init() override;
    void onEnter() override;
    void onExit() override;

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    /// Lays the items out in one row centred on the menu's origin, `padding` apart.
    void alignItemsHorizontallyWithPadding(float padding);

private:
    MenuItem* itemAt(const Touch* touch) const;
    bool onTouchBegan(Touch* touch);
    void onTouchMoved(Touch* touch);
    void onTouchEnded(Touch* touch);
    void onTouchCancelled(Touch* touch);

    bool enabled_ = true;
    Holder<MenuItem> active_;
};

}  // namespace stage

// Horizontal pages that the player swipes through, with a row of dots showing which one is up.
#pragma once

#include <functional>
#include <vector>

#include "stage/scene/node.h"

namespace stage {

class ClippingNode;
class Sprite;
class Touch;

/// Pages of the view's content size side by side, clipped to the view. A drag past a quarter of the width or a
/// quick fling turns the page; a shorter drag springs back. The lower-left corner is at the position unless the
/// anchor is changed.
class PageView : public Node {
public:
    enum class EventType { Turning };
    using Callback = std::function<void(Ref* sender, EventType type)>;

    /// Never null.
    static PageView* create(Size size);
    bool init(Size size);
    void onEnter() override;
    void onExit() override;
    void setContentSize(Size size) override;

    /// Appends a page; it is resized to the view and retained.
    void addPage(Node* page);
    std::size_t getPageCount() const { return pages_.size(); }
    Node* getPage(std::size_t index) const;
    /// The page shown, or being scrolled to.
    int getCurrentPageIndex() const { return current_; }
    /// Scrolls there with an animation; the callback runs when the scroll ends on a new page.
    void scrollToPage(int index);
    /// Jumps there at once, without the callback.
    void setCurrentPageIndex(int index);
    /// Called on every change of page, by swipe or by scroll.
    void addEventListener(Callback callback) { callback_ = std::move(callback); }

    /// The dots: one per page, the current one larger and brighter.
    void setIndicatorEnabled(bool enabled);
    /// Where the row of dots stands (the middle of its lower edge), as a fraction of the view's size.
    void setIndicatorPositionAsAnchorPoint(Vec2 fraction);
    void setIndicatorOpacity(uint8_t opacity);
    Node* getIndicator() const { return indicator_; }

    /// Seconds an animated scroll takes.
    static constexpr float kScrollSeconds = 0.3f;

private:
    bool onTouchBegan(Touch* touch);
    void onTouchMoved(Touch* touch);
    void onTouchEnded(Touch* touch);
    void settle(int page, bool notify);
    void layoutPages();
    void updateIndicator();
    float pageOffset(int page) const;

    ClippingNode* clip_ = nullptr;
    Node* container_ = nullptr;
    Node* indicator_ = nullptr;
    std::vector<Sprite*> dots_;
    std::vector<Holder<Node>> pages_;
    Callback callback_;
    Vec2 indicatorFraction_{0.5f, 0.1f};
    uint8_t indicatorOpacity_ = 255;
    bool indicatorEnabled_ = false;
    int current_ = 0;
    int shown_ = 0;  // the page the last completed scroll ended on
    bool dragging_ = false;
    float dragStartX_ = 0;
    double dragStartTime_ = 0;
};

}  // namespace stage

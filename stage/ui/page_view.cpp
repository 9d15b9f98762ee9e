/*
 * Slides a row of pages sideways inside a clipping rectangle, by drag or by animated scroll. The
 * pages sit in one container, and showing page i means moving that container to -i times the
 * view's width. The end of a drag and scrollToPage both go through settle, which sets current_ at
 * once and starts a tagged action. shown_ catches up only when that action finishes, and the
 * difference between the two decides whether the callback runs.
 */
#include "stage/ui/page_view.h"

#include <algorithm>
#include <cmath>

#include "stage/action/basic_actions.h"
#include "stage/app/director.h"
#include "stage/event/event_dispatcher.h"
#include "stage/event/touch.h"
#include "stage/render/texture.h"
#include "stage/scene/clipping_node.h"
#include "stage/scene/scene.h"
#include "stage/scene/sprite.h"

namespace stage {

namespace {
// Marks the scroll action, so it can be found and stopped on the container.
constexpr int kScrollActionTag = 0x5C011;
constexpr float kDotSize = 20;
constexpr float kCurrentDotScale = 1.3f;  // the current page's dot, larger
constexpr float kDotSpacing = 36;
// A drag turns the page past this fraction of the width, or when faster than this (units per second).
constexpr float kTurnFraction = 0.25f;
constexpr float kFlingSpeed = 600;
// A fling needs this distance as well as the speed. Without it a twitch of 13 units within the
// 0.02 second floor would count as 650 units per second and turn the page.
constexpr float kFlingMinimum = 20;

/// A white anti-aliased disc, made once: the engine carries no picture files of its own.
Texture* dotTexture() {
    // Shared by the dots of every view and kept after the views are gone.
    static Holder<Texture> texture;
    if (!texture) {
        constexpr int n = 32;
        std::vector<uint8_t> rgba(n * n * 4);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                // Distance from the pixel's centre to the middle of the picture, at (16, 16).
                const float d = std::hypot(x + 0.5f - n / 2.0f, y + 0.5f - n / 2.0f);
                // Alpha falls from 1 to 0 over the last pixel before the rim. Pixel (0, 15) lies
                // about 15.51 from the middle, which gives 0.49 and a stored alpha of 125; the
                // corners get 0.
                const float a = std::clamp(n / 2.0f - d, 0.0f, 1.0f);
                uint8_t* p = &rgba[static_cast<std::size_t>((y * n + x) * 4)];
                // White lets setColor tint the dot to exactly the colour given.
                p[0] = p[1] = p[2] = 255;
                p[3] = static_cast<uint8_t>(a * 255);
            }
        }
        texture.reset(Texture::createWithPixels(rgba.data(), n, n));
    }
    return texture.get();
}
}  // namespace

PageView* PageView::create(Size size) { return stage::create<PageView>(size); }

bool PageView::init(Size size) {
    if (!Node::init()) return false;
    // The stencil is the view's rectangle: pages outside it are cut off.
    ColorLayer* stencil = ColorLayer::create(Color4B(255, 255, 255, 255), size.width, size.height);
    clip_ = ClippingNode::create(stencil);
    container_ = Node::create();
    indicator_ = Node::create();
    if (!stencil || !clip_ || !container_ || !indicator_) return false;
    clip_->addChild(container_);
    addChild(clip_);
    // The dots are children of the view and not of clip_, so the stencil does not cut them, and
    // order 1 puts them above the pages.
    addChild(indicator_, 1);
    indicator_->setVisible(false);
    // Comes last because the override lays out through container_ and indicator_, which must exist
    // by then.
    setContentSize(size);
    return true;
}

void PageView::setContentSize(Size size) {
    Node::setContentSize(size);
    // Before init has built the parts there is only the size to store.
    if (!clip_) return;
    if (Node* stencil = clip_->getStencil()) stencil->setContentSize(size);
    layoutPages();
    updateIndicator();
}

void PageView::onEnter() {
    Node::onEnter();
    // A cancelled drag settles as an ended one does.
    addTouchListener(this,
                     touchHandlersOf(this, &PageView::onTouchBegan, &PageView::onTouchMoved, &PageView::onTouchEnded,
                                     &PageView::onTouchEnded),
                     true);
}

void PageView::onExit() {
    removeListenersOf(this);
    // A drag left open would keep layoutPages from placing the container.
    dragging_ = false;
    Node::onExit();
}

void PageView::addPage(Node* page) {
    if (page == nullptr) return;
    pages_.emplace_back(page);
    container_->addChild(page);
    Sprite* dot = Sprite::createWithTexture(dotTexture());
    dot->setScale(kDotSize / dot->getContentSize().width);
    indicator_->addChild(dot);
    // dots_ grows in step with pages_, so one index serves both. The pointers are plain because
    // indicator_ holds the dots as children.
    dots_.push_back(dot);
    layoutPages();
    updateIndicator();
}

Node* PageView::getPage(std::size_t index) const { return index < pages_.size() ? pages_[index].get() : nullptr; }

// Page 2 of a view 300 wide gives -600.
float PageView::pageOffset(int page) const { return -static_cast<float>(page) * getContentSize().width; }

void PageView::layoutPages() {
    const Size size = getContentSize();
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        Node* page = pages_[i].get();
        page->setContentSize(size);
        page->setAnchorPoint(Vec2(0, 0));
        page->setPosition(static_cast<float>(i) * size.width, 0);
    }
    // A drag or a running scroll owns the container's position; setting it here would make the
    // pages jump when one is added meanwhile.
    if (!dragging_ && !container_->getActionByTag(kScrollActionTag)) container_->setPosition(pageOffset(current_), 0);
}

void PageView::updateIndicator() {
    const Size size = getContentSize();
    indicator_->setPosition(size.width * indicatorFraction_.x, size.height * indicatorFraction_.y);
    // Centres the row on the indicator's point: three dots give -36 * 2 / 2 = -36 and so stand at
    // -36, 0 and 36. With no dots the value goes unused.
    const float first = -kDotSpacing * static_cast<float>(dots_.size() - 1) / 2;
    for (std::size_t i = 0; i < dots_.size(); ++i) {
        Sprite* dot = dots_[i];
        const bool on = static_cast<int>(i) == current_;
        // The row stands on the indicator's point, so that a point just over the view's foot keeps it inside.
        dot->setPosition(first + kDotSpacing * static_cast<float>(i), kDotSize * kCurrentDotScale / 2);
        dot->setColor(on ? Color3B{255, 255, 255} : Color3B{150, 150, 150});
        // The scale is computed from the picture's width: a dot 32 wide gets 0.625, or 0.8125 when
        // current. The lower bound of 1 prevents division by zero.
        const float scale = kDotSize / std::max(1.0f, dot->getContentSize().width);
        dot->setScale(on ? scale * kCurrentDotScale : scale);
        dot->setOpacity(indicatorOpacity_);
    }
}

void PageView::setIndicatorEnabled(bool enabled) {
    indicatorEnabled_ = enabled;
    indicator_->setVisible(enabled);
}

void PageView::setIndicatorPositionAsAnchorPoint(Vec2 fraction) {
    indicatorFraction_ = fraction;
    updateIndicator();
}

void PageView::setIndicatorOpacity(uint8_t opacity) {
    indicatorOpacity_ = opacity;
    updateIndicator();
}

void PageView::setCurrentPageIndex(int index) {
    if (pages_.empty()) return;
    // Setting shown_ too means that a later scroll to this same page is not reported as a change.
    // An index outside the range goes to the nearest end.
    current_ = shown_ = std::clamp(index, 0, static_cast<int>(pages_.size()) - 1);
    // A scroll still running would carry the container away again; once stopped, its closing
    // function does not run either.
    container_->stopActionByTag(kScrollActionTag);
    container_->setPosition(pageOffset(current_), 0);
    updateIndicator();
}

void PageView::scrollToPage(int index) {
    if (pages_.empty()) return;
    settle(std::clamp(index, 0, static_cast<int>(pages_.size()) - 1), true);
}

void PageView::settle(int page, bool notify) {
    // Changes before the animation, so getCurrentPageIndex and the dots already show the target.
    current_ = page;
    updateIndicator();
    // Replaces a running scroll, whose closing function is then skipped and leaves shown_ as it
    // was. Going from 0 to 1 and on to 2 before the first scroll ends reports one change; going
    // back to 0 reports none.
    container_->stopActionByTag(kScrollActionTag);
    auto* scroll =
        Sequence::create({MoveTo::create(kScrollSeconds, Vec2(pageOffset(page), 0)), CallFunc::create([this, notify] {
                              const bool changed = shown_ != current_;
                              // Updated before the callback, so a handler that starts another
                              // scroll compares against the page just reached.
                              shown_ = current_;
                              if (notify && changed && callback_) {
                                  // The handler may remove the view or replace the callback, so
                                  // both are held for the length of the call.
                                  Holder<PageView> keep(this);
                                  Callback callback = callback_;
                                  callback(this, EventType::Turning);
                              }
                          })});
    scroll->setTag(kScrollActionTag);
    container_->runAction(scroll);
}

bool PageView::onTouchBegan(Touch* touch) {
    for (const Node* n = this; n; n = n->getParent()) {
        if (!n->isVisible()) return false;
    }
    const Vec2 p = convertTouchToNodeSpace(touch);
    // Refusing an empty view also protects the later steps, where the last page index would be -1
    // and clamp would get an upper bound below its lower one.
    if (!Rect(0, 0, getContentSize().width, getContentSize().height).containsPoint(p) || pages_.empty()) return false;
    // Catches a scroll in mid-flight, and the drag goes on from where the container stands. A
    // change not yet reported is not lost: settle runs at the end of the touch and compares with
    // shown_ again.
    container_->stopActionByTag(kScrollActionTag);
    dragging_ = true;
    dragStartX_ = container_->getPositionX();
    dragStartTime_ = Director::getInstance()->getTotalTime();
    return true;
}

void PageView::onTouchMoved(Touch* touch) {
    if (!dragging_) return;
    // Both points are converted to the view's space, so the distance is right for a scaled view.
    // It is measured from the start of the touch, so errors do not add up.
    const float dx = convertTouchToNodeSpace(touch).x - convertToNodeSpace(touch->getStartLocation()).x;
    // Past the first and the last page the pages follow the finger only half as far.
    float x = dragStartX_ + dx;
    // The last page's offset is the lowest regular position. With three pages 300 wide it is -600,
    // so a drag to -700 is shown at -650, and one to 100 at 50.
    const float minX = pageOffset(static_cast<int>(pages_.size()) - 1);
    if (x > 0) x /= 2;
    if (x < minX) x = minX + (x - minX) / 2;
    container_->setPositionX(x);
}

void PageView::onTouchEnded(Touch* touch) {
    if (!dragging_) return;
    dragging_ = false;
    const float dx = convertTouchToNodeSpace(touch).x - convertToNodeSpace(touch->getStartLocation()).x;
    // The floor prevents division by zero and keeps a very short touch from giving an enormous
    // speed.
    const double seconds = std::max(0.02, Director::getInstance()->getTotalTime() - dragStartTime_);
    const bool fling = std::fabs(dx) >= kFlingMinimum && std::fabs(dx) / seconds >= kFlingSpeed;
    int target = current_;
    // A drag to the left goes to the next page, and one drag turns one page at most. In a view 400
    // wide, 100 units are enough at any speed.
    if (std::fabs(dx) >= kTurnFraction * getContentSize().width || fling) target += dx < 0 ? 1 : -1;
    // Dragging right on page 0 gives -1, which becomes 0 again, so the view springs back and
    // reports nothing.
    settle(std::clamp(target, 0, static_cast<int>(pages_.size()) - 1), true);
}

}  // namespace stage

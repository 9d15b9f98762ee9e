// The scene graph's node: transform, hierarchy, draw order, lifecycle, actions and timers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "stage/base/color.h"
#include "stage/base/geometry.h"
#include "stage/base/ref.h"

namespace stage {

class Action;
class Renderer;
class Touch;

/// A timer callback; the argument is the time since the timer last fired, in seconds.
using TimerCallback = std::function<void(float)>;

/// A node of the scene graph. Children are retained by their parent; positions are in the parent's space,
/// rotation in degrees clockwise, the anchor a fraction of the content size (plain nodes: (0, 0)).
class Node : public Ref {
public:
    /// An autoreleased plain node. Never null.
    static Node* create();
    /// The creation step; subclasses run the base step first and fail when it fails.
    virtual bool init() { return true; }
    ~Node() override;

    // Transform.
    void setPosition(Vec2 p);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
    void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }
    Vec2 getPosition() const { return position_; }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }
    void setScale(float s) { setScale(s, s); }
    void setScale(float sx, float sy);
    void setScaleX(float sx) { setScale(sx, scaleY_); }
    void setScaleY(float sy) { setScale(scaleX_, sy); }
    /// The horizontal scale (the vertical one when they differ is getScaleY()).
    float getScale() const { return scaleX_; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    /// Degrees clockwise.
    void setRotation(float degrees);
    float getRotation() const { return rotation_; }
    void setAnchorPoint(Vec2 anchor);
    Vec2 getAnchorPoint() const { return anchor_; }
    /// Layers and scenes place their lower-left corner at the position; scaling and rotation still pivot on the anchor.
    void setIgnoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return ignoreAnchorForPosition_; }
    virtual void setContentSize(Size size);
    Size getContentSize() const { return contentSize_; }

    // Identity.
    void setTag(int tag) { tag_ = tag; }
    int getTag() const { return tag_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& getName() const { return name_; }
    /// The class name of the most derived type, without namespace ("Sprite", "PlanePiece").
    std::string className() const;

    // Draw order.
    void setLocalZOrder(int z);
    int getLocalZOrder() const { return localZOrder_; }
    /// Rises each time the node is added or reordered, so equal z-orders keep the order of arrival.
    uint64_t getOrderOfArrival() const { return orderOfArrival_; }

    // Appearance.
    virtual void setVisible(bool visible) { visible_ = visible; }
    bool isVisible() const { return visible_; }
    void setOpacity(uint8_t opacity);
    uint8_t getOpacity() const { return opacity_; }
    /// Own opacity times the parents' when cascading (the default).
    uint8_t getDisplayedOpacity() const;
    void setColor(Color3B color);
    Color3B getColor() const { return color_; }
    Color3B getDisplayedColor() const;
    void setCascadeOpacityEnabled(bool on) { cascadeOpacity_ = on; }
    void setCascadeColorEnabled(bool on) { cascadeColor_ = on; }
    bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
    bool isCascadeColorEnabled() const { return cascadeColor_; }

    // Hierarchy.
    void addChild(Node* child);
    void addChild(Node* child, int localZOrder);
    void addChild(Node* child, int localZOrder, int tag);
    void addChild(Node* child, int localZOrder, const std::string& name);
    const std::vector<Node*>& getChildren() const { return children_; }
    std::size_t getChildrenCount() const { return children_.size(); }
    Node* getParent() const { return parent_; }
    /// The first child in child order (draw order once sorted) with this tag or name; null when there is none.
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    /// Clean-up stops the removed nodes' actions and timers; without it they only pause.
    void removeFromParent() { removeFromParentAndCleanup(true); }
    void removeFromParentAndCleanup(bool cleanup);
    void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    void removeAllChildrenWithCleanup(bool cleanup);
    /// Puts the children in draw order (z-order, then order of arrival) when it changed.
    void sortAllChildren();
    /// Calls `f(node)` for this node and its descendants in draw order: children below zero, the node, the rest.
    void visitInDrawOrder(const std::function<void(Node*)>& f);

    // Lifecycle.
    /// Called down the tree when the node joins the running scene; overrides call the base first.
    virtual void onEnter();
    /// Called down the tree when the node leaves the running scene; overrides call the base last.
    virtual void onExit();
    /// Whether the node is part of the running scene.
    bool isRunning() const { return running_; }
    /// Stops this node's and its descendants' actions and timers.
    virtual void cleanup();
    /// The visible window changed size or safe-area insets (a rotation, a resized window): a node that lays
    /// itself out from them does it again here, as a fresh node would be; the director tells each node of the
    /// running scene, parents before children. Nothing by default.
    virtual void onVisibleSizeChanged() {}

    // Actions (run only while the node is in the running scene).
    /// Starts `action` on this node; it begins advancing at the next frame in which the node is running.
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    /// Stops the first running action with this tag.
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    Action* getActionByTag(int tag) const;
    std::size_t getNumberOfRunningActions() const;

    // Timers (run only while the node is in the running scene).
    /// Calls `callback` once, `delay` seconds from now.
    void scheduleOnce(TimerCallback callback, float delay, const std::string& key);
    /// Calls `callback` every `interval` seconds (0: every frame) until unscheduled.
    void schedule(TimerCallback callback, float interval, const std::string& key);
    void unschedule(const std::string& key);
    void unscheduleAllCallbacks();
    bool isScheduled(const std::string& key) const;

    // Coordinates.
    AffineTransform getNodeToParentTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const;
    Vec2 convertToNodeSpace(Vec2 worldPoint) const;
    Vec2 convertToWorldSpace(Vec2 nodePoint) const;
    Vec2 convertTouchToNodeSpace(const Touch* touch) const;
    /// The content rectangle in the parent's space (the axis-aligned box around it when rotated).
    Rect getBoundingBox() const;

    /// Emits this node's own quads; children are visited by the renderer.
    virtual void draw(Renderer& renderer, const AffineTransform& worldTransform);
    /// Draws this node and its descendants in draw order, placed by `parentTransform`; invisible nodes and their
    /// children are skipped. Nodes that change how their children draw (clipping) override it.
    virtual void visit(Renderer& renderer, const AffineTransform& parentTransform);

    /// Number of nodes alive in the process (for leak checks).
    static std::size_t liveNodes();

    Node();

protected:
    /// The body of visit() once visibility is checked: children below zero, draw(), the other children.
    void visitSelfAndChildren(Renderer& renderer, const AffineTransform& worldTransform);

private:
    // The dispatcher keeps its book-keeping here: the draw-order rank it sorts listeners by, and whether it
    // holds listeners to drop when the node goes.
    friend class EventDispatcher;

    void insertChild(Node* child, int localZOrder);
    void detachChild(std::size_t index, bool cleanup);

    Vec2 position_;
    float scaleX_ = 1, scaleY_ = 1;
    float rotation_ = 0;
    Vec2 anchor_;
    bool ignoreAnchorForPosition_ = false;
    Size contentSize_;

    int tag_ = -1;
    std::string name_;
    int localZOrder_ = 0;
    uint64_t orderOfArrival_ = 0;

    bool visible_ = true;
    uint8_t opacity_ = 255;
    Color3B color_;
    bool cascadeOpacity_ = true;
    bool cascadeColor_ = true;

    Node* parent_ = nullptr;
    std::vector<Node*> children_;
    bool childrenDirty_ = false;
    bool running_ = false;

    mutable AffineTransform localTransform_;
    mutable bool transformDirty_ = true;

    int eventOrder_ = 0;
    bool hasListeners_ = false;
    bool hasTimers_ = false;
};

/// Tag of "no tag".
inline constexpr int kInvalidTag = -1;

}  // namespace stage

/*
 * Maintains a tree of reference-counted nodes: where each one lies, the order it draws in, and
 * when it enters and leaves the running scene. Setters store values and raise a dirty flag; the
 * local matrix is rebuilt when next asked for, and children are sorted when next walked. The add
 * and remove methods funnel into insertChild() and detachChild(), which keep child list, parent
 * pointer, reference count and running state in step. Actions, timers and listeners live in shared
 * services under the node's pointer; cleanup() withdraws the first two, and the destructor drops
 * remaining timers and listeners.
 */
#include "stage/scene/node.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "stage/action/action.h"
#include "stage/action/action_manager.h"
#include "stage/action/scheduler.h"
#include "stage/app/services.h"
#include "stage/event/event_dispatcher.h"
#include "stage/event/touch.h"

namespace stage {

namespace {
std::size_t g_liveNodes = 0;
// Incremented before use, so the first stamp is 1 and 0 means the node was never added or
// reordered. One counter serves all parents, since only the relative order among siblings matters.
uint64_t g_arrivalCounter = 0;

Scheduler& scheduler() { return services::scheduler(); }
ActionManager& actions() { return services::actions(); }
}  // namespace

Node::Node() { ++g_liveNodes; }

Node::~Node() {
    // Children were retained by us; they leave without running exit steps since we are not running any more.
    for (Node* child : children_) {
        // A child that someone else still retains outlives this node, so its back pointer must be
        // cleared before our reference goes.
        child->parent_ = nullptr;
        child->release();
    }
    // The flags spare a node that never used these services a call into them. Both services hold
    // this raw pointer, so whatever is registered has to go before the memory does.
    if (hasListeners_) services::dispatcher().removeEventListenersForTarget(this);
    if (hasTimers_) scheduler().unscheduleAll(this);
    --g_liveNodes;
}

Node* Node::create() { return stage::create<Node>(); }

std::size_t Node::liveNodes() { return g_liveNodes; }

std::string Node::className() const {
    // Dereferencing a polymorphic object yields its dynamic type, so a subclass gets its own name
    // without overriding anything. Inside a constructor or destructor it is the class being built
    // or torn down.
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    // The demangler allocates its result with malloc, hence free; on failure the pointer is null,
    // which free accepts.
    std::free(demangled);
    const auto colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

// ---- transform ----

void Node::setPosition(Vec2 p) {
    position_ = p;
    transformDirty_ = true;
}

void Node::setScale(float sx, float sy) {
    scaleX_ = sx;
    scaleY_ = sy;
    transformDirty_ = true;
}

void Node::setRotation(float degrees) {
    rotation_ = degrees;
    transformDirty_ = true;
}

void Node::setAnchorPoint(Vec2 anchor) {
    anchor_ = anchor;
    transformDirty_ = true;
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    ignoreAnchorForPosition_ = ignore;
    transformDirty_ = true;
}

// The pivot is the anchor times this size, so a resize moves the matrix even when position and
// scale stay put.
void Node::setContentSize(Size size) {
    contentSize_ = size;
    transformDirty_ = true;
}

// Rebuilds the cached matrix if a setter dirtied it. The rightmost factor applies first: move the
// pivot to the origin, scale, rotate, then move to the position. With size (100, 50), anchor (0.5,
// 0.5), scale 2 and position (200, 100), the corner (0, 0) goes to (-50, -25), (-100, -50) and
// ends at (100, 50).
AffineTransform Node::getNodeToParentTransform() const {
    if (transformDirty_) {
        const Vec2 pivot(anchor_.x * contentSize_.width, anchor_.y * contentSize_.height);
        // Adding the pivot cancels the later shift by its negative, so at scale 1 without rotation
        // the lower-left corner lands exactly on the position.
        const Vec2 origin = ignoreAnchorForPosition_ ? position_ + pivot : position_;
        localTransform_ = AffineTransform::translation(origin.x, origin.y)
                              .after(AffineTransform::rotation(rotation_))
                              .after(AffineTransform::scale(scaleX_, scaleY_))
                              .after(AffineTransform::translation(-pivot.x, -pivot.y));
        transformDirty_ = false;
    }
    return localTransform_;
}

// Multiplies up the parent chain on every call. The product is not cached, which is why moving a
// parent need not dirty its descendants.
AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    for (const Node* p = parent_; p != nullptr; p = p->parent_) {
        t = p->getNodeToParentTransform().after(t);
    }
    return t;
}

AffineTransform Node::getWorldToNodeTransform() const { return getNodeToWorldTransform().inverse(); }

Vec2 Node::convertToNodeSpace(Vec2 worldPoint) const { return getWorldToNodeTransform().apply(worldPoint); }

Vec2 Node::convertToWorldSpace(Vec2 nodePoint) const { return getNodeToWorldTransform().apply(nodePoint); }

// The touch is dereferenced unchecked, so it must not be null.
Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const { return convertToNodeSpace(touch->getLocation()); }

Rect Node::getBoundingBox() const {
    return getNodeToParentTransform().applyToRect(Rect(0, 0, contentSize_.width, contentSize_.height));
}

void Node::draw(Renderer&, const AffineTransform&) {}

void Node::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    if (!visible_) return;
    visitSelfAndChildren(renderer, parentTransform.after(getNodeToParentTransform()));
}

// Sorting first puts the negative z-orders at the front, so one index splits the list: with
// z-orders -1, 0 and 2, the first child draws, then this node over it, then the other two on top.
void Node::visitSelfAndChildren(Renderer& renderer, const AffineTransform& worldTransform) {
    sortAllChildren();
    std::size_t i = 0;
    for (; i < children_.size() && children_[i]->localZOrder_ < 0; ++i) {
        children_[i]->visit(renderer, worldTransform);
    }
    draw(renderer, worldTransform);
    for (; i < children_.size(); ++i) {
        children_[i]->visit(renderer, worldTransform);
    }
}

// ---- appearance ----

void Node::setOpacity(uint8_t opacity) { opacity_ = opacity; }

// Climbs while the current node cascades; a node with cascading off still counts itself but cuts
// off everything above it. Each step truncates: 128 under a parent of 128 gives 128 * 128 / 255 =
// 64.
uint8_t Node::getDisplayedOpacity() const {
    unsigned value = opacity_;
    for (const Node* n = this; n->cascadeOpacity_ && n->parent_ != nullptr; n = n->parent_) {
        value = value * n->parent_->opacity_ / 255;
    }
    return static_cast<uint8_t>(value);
}

void Node::setColor(Color3B color) { color_ = color; }

Color3B Node::getDisplayedColor() const {
    unsigned r = color_.r, g = color_.g, b = color_.b;
    for (const Node* n = this; n->cascadeColor_ && n->parent_ != nullptr; n = n->parent_) {
        const Color3B pc = n->parent_->color_;
        r = r * pc.r / 255;
        g = g * pc.g / 255;
        b = b * pc.b / 255;
    }
    return {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
}

// ---- draw order ----

void Node::setLocalZOrder(int z) {
    localZOrder_ = z;
    orderOfArrival_ = ++g_arrivalCounter;
    if (parent_) parent_->childrenDirty_ = true;
}

void Node::sortAllChildren() {
    if (!childrenDirty_) return;
    std::stable_sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        if (a->localZOrder_ != b->localZOrder_) return a->localZOrder_ < b->localZOrder_;
        return a->orderOfArrival_ < b->orderOfArrival_;
    });
    childrenDirty_ = false;
}

// Must keep the same order as visitSelfAndChildren(). Unlike visit() it does not test visibility,
// so `f` also receives hidden nodes.
void Node::visitInDrawOrder(const std::function<void(Node*)>& f) {
    sortAllChildren();
    std::size_t i = 0;
    for (; i < children_.size() && children_[i]->localZOrder_ < 0; ++i) {
        children_[i]->visitInDrawOrder(f);
    }
    f(this);
    for (; i < children_.size(); ++i) {
        children_[i]->visitInDrawOrder(f);
    }
}

// ---- hierarchy ----

void Node::addChild(Node* child) { addChild(child, child ? child->localZOrder_ : 0); }

void Node::addChild(Node* child, int localZOrder) { insertChild(child, localZOrder); }

void Node::addChild(Node* child, int localZOrder, int tag) {
    if (!child) return;
    child->tag_ = tag;
    insertChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    if (!child) return;
    child->name_ = name;
    insertChild(child, localZOrder);
}

// Links the child completely before entering it, so its onEnter() already sees its parent, z-order
// and place in the list. A null child or one that has a parent is left alone where asserts are
// compiled out.
void Node::insertChild(Node* child, int localZOrder) {
    assert(child != this && "a node cannot be its own child");
    if (child == nullptr) return;
    assert(child->parent_ == nullptr && "the node already has a parent: remove it first");
    if (child->parent_ != nullptr) return;
    child->retain();
    child->parent_ = this;
    child->localZOrder_ = localZOrder;
    child->orderOfArrival_ = ++g_arrivalCounter;
    child->transformDirty_ = true;
    children_.push_back(child);
    childrenDirty_ = true;
    // Joining a parent outside the running scene enters nothing yet; the parent's own onEnter()
    // will do it later.
    if (running_) child->onEnter();
}

Node* Node::getChildByTag(int tag) const {
    for (Node* child : children_) {
        if (child->tag_ == tag) return child;
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (Node* child : children_) {
        if (child->name_ == name) return child;
    }
    return nullptr;
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (parent_) parent_->removeChild(this, cleanup);
}

// Matches by pointer among direct children only; null or a node from elsewhere is not found and
// nothing happens.
void Node::removeChild(Node* child, bool cleanup) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it != children_.end()) detachChild(static_cast<std::size_t>(it - children_.begin()), cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* child = getChildByTag(tag)) removeChild(child, cleanup);
}

// Takes the last child each time and tests the list anew, because an exit step may add or remove
// children in between.
void Node::removeAllChildrenWithCleanup(bool cleanup) {
    while (!children_.empty()) detachChild(children_.size() - 1, cleanup);
}

// The child exits and is cleaned up while still attached, so those steps can reach its parent. The
// index is only good for the first lookup.
void Node::detachChild(std::size_t index, bool cleanup) {
    Node* child = children_[index];
    // Keep the child alive through its exit step, which may run arbitrary code.
    child->retain();
    if (child->running_) child->onExit();
    if (cleanup) child->cleanup();
    // The exit step may have changed our children; find the child again.
    auto it = std::find(children_.begin(), children_.end(), child);
    // If the exit step already removed the child, the parent's reference was released there; only
    // the temporary one taken above is left to drop.
    if (it != children_.end()) {
        children_.erase(it);
        child->parent_ = nullptr;
        child->transformDirty_ = true;
        child->release();  // the parent's reference
    }
    child->release();
}

// ---- lifecycle ----

void Node::onEnter() {
    if (running_) return;
    // Set before the children enter, so a child added during the loop is entered by insertChild().
    running_ = true;
    // Copy: an entering child may add or remove siblings.
    std::vector<Holder<Node>> children(children_.begin(), children_.end());
    for (const Holder<Node>& child : children) {
        // Skips children that a sibling's enter step has removed or already brought in.
        if (child->parent_ == this && !child->running_) child->onEnter();
    }
}

void Node::onExit() {
    if (!running_) return;
    std::vector<Holder<Node>> children(children_.begin(), children_.end());
    for (const Holder<Node>& child : children) {
        if (child->parent_ == this) child->onExit();
    }
    // Cleared last, so this node still counts as running while its children exit.
    running_ = false;
}

// Leaves the tree and the running state as they are; it only empties the services, for this node
// and then its descendants.
void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    std::vector<Holder<Node>> children(children_.begin(), children_.end());
    for (const Holder<Node>& child : children) {
        child->cleanup();
    }
}

// ---- actions ----

Action* Node::runAction(Action* action) {
    assert(action && "runAction needs an action");
    if (action) actions().addAction(action, this);
    return action;
}

void Node::stopAllActions() { actions().removeAllActionsFromTarget(this); }

void Node::stopAction(Action* action) { actions().removeAction(action); }

void Node::stopActionByTag(int tag) { actions().removeActionByTag(tag, this); }

void Node::stopAllActionsByTag(int tag) { actions().removeAllActionsByTag(tag, this); }

Action* Node::getActionByTag(int tag) const { return actions().getActionByTag(tag, this); }

std::size_t Node::getNumberOfRunningActions() const { return actions().numberOfRunningActions(this); }

// ---- timers ----

void Node::scheduleOnce(TimerCallback callback, float delay, const std::string& key) {
    // The flag is what lets unscheduleAllCallbacks() and the destructor find these timers. It
    // stays set after the timer fires or is unscheduled, which costs at most an idle call.
    hasTimers_ = true;
    scheduler().scheduleOnce(std::move(callback), this, delay, key);
}

void Node::schedule(TimerCallback callback, float interval, const std::string& key) {
    hasTimers_ = true;
    scheduler().schedule(std::move(callback), this, interval, key);
}

void Node::unschedule(const std::string& key) { scheduler().unschedule(key, this); }

void Node::unscheduleAllCallbacks() {
    if (hasTimers_) scheduler().unscheduleAll(this);
}

bool Node::isScheduled(const std::string& key) const { return scheduler().isScheduled(key, this); }

}  // namespace stage

/*
 * Keeps a list of listeners bound to nodes and passes touches, keys and typed text to those whose
 * node is running. Each delivery takes a fresh list from listenersInPriorityOrder, sorted by the
 * running scene's draw order, and checks every listener again just before calling it, because an
 * earlier callback may have removed or disabled it. A touch goes further: a listener that accepts
 * its start records the id, and later phases reach only listeners holding that id. Registration
 * must come first, since the node it stores decides both eligibility and order.
 */
#include "stage/event/event_dispatcher.h"

#include <algorithm>

#include "stage/app/director.h"
#include "stage/app/services.h"
#include "stage/scene/node.h"
#include "stage/scene/scene.h"

namespace stage {

// The stage:: qualifier is needed: inside the class, plain `create` would find this member before
// the template.
EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() { return stage::create<EventListenerTouchOneByOne>(); }

EventListenerKeyboard* EventListenerKeyboard::create() { return stage::create<EventListenerKeyboard>(); }

EventDispatcher::EventDispatcher() = default;
// Listeners may outlive the dispatcher through other references, so they are unmarked here and can
// be registered elsewhere.
EventDispatcher::~EventDispatcher() { removeAllEventListeners(); }

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    assert(listener && node && "a listener needs a node for its priority");
    if (listener == nullptr || node == nullptr) return;
    assert(!listener->registered_ && "a listener can be registered only once");
    // With asserts compiled out, a second registration is ignored and the listener stays with its
    // first node.
    if (listener->registered_) return;
    listener->registered_ = true;
    listener->node_ = node;
    node->hasListeners_ = true;
    listeners_.emplace_back(listener);
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end()) return;
    (*it)->registered_ = false;
    (*it)->node_ = nullptr;
    listeners_.erase(it);
}

// Compacts the list in one pass: with A and C on `node`, the list A, B, C, D becomes B, D.
// Survivors keep their registration order, which breaks ties between listeners of one node.
void EventDispatcher::removeEventListenersForTarget(Node* node, bool recursive) {
    std::vector<Holder<EventListener>> removed;  // released after the list is consistent again
    auto keep = listeners_.begin();
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
        if ((*it)->node_ == node) {
            (*it)->registered_ = false;
            (*it)->node_ = nullptr;
            removed.push_back(std::move(*it));
        } else {
            if (keep != it) *keep = std::move(*it);
            ++keep;
        }
    }
    // Every slot from `keep` on has been moved from and is null, so erasing releases no listener.
    listeners_.erase(keep, listeners_.end());
    if (recursive) {
        for (Node* child : node->getChildren()) removeEventListenersForTarget(child, true);
    }
}

void EventDispatcher::removeAllEventListeners() {
    std::vector<Holder<EventListener>> removed;
    removed.swap(listeners_);
    for (auto& l : removed) {
        l->registered_ = false;
        l->node_ = nullptr;
    }
}

// Numbers the nodes afresh on each call, so changes to the scene count from the next event on.
// With a background drawn as 1 and a button as 2, the button's listeners come first. Without a
// running scene the result is empty and input goes nowhere.
std::vector<Holder<EventListener>> EventDispatcher::listenersInPriorityOrder(EventListener::Kind kind) {
    std::vector<Holder<EventListener>> out;
    Scene* scene = Director::getInstance()->getRunningScene();
    if (scene == nullptr) return out;
    int order = 0;
    scene->visitInDrawOrder([&order](Node* n) { n->eventOrder_ = ++order; });
    for (const auto& l : listeners_) {
        if (l->kind_ == kind && l->node_ && l->node_->isRunning()) out.push_back(l);
    }
    // Drawn last, asked first; listeners of one node in the order they were added.
    std::stable_sort(out.begin(), out.end(), [](const Holder<EventListener>& a, const Holder<EventListener>& b) {
        return a->node_->eventOrder_ > b->node_->eventOrder_;
    });
    return out;
}

void EventDispatcher::touchBegan(int id, Vec2 location) { dispatchTouch(EventTouch::Phase::Began, id, location); }
void EventDispatcher::touchMoved(int id, Vec2 location) { dispatchTouch(EventTouch::Phase::Moved, id, location); }
void EventDispatcher::touchEnded(int id, Vec2 location) { dispatchTouch(EventTouch::Phase::Ended, id, location); }
void EventDispatcher::touchCancelled(int id, Vec2 location) {
    dispatchTouch(EventTouch::Phase::Cancelled, id, location);
}

void EventDispatcher::dispatchTouch(EventTouch::Phase phase, int id, Vec2 location) {
    using Phase = EventTouch::Phase;
    if (phase == Phase::Began) {
        // A start always makes a new Touch, replacing one still stored under the same id.
        touches_[id] = std::make_shared<Touch>(id, location);
    } else if (touches_.find(id) == touches_.end()) {
        return;  // the touch began before a reset, or never began
    } else {
        touches_[id]->moveTo(location);
    }
    // Keep the touch alive for this dispatch even if a listener resets the dispatcher.
    const std::shared_ptr<Touch> owner = touches_[id];
    Touch* touch = owner.get();
    // Forgotten before the callbacks run; `owner` keeps the Touch valid until this function
    // returns.
    if (phase == Phase::Ended || phase == Phase::Cancelled) touches_.erase(id);
    EventTouch event(phase, touch);

    // The list is a copy holding references, so callbacks may add or remove listeners freely; one
    // added now waits for the next event.
    for (const Holder<EventListener>& holder : listenersInPriorityOrder(EventListener::Kind::TouchOneByOne)) {
        auto* l = static_cast<EventListenerTouchOneByOne*>(holder.get());
        // A listener removed, disabled or taken out of the scene by an earlier callback is skipped.
        if (!l->registered_ || !l->isEnabled() || !l->node_ || !l->node_->isRunning()) continue;
        auto claim = std::find(l->claimed_.begin(), l->claimed_.end(), id);
        bool handled = false;
        if (phase == Phase::Began) {
            if (l->onTouchBegan && l->onTouchBegan(touch, &event)) {
                l->claimed_.push_back(id);
                handled = true;
            }
        } else if (claim != l->claimed_.end()) {
            handled = true;
            // Erased before the callback, which could change claimed_ itself (through
            // resetTouches, say) and leave the iterator invalid.
            if (phase != Phase::Moved) l->claimed_.erase(claim);
            const auto& callback = phase == Phase::Moved   ? l->onTouchMoved
                                   : phase == Phase::Ended ? l->onTouchEnded
                                                           : l->onTouchCancelled;
            if (callback) callback(touch, &event);
        }
        // Swallowing needs a claim, whereas stopPropagation ends the round even from a listener
        // that declined the touch.
        if ((handled && l->isSwallowTouches()) || event.isStopped()) break;
    }
}

// Applies the same conditions as textTyped, so Backspace stays a deletion only while some listener
// would receive text.
bool EventDispatcher::takesText() {
    for (const Holder<EventListener>& holder : listenersInPriorityOrder(EventListener::Kind::Keyboard)) {
        auto* l = static_cast<EventListenerKeyboard*>(holder.get());
        if (l->onTextTyped && l->registered_ && l->isEnabled() && l->node_ && l->node_->isRunning()) return true;
    }
    return false;
}

void EventDispatcher::textTyped(const std::string& text) {
    if (text.empty()) return;
    // The event carries no key code; it is there so that a listener can stop the text from going
    // further.
    EventKeyboard event(KeyCode::None, true);
    for (const Holder<EventListener>& holder : listenersInPriorityOrder(EventListener::Kind::Keyboard)) {
        auto* l = static_cast<EventListenerKeyboard*>(holder.get());
        if (!l->onTextTyped || !l->registered_ || !l->isEnabled() || !l->node_ || !l->node_->isRunning()) continue;
        l->onTextTyped(text, &event);
        if (event.isStopped()) break;
    }
}

void EventDispatcher::dispatchKey(KeyCode code, bool pressed) {
    // A desktop's Backspace is the phone's back key, save where text is being typed.
    if (code == KeyCode::Backspace && !takesText()) code = KeyCode::Back;
    EventKeyboard event(code, pressed);
    for (const Holder<EventListener>& holder : listenersInPriorityOrder(EventListener::Kind::Keyboard)) {
        auto* l = static_cast<EventListenerKeyboard*>(holder.get());
        if (!l->registered_ || !l->isEnabled() || !l->node_ || !l->node_->isRunning()) continue;
        const auto& callback = pressed ? l->onKeyPressed : l->onKeyReleased;
        if (callback) callback(code, &event);
        if (event.isStopped()) break;
    }
}

// Runs no cancel callbacks. Later moves and ends of a forgotten id are dropped by dispatchTouch
// until a new start arrives.
void EventDispatcher::resetTouches() {
    touches_.clear();
    // Claims must go along with the touches: a leftover id would send a later touch reusing it to
    // a listener that had refused its start.
    for (auto& l : listeners_) {
        if (l->kind_ == EventListener::Kind::TouchOneByOne) {
            static_cast<EventListenerTouchOneByOne*>(l.get())->claimed_.clear();
        }
    }
}

EventListenerTouchOneByOne* addTouchListener(Node* node, TouchHandlers handlers, bool swallow) {
    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(swallow);
    listener->onTouchBegan = std::move(handlers.began);
    listener->onTouchMoved = std::move(handlers.moved);
    listener->onTouchEnded = std::move(handlers.ended);
    listener->onTouchCancelled = std::move(handlers.cancelled);
    services::dispatcher().addEventListenerWithSceneGraphPriority(listener, node);
    return listener;
}

void removeListenersOf(Node* node) { services::dispatcher().removeEventListenersForTarget(node); }

}  // namespace stage

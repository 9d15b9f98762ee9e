// Listeners for touches (one by one) and keys, registered with the event dispatcher for a node.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "stage/base/ref.h"
#include "stage/event/event.h"

namespace stage {

class Node;

class EventListener : public Ref {
public:
    enum class Kind { TouchOneByOne, Keyboard };

    Kind getKind() const { return kind_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    /// The node whose place in the draw order sets the listener's priority; null until registered.
    Node* getNode() const { return node_; }
    bool isRegistered() const { return registered_; }

protected:
    explicit EventListener(Kind kind) : kind_(kind) {}

private:
    friend class EventDispatcher;
    Kind kind_;
    bool enabled_ = true;
    bool registered_ = false;
    Node* node_ = nullptr;
};

/// Touches one at a time. Began answers whether the listener claims the touch; only a claimant hears the rest.
class EventListenerTouchOneByOne : public EventListener {
public:
    /// Never null (nor is the keyboard listener's create).
    static EventListenerTouchOneByOne* create();
    bool init() { return true; }

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

    /// A swallowing listener that claims a touch keeps it from every listener asked after it.
    void setSwallowTouches(bool swallow) { swallow_ = swallow; }
    bool isSwallowTouches() const { return swallow_; }

    EventListenerTouchOneByOne() : EventListener(Kind::TouchOneByOne) {}

private:
    friend class EventDispatcher;
    bool swallow_ = false;
    std::vector<int> claimed_;
};

class EventListenerKeyboard : public EventListener {
public:
    static EventListenerKeyboard* create();
    bool init() { return true; }

    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;
    /// Typed text (UTF-8, a character or a few). A listener with this set takes Backspace as itself, not as Back.
    std::function<void(const std::string&, Event*)> onTextTyped;

    EventListenerKeyboard() : EventListener(Kind::Keyboard) {}
};

}  // namespace stage

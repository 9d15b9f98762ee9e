// Hands touches and keys to listeners in scene-graph priority: the node drawn last is asked first.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "stage/base/ref.h"
#include "stage/event/event.h"
#include "stage/event/event_listener.h"

namespace stage {

class Node;

class EventDispatcher {
public:
    EventDispatcher();
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    /// Retains the listener. It is asked only while `node` is in the running scene.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    void removeEventListener(EventListener* listener);
    /// Removes the listeners registered for `node` (and for its descendants when `recursive`).
    void removeEventListenersForTarget(Node* node, bool recursive = false);
    void removeAllEventListeners();
    std::size_t listenerCount() const { return listeners_.size(); }

    /// Touch input in design units of the visible window, as the view delivers it.
    void touchBegan(int id, Vec2 location);
    void touchMoved(int id, Vec2 location);
    void touchEnded(int id, Vec2 location);
    void touchCancelled(int id, Vec2 location);
    void keyPressed(KeyCode code) { dispatchKey(code, true); }
    void keyReleased(KeyCode code) { dispatchKey(code, false); }
    /// Text typed on a keyboard (UTF-8), to the keyboard listeners that take text, in priority order.
    void textTyped(const std::string& text);
    /// Whether a listener of the running scene takes typed text now (Backspace then deletes instead of going back).
    bool takesText();

    /// Forgets touches in progress (the window lost focus, the director reset).
    void resetTouches();

private:
    std::vector<Holder<EventListener>> listenersInPriorityOrder(EventListener::Kind kind);
    void dispatchTouch(EventTouch::Phase phase, int id, Vec2 location);
    void dispatchKey(KeyCode code, bool pressed);

    std::vector<Holder<EventListener>> listeners_;  // in order of registration
    std::map<int, std::shared_ptr<Touch>> touches_;
};

/// The four steps of a touch as a node handles them; an empty step is skipped (an empty `began` claims nothing).
struct TouchHandlers {
    std::function<bool(Touch*, Event*)> began;
    std::function<void(Touch*, Event*)> moved;
    std::function<void(Touch*, Event*)> ended;
    std::function<void(Touch*, Event*)> cancelled;
};

/// Handlers that hand the touch alone to members of `node` (the same member may serve two steps).
template <class N>
TouchHandlers touchHandlersOf(N* node, bool (N::*began)(Touch*), void (N::*moved)(Touch*), void (N::*ended)(Touch*),
                              void (N::*cancelled)(Touch*)) {
    return {.began = [node, began](Touch* t, Event*) { return (node->*began)(t); },
            .moved = [node, moved](Touch* t, Event*) { (node->*moved)(t); },
            .ended = [node, ended](Touch* t, Event*) { (node->*ended)(t); },
            .cancelled = [node, cancelled](Touch* t, Event*) { (node->*cancelled)(t); }};
}

/// Registers with the engine's dispatcher a one-by-one touch listener for `node` (scene-graph priority) that
/// runs `handlers`; `swallow`: a touch it claims reaches no listener asked after it. Call it from the node's
/// onEnter and removeListenersOf(node) from its onExit. The listener is held by the dispatcher; never null.
EventListenerTouchOneByOne* addTouchListener(Node* node, TouchHandlers handlers, bool swallow);
/// Removes every listener registered for `node` with the engine's dispatcher.
void removeListenersOf(Node* node);

}  // namespace stage

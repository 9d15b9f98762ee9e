// Events handed to listeners, and the key codes.
#pragma once

#include "stage/event/touch.h"

namespace stage {

/// Key codes; the device back key (Escape on a desktop) is 6. Backspace is the back key too, unless a listener
/// takes typed text (see EventDispatcher::textTyped): then it deletes.
enum class KeyCode : int {
    None = 0,
    Back = 6,
    Backspace = 67,
    Menu = 15,
    Enter = 35,
    Space = 59,
};

class Event {
public:
    enum class Type { Touch, Keyboard };

    explicit Event(Type type) : type_(type) {}
    Type getType() const { return type_; }
    /// Keeps the event from the listeners that would be asked after this one.
    void stopPropagation() { stopped_ = true; }
    bool isStopped() const { return stopped_; }

private:
    Type type_;
    bool stopped_ = false;
};

class EventTouch : public Event {
public:
    enum class Phase { Began, Moved, Ended, Cancelled };
    EventTouch(Phase phase, Touch* touch) : Event(Type::Touch), phase_(phase), touch_(touch) {}
    Phase getPhase() const { return phase_; }
    Touch* getTouch() const { return touch_; }

private:
    Phase phase_;
    Touch* touch_;
};

class EventKeyboard : public Event {
public:
    EventKeyboard(KeyCode code, bool pressed) : Event(Type::Keyboard), code_(code), pressed_(pressed) {}
    KeyCode getKeyCode() const { return code_; }
    bool isPressed() const { return pressed_; }

private:
    KeyCode code_;
    bool pressed_;
};

}  // namespace stage

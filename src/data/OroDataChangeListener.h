// The observer interface of data-change notifications.
#pragma once

/// Told when a sender's data changed; `code` names the sender (1: the game data store). Implementers are also
/// engine objects (stage::Ref), so that a sender can hold a reference on them.
class OroDataChangeListener {
public:
    virtual ~OroDataChangeListener() = default;
    /// Does nothing unless overridden.
    virtual void dataChangedHandle(int code) { (void)code; }
};

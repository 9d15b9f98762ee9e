// The module's process-wide objects that tests let go of: made on first ask, released on demand, read afresh at
// the next ask.
#pragma once

#include <utility>

/// The object in `slot`, made by `make()` when there is none. It is in its slot before `load` runs on it, so
/// that what the loading asks for finds it rather than making a second one.
template <class T, class Make>
T* instanceIn(T*& slot, Make make, void (T::*load)() = nullptr) {
    if (slot == nullptr) {
        slot = make();
        if (load != nullptr) (slot->*load)();
    }
    return slot;
}

/// Empties `slot`, then drops the process's reference: whatever the object's destruction asks for finds no
/// half-destroyed instance.
template <class T>
void releaseIn(T*& slot) {
    if (T* instance = std::exchange(slot, nullptr)) instance->release();
}

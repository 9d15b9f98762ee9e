// The frame's shared services as the engine's own pieces reach them: nodes, widgets and the view find the
// scheduler, the actions and the touch dispatcher here instead of asking the director, which only hands them out.
// Private to the engine; resetEngine() returns them to their first state.
#pragma once

namespace stage {

class ActionManager;
class EventDispatcher;
class Scheduler;

namespace services {

/// Process-wide, created on first use and never destroyed: nodes released during static destruction still
/// unschedule themselves.
Scheduler& scheduler();
ActionManager& actions();
EventDispatcher& dispatcher();

/// Forgets every timer, action, listener and touch in progress.
void reset();

}  // namespace services
}  // namespace stage

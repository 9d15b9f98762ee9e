/*
 * Keeps the scheduler, the action manager and the event dispatcher in one heap object built on
 * first use, so the accessors and the reset all work on the same three instances.
 */
#include "stage/app/services.h"

#include "stage/action/action_manager.h"
#include "stage/action/scheduler.h"
#include "stage/event/event_dispatcher.h"

namespace stage::services {

namespace {
struct Services {
    Scheduler scheduler;
    ActionManager actions;
    EventDispatcher dispatcher;
};

Services& all() {
    static Services* s = new Services();
    return *s;
}
}  // namespace

Scheduler& scheduler() { return all().scheduler; }
ActionManager& actions() { return all().actions; }
EventDispatcher& dispatcher() { return all().dispatcher; }

// The three objects are emptied in place, so references handed out earlier still point at the live
// services.
void reset() {
    Services& s = all();
    s.actions.clear();
    s.scheduler.clear();
    s.dispatcher.removeAllEventListeners();
    s.dispatcher.resetTouches();
}

}  // namespace stage::services

/*
 * Gives each node with actions one Element, reached by node through index_ and visited in
 * insertion order by update. Removing an action only stops it; compact erases stopped entries
 * later, so callbacks can add and remove during an update without entries being erased under the
 * loop. compact does nothing while updating_ is set, and update calls it at its end if dirty_ asks
 * for it.
 */
#include "stage/action/action_manager.h"

#include <algorithm>

#include "stage/action/action.h"
#include "stage/scene/node.h"

namespace stage {

struct ActionManager::Entry {
    Holder<Action> action;
    bool fresh = false;  // added during the current update: starts at the next one
    Action* operator->() const { return action.get(); }
    Action* get() const { return action.get(); }
};

struct ActionManager::Element {
    Holder<Node> target;
    std::vector<Entry> actions;
};

ActionManager::ActionManager() = default;
ActionManager::~ActionManager() { clear(); }

ActionManager::Element* ActionManager::find(const Node* target) const {
    auto it = index_.find(target);
    return it == index_.end() ? nullptr : it->second;
}

void ActionManager::addAction(Action* action, Node* target) {
    if (action == nullptr || target == nullptr) return;
    Element* e = find(target);
    if (e == nullptr) {
        // Each element has its own allocation, so the pointers in index_ stay valid when elements_
        // grows.
        elements_.push_back(std::make_unique<Element>());
        e = elements_.back().get();
        e->target.reset(target);
        index_[target] = e;
    }
    // An action added inside an update is marked fresh and skipped until that update ends, so it
    // is not charged for the frame that created it.
    e->actions.push_back(Entry{Holder<Action>(action), updating_});
    // Binding happens at once even for a fresh action; only its advancing waits.
    action->startWithTarget(target);
}

void ActionManager::removeAction(Action* action) {
    if (action == nullptr) return;
    if (Element* e = find(action->getTarget())) {
        for (Entry& a : e->actions) {
            if (a.get() == action && !a->isStopped()) a->stop();
        }
    }
    // Outside an update the stopped entry stays listed until the next one compacts, which is why
    // the queries skip stopped actions.
    dirty_ = true;
}

void ActionManager::removeAllActionsFromTarget(const Node* target) {
    if (Element* e = find(target)) {
        for (Entry& a : e->actions) {
            if (!a->isStopped()) a->stop();
        }
        dirty_ = true;
    }
}

void ActionManager::removeActionByTag(int tag, const Node* target) {
    if (Element* e = find(target)) {
        for (Entry& a : e->actions) {
            if (a->getTag() == tag && !a->isStopped()) {
                a->stop();
                // Ends at the first running match; other actions with the same tag go on.
                break;
            }
        }
        dirty_ = true;
    }
}

void ActionManager::removeAllActionsByTag(int tag, const Node* target) {
    if (Element* e = find(target)) {
        for (Entry& a : e->actions) {
            if (a->getTag() == tag && !a->isStopped()) a->stop();
        }
        dirty_ = true;
    }
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    if (Element* e = find(target)) {
        for (const Entry& a : e->actions) {
            if (a->getTag() == tag && !a->isStopped()) return a.get();
        }
    }
    return nullptr;
}

std::size_t ActionManager::numberOfRunningActions(const Node* target) const {
    const Element* e = find(target);
    if (e == nullptr) return 0;
    return static_cast<std::size_t>(
        std::count_if(e->actions.begin(), e->actions.end(), [](const Entry& a) { return !a->isStopped(); }));
}

void ActionManager::update(double dt) {
    updating_ = true;
    // Indices, not iterators: callbacks may add targets and actions, which wait for the next update.
    const std::size_t targets = elements_.size();
    for (std::size_t i = 0; i < targets; ++i) {
        Element* e = elements_[i].get();
        // A node that is not running keeps its actions and their progress but receives no time.
        if (!e->target->isRunning()) continue;
        for (std::size_t k = 0; k < e->actions.size(); ++k) {
            if (e->actions[k].fresh) continue;
            // A copy of the holder, because a callback may add an action to this node and
            // reallocate the vector, which would invalidate a reference into it.
            Holder<Action> action = e->actions[k].action;
            if (action->isStopped()) continue;
            // The returned leftover is dropped, as separate actions on a node do not follow one
            // another.
            action->advance(dt);
            // An action stopped from its own callback has already had its stop(), so it is not
            // stopped again here.
            if (!action->isStopped() && action->isDone()) {
                action->stop();
                dirty_ = true;
            }
            if (!e->target->isRunning()) break;  // the target left the scene in a callback
        }
    }
    for (auto& e : elements_) {
        for (Entry& a : e->actions) a.fresh = false;
    }
    updating_ = false;
    if (dirty_) compact();
}

void ActionManager::compact() {
    // Returns before dirty_ is cleared, so a pending request survives until update ends.
    if (updating_) return;
    dirty_ = false;
    // Dropping a target may destroy it, and its destructor may stop more actions: collect first, release after.
    std::vector<std::unique_ptr<Element>> finished;
    for (auto& e : elements_) {
        auto& list = e->actions;
        list.erase(std::remove_if(list.begin(), list.end(), [](const Entry& a) { return a->isStopped(); }), list.end());
        if (list.empty()) {
            index_.erase(e->target.get());
            // Moving the element out leaves a null pointer in elements_, which the erase after the
            // loop removes.
            finished.push_back(std::move(e));
        }
    }
    elements_.erase(std::remove(elements_.begin(), elements_.end(), nullptr), elements_.end());
    // elements_ and index_ agree again at this point, so a node destructor calling back into the
    // manager no longer finds its element.
    finished.clear();
}

void ActionManager::clear() {
    for (auto& e : elements_) {
        for (Entry& a : e->actions) {
            if (!a->isStopped()) a->stop();
        }
    }
    compact();
}

}  // namespace stage

// Drives every running action, target by target in the order targets got their first action.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "stage/base/ref.h"

namespace stage {

class Action;
class Node;

class ActionManager {
public:
    ActionManager();
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    /// Retains the action and its target until the action ends or is stopped.
    void addAction(Action* action, Node* target);
    // Stopping marks actions; they and their targets are let go at the end of the next update.
    void removeAction(Action* action);
    void removeAllActionsFromTarget(const Node* target);
    void removeActionByTag(int tag, const Node* target);
    void removeAllActionsByTag(int tag, const Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    std::size_t numberOfRunningActions(const Node* target) const;

    /// Advances the actions of every target in the running scene by `dt` seconds.
    /// Actions started during the update begin advancing at the next one.
    void update(double dt);
    /// Stops everything (used when the director resets).
    void clear();

private:
    struct Entry;
    struct Element;
    Element* find(const Node* target) const;
    void compact();

    std::vector<std::unique_ptr<Element>> elements_;
    std::unordered_map<const Node*, Element*> index_;
    bool updating_ = false;
    bool dirty_ = false;  // stopped actions wait for the next compaction
};

}  // namespace stage

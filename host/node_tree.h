// The running scene as JSON, for the test driver's `tree` command.
#pragma once

#include <nlohmann/json.hpp>

namespace stage {
class Node;
}

namespace host {

/// One node and its descendants in draw order: "class", "name" (when set), "tag", "visible", "z", "x", "y" (the
/// world position of its content's centre, design units), "w", "h" (its world bounding box), "rotation",
/// "scale", "opacity" (as displayed), "frame" or "file" for sprites, "text" for labels, and "children".
nlohmann::ordered_json nodeTree(stage::Node* node);

}  // namespace host

#pragma once
// The engine's kept copy of a freshly built scene: its elements with their transforms, order
// and components, and a copy of every component's state, as the builder left them.
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine.h"

namespace velmora {

struct Engine::SceneCopy {
  struct Node {
    Element* element;
    Element* parent;
    std::vector<Element*> children;
    std::vector<Component*> components;
    std::vector<std::unique_ptr<Component>> saved;  // by component, in the same order
    Vec2 localPosition, localScale, size;
    float depthScale, localRotation;
    bool active;
    int root;  // index in `roots`
  };
  std::string scene;
  std::vector<Element*> roots;
  // A root freed whole (a manager that found another copy of itself already running and
  // went) is left out of a reset, as a new load would drop it again.
  std::vector<bool> rootGone;
  // By root: the first of its nodes with a component that keeps no copy of its state, and
  // that component's place on it; -1 when every component of the root's tree keeps one.
  std::vector<std::pair<int, int>> firstUnsaved;
  std::vector<Node> nodes;                     // every element, parents before children
  std::unordered_map<Element*, size_t> index;  // element -> its node
  // The components as the builder attached them, each with its element's node.
  std::vector<std::pair<Component*, size_t>> awakeOrder;
  bool broken = false;                         // something of the scene was freed since
  std::string brokenBy;
};

}  // namespace velmora

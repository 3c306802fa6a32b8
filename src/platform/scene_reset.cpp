// Putting a scene back to the state its builder left it in, without building it again: the
// same elements and components, their transforms, order and state copied back, then the same
// OnDestroy, Awake and Start a load runs.
#include <algorithm>
#include <typeinfo>

#include "platform/engine.h"
#include "platform/scene_copy.h"

namespace velmora {

void Engine::KeepSceneForReset(const std::string& name) {
  sceneToKeep_ = name;
  if (sceneCopy_ && sceneCopy_->scene != name) sceneCopy_.reset();
}

void Engine::KeepCopyOfBuiltScene() {
  auto copy = std::make_unique<SceneCopy>();
  copy->scene = activeScene_;
  struct Walk {
    SceneCopy& copy;
    int root;
    void Visit(Element& e) {
      SceneCopy::Node node{&e, e.parent_, {}, {}, {}, e.localPosition, e.localScale, e.size,
                           e.depthScale, e.localRotation, e.active_, root};
      for (auto& ch : e.children_) node.children.push_back(ch.get());
      for (auto& c : e.components_) {
        // A manager that keeps itself alive across scenes needs no copy: a reset leaves it be.
        std::unique_ptr<Component> saved = c->SaveState();
        if (!saved && copy.firstUnsaved[root].first < 0)
          copy.firstUnsaved[root] = {static_cast<int>(copy.nodes.size()), static_cast<int>(node.components.size())};
        node.components.push_back(c.get());
        node.saved.push_back(std::move(saved));
      }
      copy.index[&e] = copy.nodes.size();
      copy.nodes.push_back(std::move(node));
      for (auto& ch : e.children_) Visit(*ch);
    }
  };
  for (auto& r : roots_) {
    if (r->keptAlive() || r->destroyed()) continue;
    Walk walk{*copy, static_cast<int>(copy->roots.size())};
    copy->roots.push_back(r.get());
    copy->rootGone.push_back(false);
    copy->firstUnsaved.emplace_back(-1, -1);
    walk.Visit(*r);
  }
  for (Component* c : pendingAwake_)
    if (auto it = copy->index.find(&c->element()); it != copy->index.end()) copy->awakeOrder.emplace_back(c, it->second);
  sceneCopy_ = std::move(copy);
}

void Engine::ForgetInCopy(Element* e) {
  SceneCopy& copy = *sceneCopy_;
  auto it = copy.index.find(e);
  if (it == copy.index.end()) return;
  const int root = copy.nodes[it->second].root;
  if (copy.roots[root] == e) {
    copy.rootGone[root] = true;
  } else if (!copy.rootGone[root] && !copy.broken) {
    copy.broken = true;
    copy.brokenBy = "element \"" + e->name() + "\" was freed";
  }
}

namespace {
// The root an element hangs under.
const Element* RootOf(const Element* e) {
  while (e->parent()) e = e->parent();
  return e;
}
}  // namespace

namespace {
bool ChildrenAsBuilt(const std::vector<Element*>& built, const std::vector<std::unique_ptr<Element>>& now) {
  if (now.size() != built.size()) return false;
  for (size_t i = 0; i < built.size(); ++i)
    if (now[i].get() != built[i]) return false;
  return true;
}
}  // namespace

bool Engine::TreeAsBuilt(const SceneCopy& copy, const std::vector<char>& resetRoot, size_t elementsNow,
                         std::vector<size_t>* moved) const {
  size_t nodes = 0;
  for (size_t k = 0; k < copy.nodes.size(); ++k) {
    const SceneCopy::Node& n = copy.nodes[k];
    if (!resetRoot[n.root]) continue;
    ++nodes;
    const Element& e = *n.element;
    if (e.destroyed_ || e.components_.size() != n.components.size()) return false;
    for (size_t i = 0; i < n.components.size(); ++i)
      if (e.components_[i].get() != n.components[i]) return false;
    if (ChildrenAsBuilt(n.children, e.children_)) continue;
    moved->push_back(k);
    // Moved to another place in the tree (a token from its waiting spot onto the board, or in
    // front of the others): still one of the built elements.
    for (auto& ch : e.children_) {
      auto it = copy.index.find(ch.get());
      if (it == copy.index.end() || !resetRoot[copy.nodes[it->second].root]) return false;
    }
  }
  // Every element under the roots is one of the built ones, each once: the same elements.
  return nodes == elementsNow;
}

bool Engine::ResetScene(std::string* why) {
  auto refuse = [&](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  if (!sceneCopy_ || sceneCopy_->scene != activeScene_) return refuse("no copy of scene \"" + activeScene_ + "\" is kept");
  SceneCopy& copy = *sceneCopy_;
  if (copy.broken) return refuse(copy.brokenBy);
  if (inFrame_) return refuse("a scene is reset between frames only");
  if (!pendingScene_.empty()) return refuse("a scene load is pending");

  // The roots to put back: the kept copy's, less those freed whole and those that keep
  // themselves alive now; every other root not kept alive goes.
  std::vector<char> resetRoot(copy.roots.size(), 0);  // bytes, not bits: read for every node
  std::vector<Element*> now;  // everything under the roots that are reset or go, parents first
  bool rootsGo = false;
  for (auto& r : roots_) {
    auto it = std::find(copy.roots.begin(), copy.roots.end(), r.get());
    const size_t k = static_cast<size_t>(it - copy.roots.begin());
    // A root that removed itself (a manager that found itself running already) goes with the
    // others that came after the build.
    if (it != copy.roots.end() && !copy.rootGone[k] && !r->keptAlive() && !r->destroyed()) {
      resetRoot[k] = 1;
    } else if (r->keptAlive()) {
      continue;
    } else {
      rootsGo = true;
    }
    now.push_back(r.get());
  }
  now.reserve(copy.nodes.size());
  for (size_t i = 0; i < now.size(); ++i)
    for (auto& ch : now[i]->children_) now.push_back(ch.get());
  // The first component of the reset roots' trees, in the copy's order, that keeps no copy.
  std::pair<int, int> unsaved{-1, -1};
  for (size_t k = 0; k < copy.roots.size(); ++k)
    if (resetRoot[k] && copy.firstUnsaved[k].first >= 0 &&
        (unsaved.first < 0 || copy.firstUnsaved[k].first < unsaved.first))
      unsaved = copy.firstUnsaved[k];
  if (unsaved.first >= 0) {
    const SceneCopy::Node& n = copy.nodes[static_cast<size_t>(unsaved.first)];
    return refuse(std::string("a component of element \"") + n.element->name() + "\" (" +
                  typeid(*n.components[static_cast<size_t>(unsaved.second)]).name() + ") keeps no copy of its state");
  }
  // Most of the time a match leaves the tree as it was built, the same elements with the same
  // components, only moved, shown, hidden or put in another order: then nothing is taken apart.
  // The elements whose children a match changed are noted on the way.
  std::vector<size_t> moved;
  const bool asBuilt = !rootsGo && !anyDestroyed_ && TreeAsBuilt(copy, resetRoot, now.size(), &moved);

  std::vector<Element*> nowSorted;
  if (!asBuilt) {
    nowSorted = now;
    std::sort(nowSorted.begin(), nowSorted.end());
  }
  std::vector<const Element*> resetRoots;
  for (size_t k = 0; k < copy.roots.size(); ++k)
    if (resetRoot[k]) resetRoots.push_back(copy.roots[k]);
  auto inNow = [&](const Element* e) {
    if (!e) return false;
    if (!asBuilt) return std::binary_search(nowSorted.begin(), nowSorted.end(), e);
    return std::find(resetRoots.begin(), resetRoots.end(), RootOf(e)) != resetRoots.end();
  };
  auto nodeOf = [&](Element* e) -> SceneCopy::Node* {
    auto it = copy.index.find(e);
    if (it == copy.index.end()) return nullptr;
    SceneCopy::Node& n = copy.nodes[it->second];
    return resetRoot[n.root] ? &n : nullptr;
  };
  if (!asBuilt)
    for (const SceneCopy::Node& n : copy.nodes)
      if (resetRoot[n.root] && !inNow(n.element))
        return refuse("element \"" + n.element->name() + "\" has left its scene");

  // Components that came after the build go, with the elements that did; nothing of theirs
  // or of the scene's stays due.
  std::vector<Component*> removed;
  if (!asBuilt) {
    for (Element* e : now) {
      const SceneCopy::Node* n = nodeOf(e);
      for (auto& c : e->components_)
        if (!n || std::find(n->components.begin(), n->components.end(), c.get()) == n->components.end())
          removed.push_back(c.get());
    }
  }
  std::sort(removed.begin(), removed.end());
  auto stale = [&](Component* c) {
    return std::binary_search(removed.begin(), removed.end(), c) || inNow(&c->element());
  };
  std::erase_if(pendingAwake_, stale);
  std::erase_if(pendingStart_, stale);
  std::erase_if(tasks_, [&](const Task& t) { return inNow(t.owner); });

  // What the scene has now is told it goes, as on a load.
  for (Element* e : now)
    for (auto& c : e->components_) c->OnDestroy();

  if (asBuilt) {
    // Children back under the parents and in the order they were built in, where a match
    // changed them; the others stay as they are.
    for (size_t k : moved) {
      Element& e = *copy.nodes[k].element;
      for (auto& ch : e.children_) (void)ch.release();
      e.children_.clear();
    }
    for (size_t k : moved)
      for (Element* ch : copy.nodes[k].children) copy.nodes[k].element->children_.emplace_back(ch);
  } else {
    // Elements or components come or go: whatever was found by name before is stale, also for
    // the components' RestoreState below.
    ElementsChanged();
    // Take the tree apart: every element of it is held by its raw pointer for a moment.
    for (Element* e : now) {
      for (auto& ch : e->children_) (void)ch.release();
      e->children_.clear();
    }
    for (Element* e : now) {
      if (nodeOf(e)) continue;
      std::erase_if(roots_, [&](std::unique_ptr<Element>& r) {
        if (r.get() != e) return false;
        (void)r.release();
        return true;
      });
      e->components_.clear();  // told OnDestroy already
      delete e;
    }
  }
  // The roots put back come after those kept alive, in the order they were built in.
  size_t firstReset = 0;
  while (firstReset < roots_.size() && roots_[firstReset]->keptAlive()) ++firstReset;
  bool rootsInPlace = roots_.size() - firstReset == resetRoots.size();
  for (size_t k = 0; k < resetRoots.size() && rootsInPlace; ++k) rootsInPlace = roots_[firstReset + k].get() == resetRoots[k];
  if (!rootsInPlace) {
    std::erase_if(roots_, [&](std::unique_ptr<Element>& r) {
      if (std::find(resetRoots.begin(), resetRoots.end(), r.get()) == resetRoots.end()) return false;
      (void)r.release();
      return true;
    });
    for (const Element* r : resetRoots) roots_.emplace_back(const_cast<Element*>(r));
  }

  // Put it together again as built.
  for (SceneCopy::Node& n : copy.nodes) {
    if (!resetRoot[n.root]) continue;
    Element& e = *n.element;
    e.parent_ = n.parent;
    if (!asBuilt) {
      for (Element* ch : n.children) e.children_.emplace_back(ch);
      if (e.components_.size() != n.components.size() ||
          !std::equal(n.components.begin(), n.components.end(), e.components_.begin(),
                      [](Component* a, const std::unique_ptr<Component>& b) { return a == b.get(); })) {
        std::vector<std::unique_ptr<Component>> comps;
        for (Component* c : n.components) {
          auto it = std::find_if(e.components_.begin(), e.components_.end(), [&](auto& p) { return p.get() == c; });
          comps.push_back(std::move(*it));
          e.components_.erase(it);
        }
        e.components_ = std::move(comps);  // frees those added after the build
      }
    }
    for (size_t i = 0; i < n.components.size(); ++i) {
      Component& c = *n.components[i];
      // Whether the component has a per-frame step of its own is its kind's, not its state's.
      const bool updateUnused = c.updateUnused_;
      c.RestoreState(*n.saved[i]);
      c.updateUnused_ = updateUnused;
    }
    e.localPosition = n.localPosition;
    e.localScale = n.localScale;
    e.size = n.size;
    e.depthScale = n.depthScale;
    e.localRotation = n.localRotation;
    e.active_ = n.active;
    e.destroyed_ = false;
    e.keepAlive_ = false;
  }

  // The engine's own bookkeeping, as after a load; the names still find the same elements
  // when none came or went.
  modal_ = nullptr;
  focused_ = nullptr;
  if (asBuilt)
    TreeChanged();
  else
    ElementsChanged();
  ++sceneLoads_;
  // Only the put-back roots' components: those of roots that went are freed.
  pendingAwake_.reserve(pendingAwake_.size() + copy.awakeOrder.size());
  for (auto [c, node] : copy.awakeOrder)
    if (resetRoot[copy.nodes[node].root]) pendingAwake_.push_back(c);
  FlushAwakeStart();
  return true;
}

}  // namespace velmora

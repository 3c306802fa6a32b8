#include "platform/engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/game_service.h"
#include "platform/scene_copy.h"
#include "platform/ui.h"

namespace velmora {

namespace {
const Affine kSceneToCanvas{kPixelsPerUnit, 0, 0, -kPixelsPerUnit, kCanvasWidth / 2.0f, kCanvasHeight / 2.0f};

bool TakesTaps(const Element& e) {
  for (auto& c : e.components())
    if (c->enabled && c->role() == Component::HitRole::Control) return true;
  return false;
}

[[gnu::always_inline]] inline Vec2 HitSize(const Element& e) {
  // The element's first tap area, as Get<TapArea> finds it, looked for among its controls only.
  for (auto& c : e.components()) {
    if (c->role() != Component::HitRole::Control) continue;
    const Component& comp = *c;
    if (typeid(comp) != typeid(TapArea)) continue;  // TapArea is final: no cast needed
    const auto* area = static_cast<const TapArea*>(&comp);
    if (area->enabled && (area->size.x > 0 || area->size.y > 0)) return area->size;
    break;
  }
  return e.size;
}
}  // namespace

Placement DrawContext::Place(Vec2 size, Vec2 offset) const {
  Placement p;
  p.center = toCanvas.Apply(offset);
  Vec2 wv = toCanvas.ApplyVector({size.x, 0});
  Vec2 hv = toCanvas.ApplyVector({0, size.y});
  p.size = {wv.Length(), hv.Length()};
  p.rotation = std::atan2(wv.y, wv.x) * 180.0f / 3.14159265358979f;
  // Canvas y points down, so an unmirrored element has a negative determinant here.
  float det = toCanvas.a * toCanvas.d - toCanvas.b * toCanvas.c;
  if (det > 0) p.flipY = true;
  return p;
}

Engine::Engine(Services services) : services_(services) {
  // An answer of the game service wakes a loop that sleeps for want of work.
  if (services_.game) services_.game->SetWakeHook([this] { Wake(); });
}

Engine::~Engine() {
  if (services_.game) services_.game->SetWakeHook(nullptr);
  sceneCopy_.reset();
  // Free elements while the engine's bookkeeping is still alive.
  roots_.clear();
}

void Engine::RegisterScene(const std::string& name, SceneBuilder builder) { scenes_[name] = std::move(builder); }

void Engine::LoadScene(const std::string& name) { pendingScene_ = name; }

void Engine::LoadSceneNow(const std::string& name) {
  pendingScene_.clear();
  DoLoadScene(name);
}

void Engine::DoLoadScene(const std::string& name) {
  auto it = scenes_.find(name);
  if (it == scenes_.end()) {
    std::fprintf(stderr, "velmora: there is no scene named \"%s\"; staying in \"%s\"\n", name.c_str(),
                 activeScene_.c_str());
    return;
  }
  for (auto& r : roots_)
    if (!r->keptAlive()) r->Destroy();
  std::erase_if(roots_, [](auto& r) { return r->destroyed(); });
  anyDestroyed_ = false;
  ElementsChanged();
  modal_ = nullptr;
  focused_ = nullptr;
  activeScene_ = name;
  ++sceneLoads_;
  SceneBuilder builder = it->second;  // the builder may register scenes itself
  sceneCopy_.reset();
  builder(*this);
  if (!sceneToKeep_.empty() && name == sceneToKeep_) KeepCopyOfBuiltScene();
  FlushAwakeStart();
}

Element* Engine::CreateRoot(const std::string& name) {
  ElementsChanged();
  roots_.push_back(std::make_unique<Element>(this, name));
  return roots_.back().get();
}

void Engine::RebuildNameIndex() const {
  nameIndex_.clear();
  std::vector<const Element*> stack;
  for (auto& r : roots_) stack.push_back(r.get());
  while (!stack.empty()) {
    const Element* e = stack.back();
    stack.pop_back();
    auto [it, fresh] = nameIndex_.try_emplace(e->name(), const_cast<Element*>(e));
    if (!fresh) it->second = nullptr;
    for (auto& ch : e->children()) stack.push_back(ch.get());
  }
  nameIndexVersion_ = elementsVersion_;
}

Element* Engine::FindUnder(Element& scope, std::string_view name) const {
  // The index knows only the trees under the roots.
  const Element* root = &scope;
  while (root->parent()) root = root->parent();
  if (std::none_of(roots_.begin(), roots_.end(), [&](auto& r) { return r.get() == root; })) return scope.Find(name);
  if (nameIndexVersion_ != elementsVersion_) RebuildNameIndex();
  auto it = nameIndex_.find(name);
  if (it == nameIndex_.end()) return nullptr;
  Element* only = it->second;
  // A name several elements carry, or one whose removal is due, is looked for the long way.
  if (!only || only->destroyed()) return scope.Find(name);
  for (const Element* p = only; p; p = p->parent())
    if (p == &scope) return only;
  return nullptr;
}

Element* Engine::Find(std::string_view name) const {
  if (nameIndexVersion_ != elementsVersion_) RebuildNameIndex();
  auto it = nameIndex_.find(name);
  if (it == nameIndex_.end()) return nullptr;
  // A removal waits for the end of the frame without changing the tree's version.
  if (it->second && !it->second->destroyed()) return it->second;
  for (auto& r : roots_)
    if (Element* e = r->Find(name)) return e;
  return nullptr;
}

Element& Engine::Get(std::string_view name) const {
  if (Element* e = Find(name)) return *e;
  std::fprintf(stderr, "velmora: scene \"%s\" has no element named \"%.*s\"\n", activeScene_.c_str(),
               static_cast<int>(name.size()), name.data());
#ifndef NDEBUG
  std::abort();
#else
  // Release builds carry on with a detached stand-in so that a layout slip cannot crash a player's game.
  static Element* orphan = nullptr;
  if (!orphan) orphan = new Element(const_cast<Engine*>(this), "<missing>");
  return *orphan;
#endif
}

void Engine::ForEachElement(const std::function<void(Element&)>& fn) const {
  std::function<void(Element&)> walk = [&](Element& e) {
    fn(e);
    for (size_t i = 0; i < e.children().size(); ++i) walk(*e.children()[i]);
  };
  for (size_t i = 0; i < roots_.size(); ++i) walk(*roots_[i]);
}

int Engine::After(Element* owner, float seconds, std::function<void()> fn) {
  int id = nextTask_++;
  tasks_.push_back({id, owner, time_ + seconds, frame_ + 1, std::move(fn)});
  return id;
}

void Engine::Cancel(int taskId) {
  std::erase_if(tasks_, [&](const Task& t) { return t.id == taskId; });
}

void Engine::FlushAwakeStart() {
  while (!pendingAwake_.empty() || !pendingStart_.empty()) {
    while (!pendingAwake_.empty()) {
      std::vector<Component*> batch;
      batch.swap(pendingAwake_);
      for (size_t i = 0; i < batch.size(); ++i) {
        Component* c = batch[i];
        // An Awake may free nothing (removal is deferred), so the pointers stay valid.
        if (c->awoken_) continue;
        c->awoken_ = true;
        pendingStart_.push_back(c);
        c->Awake();
      }
    }
    std::vector<Component*> starts;
    starts.swap(pendingStart_);
    for (Component* c : starts) {
      if (c->started_) continue;
      c->started_ = true;
      c->Start();
    }
  }
}

void Engine::Step(float dt) {
  inFrame_ = true;
  wakeRequested_.store(false, std::memory_order_relaxed);
  dt_ = dt;
  time_ += dt;
  ++frame_;
  backKeyThisFrame_ = backKeyPending_;
  backKeyPending_ = false;

  // Answers and messages of the game service, on this thread, before anything else reads them.
  if (services_.game) services_.game->Poll();

  // Timed tasks that are due, oldest first.
  std::vector<int> due;
  for (auto& t : tasks_)
    if (t.due <= time_ + 1e-6f && frame_ >= t.notBeforeFrame) due.push_back(t.id);
  for (int id : due) {
    auto it = std::find_if(tasks_.begin(), tasks_.end(), [&](const Task& t) { return t.id == id; });
    if (it == tasks_.end()) continue;  // cancelled by an earlier task
    auto fn = std::move(it->fn);
    tasks_.erase(it);
    fn();
  }

  if (!pendingAwake_.empty() || !pendingStart_.empty()) FlushAwakeStart();

  if (updateListVersion_ != treeVersion_) RebuildUpdateList();
  RunUpdates(dt);

  if (!toasts_.empty()) {
    if (toastShownAt_ < 0) toastShownAt_ = time_;
    if (time_ - toastShownAt_ >= 2.0f) {
      toasts_.pop_front();
      toastShownAt_ = toasts_.empty() ? -1 : time_;
    }
  }

  if (anyDestroyed_ || !pendingScene_.empty()) ApplyDeferred();
  inFrame_ = false;
}

double Engine::IdleSeconds() const {
  if (wakeRequested_.load(std::memory_order_relaxed) || backKeyPending_ || !pendingScene_.empty() ||
      !pendingAwake_.empty() || !pendingStart_.empty() || anyDestroyed_ || updateListVersion_ != treeVersion_)
    return 0;
  for (Component* c : updateList_) {
    if (c->updateUnused_ || c->sleeping_ || !c->enabled || !c->started_) continue;
    const Element& e = c->element();
    if (e.destroyed() || !e.activeInHierarchy()) continue;
    if (c->NeedsFrames()) return 0;
  }
  double idle = kIdleForever;
  if (!toasts_.empty()) {
    // A notice fades in over its first 0.15 s and out over its last 0.25 s: those need
    // every frame, or it would sit there unseen.
    const double shown = toastShownAt_ < 0 ? 0 : double(time_ - toastShownAt_);
    idle = toastShownAt_ < 0 || shown < 0.15 || shown > 1.75 ? 0 : 1.75 - shown;
  }
  if (focused_) {
    // The caret blinks: on for 0.55 s of every second.
    double phase = std::fmod(double(time_), 1.0);
    idle = std::min(idle, phase < 0.55 ? 0.55 - phase : 1.0 - phase);
  }
  for (const Task& t : tasks_) idle = std::min(idle, std::max(0.0, double(t.due) - time_));
  // A request of the game service that is not answered in time is answered "no connection".
  if (services_.game) idle = std::min(idle, services_.game->SecondsUntilDue());
  return idle;
}

void Engine::SetWakeHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(wakeMutex_);
  wakeHook_ = std::move(hook);
}

void Engine::Wake() {
  wakeRequested_.store(true, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(wakeMutex_);
  if (wakeHook_) wakeHook_();
}

void Engine::RunUpdates(float dt) {
  // Removals wait for the end of the frame, so every pointer here stays valid meanwhile;
  // components added by an update join from the next frame. The marks are read again after
  // every step: a component woken by an earlier one runs in this frame, one put to sleep does
  // not, as when every component was looked at in turn.
  const long listVersion = updateListVersion_;
  bool anyUnused = false;
  for (size_t w = 0; w < awake_.size(); ++w) {
    for (int from = 0; from < 64;) {
      const uint64_t bits = awake_[w] & (~uint64_t{0} << from);
      if (!bits) break;
      const int b = __builtin_ctzll(bits);
      from = b + 1;
      const size_t i = w * 64 + static_cast<size_t>(b);
      Component* c = updateList_[i];
      if (c->updateUnused_) {
        anyUnused = true;
        continue;
      }
      if (c->sleeping_ || !c->enabled || !c->started_) continue;
      Element& e = c->element();
      // The list holds what was active when it was built; after a change, look again.
      if (e.destroyed() || (treeVersion_ != listVersion && !e.activeInHierarchy())) continue;
      c->Update(dt);
    }
  }
  if (anyUnused && updateListVersion_ == treeVersion_) {
    std::erase_if(updateList_, [](Component* c) {
      if (c->updateUnused_) c->updateSlot_ = -1;
      return c->updateUnused_;
    });
    IndexUpdateList();
  }
}

void Engine::IndexUpdateList() {
  awake_.assign((updateList_.size() + 63) / 64, 0);
  for (size_t i = 0; i < updateList_.size(); ++i) {
    Component* c = updateList_[i];
    c->updateSlot_ = static_cast<int>(i);
    if (!c->sleeping_) awake_[i / 64] |= uint64_t{1} << (i % 64);
  }
}

void Engine::SleepChanged(Component* c) {
  // Even a list that the next frame builds again is marked: the frame under way walks it still,
  // and a component it wakes runs in it. (A list built again marks its components anew.)
  const int i = c->updateSlot_;
  if (i < 0 || static_cast<size_t>(i) >= updateList_.size() || updateList_[i] != c) return;
  const uint64_t bit = uint64_t{1} << (i % 64);
  if (c->sleeping_)
    awake_[i / 64] &= ~bit;
  else
    awake_[i / 64] |= bit;
}

void Engine::RebuildUpdateList() {
  // Components of active elements that have a per-frame step, in tree order.
  updateList_.clear();
  struct Walk {
    std::vector<Component*>& out;
    void Visit(Element& e) {
      if (e.destroyed() || !e.activeSelf()) return;
      for (auto& c : e.components())
        if (!c->updateUnused_) out.push_back(c.get());
      for (size_t i = 0; i < e.children().size(); ++i) Visit(*e.children()[i]);
    }
  } walk{updateList_};
  for (size_t i = 0; i < roots_.size(); ++i) walk.Visit(*roots_[i]);
  updateListVersion_ = treeVersion_;
  IndexUpdateList();
}

void Engine::ApplyDeferred() {
  if (anyDestroyed_) {
    anyDestroyed_ = false;
    ElementsChanged();
    std::function<void(Element&)> prune = [&](Element& e) {
      std::erase_if(e.children_, [](auto& c) { return c->destroyed(); });
      for (auto& c : e.children_) prune(*c);
    };
    std::erase_if(roots_, [](auto& r) { return r->destroyed(); });
    for (auto& r : roots_) prune(*r);
  }
  if (!pendingScene_.empty()) {
    std::string name;
    name.swap(pendingScene_);
    DoLoadScene(name);
  }
}

void Engine::Forget(Element* e) {
  ElementsChanged();  // the name index must not hand it out any more
  if (sceneCopy_) ForgetInCopy(e);
  std::erase_if(pendingAwake_, [&](Component* c) { return &c->element() == e; });
  std::erase_if(pendingStart_, [&](Component* c) { return &c->element() == e; });
  std::erase_if(tasks_, [&](const Task& t) { return t.owner == e; });
  if (focused_ && &focused_->element() == e) focused_ = nullptr;
  if (modal_ && &modal_->element() == e) modal_ = nullptr;
}

bool Engine::Tappable(const Element& e) const {
  if (e.destroyed() || !e.activeInHierarchy()) return false;
  for (const Element* p = &e; p; p = p->parent()) {
    // The element's first group, as Get<CanvasGroup> finds it: a group is what has that role.
    for (auto& c : p->components()) {
      if (c->role() != Component::HitRole::Group) continue;
      const auto* g = static_cast<const CanvasGroup*>(c.get());
      if (!g->interactable || !g->blocksRaycasts) return false;
      break;
    }
  }
  return true;
}

namespace {
// What an element's own components make of it for the hit test: nothing when a group on it
// lets taps through to what lies behind (the element and everything inside it are passed
// over), otherwise whether the element itself takes taps.
std::optional<bool> HitStanding(const Element& e) {
  bool target = false;
  for (auto& c : e.components()) {
    const Component* comp = c.get();
    switch (comp->role()) {
      case Component::HitRole::Group:
        if (!static_cast<const CanvasGroup*>(comp)->blocksRaycasts) return std::nullopt;
        break;
      case Component::HitRole::Control:
        target = target || comp->enabled;
        break;
      case Component::HitRole::Picture:
        target = target || (comp->enabled && static_cast<const Image*>(comp)->raycastTarget);
        break;
      case Component::HitRole::None:
        break;
    }
  }
  return target;
}

// How the hit test regards an element: passed over (inactive, going, a group that lets taps
// through, or a leaf that neither takes nor stops taps), looked into for what it holds, or a
// target of its own as well.
enum class Standing : unsigned char { Passed, Holder, Target };

inline Standing StandingOf(const Element& e) {
  if (e.destroyed() || !e.activeSelf()) return Standing::Passed;
  const std::optional<bool> takes = HitStanding(e);
  if (!takes) return Standing::Passed;
  if (*takes) return Standing::Target;
  return e.children().empty() ? Standing::Passed : Standing::Holder;
}

// Whether a target with this world map holds the point.
inline bool Holds(const Element& e, const Affine& toWorld, Vec2 scenePoint) {
  const Vec2 local = toWorld.Inverse()->Apply(scenePoint);
  const Vec2 s = HitSize(e);
  return s.x > 0 && s.y > 0 && std::fabs(local.x) <= s.x / 2 && std::fabs(local.y) <= s.y / 2;
}

// Front to back through what an element holds, then the element itself, building each world
// transform from its parent's. `e` stands, with an invertible world map. A leaf is looked at in
// its parent's loop: most elements are leaves, and they cost no call of their own.
Element* HitWalk(Element& e, bool target, const Affine& toWorld, Vec2 scenePoint) {
  for (size_t i = e.children().size(); i-- > 0;) {
    Element& c = *e.children()[i];
    const Standing standing = StandingOf(c);
    if (standing == Standing::Passed) continue;
    const Affine childToWorld = toWorld * Affine::Trs(c.localPosition, c.localRotation, c.localScale);
    // Something scaled to nothing, and everything inside it, covers no point of the screen.
    if (!childToWorld.Invertible()) continue;
    if (!c.children().empty()) {
      if (Element* hit = HitWalk(c, standing == Standing::Target, childToWorld, scenePoint)) return hit;
    } else if (Holds(c, childToWorld, scenePoint)) {  // a leaf that stands is a target
      return &c;
    }
  }
  return target && Holds(e, toWorld, scenePoint) ? &e : nullptr;
}

// What the hit test finds in a tree that stays as it is for a while, front to back: the
// elements that take or stop taps, each with its world-to-local transform and hit size. The
// first of them whose rectangle holds a point is what HitWalk finds there.
struct HitTarget {
  Element* element;
  Affine toLocal;
  Vec2 size;
};

void CollectHitTargets(Element& e, const Affine& parentToWorld, std::vector<HitTarget>& out) {
  if (e.destroyed() || !e.activeSelf()) return;
  const std::optional<bool> takes = HitStanding(e);
  if (!takes) return;
  const bool target = *takes;
  if (!target && e.children().empty()) return;
  const Affine toWorld = parentToWorld * Affine::Trs(e.localPosition, e.localRotation, e.localScale);
  if (!toWorld.Invertible()) return;
  for (size_t i = e.children().size(); i-- > 0;) CollectHitTargets(*e.children()[i], toWorld, out);
  if (!target) return;
  const Vec2 s = HitSize(e);
  if (s.x > 0 && s.y > 0) out.push_back({&e, *toWorld.Inverse(), s});
}

Element* FirstHit(const std::vector<HitTarget>& targets, Vec2 scenePoint) {
  for (const HitTarget& t : targets) {
    const Vec2 local = t.toLocal.Apply(scenePoint);
    if (std::fabs(local.x) <= t.size.x / 2 && std::fabs(local.y) <= t.size.y / 2) return t.element;
  }
  return nullptr;
}
}  // namespace

Element* Engine::HitTest(Vec2 scenePoint) const {
  for (size_t i = roots_.size(); i-- > 0;) {
    Element& root = *roots_[i];
    const Standing standing = StandingOf(root);
    if (standing == Standing::Passed) continue;
    const Affine toWorld = Affine{} * Affine::Trs(root.localPosition, root.localRotation, root.localScale);
    if (!toWorld.Invertible()) continue;
    if (Element* hit = HitWalk(root, standing == Standing::Target, toWorld, scenePoint)) return hit;
  }
  return nullptr;
}

Element* Engine::TapTarget(Element* hit) {
  // A tap on a decoration inside a control belongs to the control.
  while (hit && !TakesTaps(*hit)) hit = hit->parent();
  return hit;
}

Element* Engine::TapAt(Vec2 canvasPixel) {
  Vec2 scene = CanvasToScene(canvasPixel);
  if (modal_) {
    Element* owner = &modal_->element();
    if (auto* dd = dynamic_cast<Dropdown*>(modal_)) dd->TapWhileOpen(scene);
    return owner;
  }
  return TapOn(TapTarget(HitTest(scene)));
}

Element* Engine::TapOn(Element* target) {
  if (focused_ && (!target || target != &focused_->element())) Focus(nullptr);
  if (!target || !Tappable(*target)) return nullptr;
  // The components switched on when the tap arrives hear it, even those a handler before them
  // switches off; a handful, gathered without taking memory for them.
  constexpr size_t kInPlace = 8;
  Component* inPlace[kInPlace];
  std::vector<Component*> more;
  size_t n = 0;
  for (auto& c : target->components()) {
    if (!c->enabled) continue;
    if (n < kInPlace) {
      inPlace[n++] = c.get();
    } else {
      more.push_back(c.get());
    }
  }
  for (size_t i = 0; i < n; ++i) inPlace[i]->OnTap();
  for (Component* c : more) c->OnTap();
  return target;
}

std::optional<Vec2> Engine::ScreenPointOf(const Element& e) const { return FingerPoint(e, nullptr); }

std::optional<Vec2> Engine::FingerPoint(const Element& e, Element** taker) const {
  if (taker) *taker = nullptr;
  if (e.destroyed() || !e.activeInHierarchy()) return std::nullopt;
  const Affine toWorld = e.LocalToWorld();
  if (!toWorld.Invertible()) return std::nullopt;
  const Vec2 centre = SceneToCanvas(toWorld.Apply({0, 0}));
  if (modal_ || !TakesTaps(e)) {
    if (taker) *taker = modal_ ? &modal_->element() : TapTarget(HitTest(toWorld.Apply({0, 0})));
    return centre;
  }
  Element* atCentre = TapTarget(HitTest(toWorld.Apply({0, 0})));
  if (taker) *taker = atCentre;
  if (atCentre == &e) return centre;
  // The tree stands still while the points are tried: it is walked once for all of them.
  std::vector<HitTarget> targets;
  for (size_t i = roots_.size(); i-- > 0;) CollectHitTargets(*roots_[i], Affine{}, targets);
  auto reaches = [&](Vec2 local) { return TapTarget(FirstHit(targets, toWorld.Apply(local))) == &e; };
  // Partly covered (a token behind another on a shared square): a finger goes down on a part
  // that shows, the one nearest the centre.
  const Vec2 s = HitSize(e);
  constexpr int kSteps = 8;
  std::optional<Vec2> best;
  float bestDistance = 0;
  for (int i = 0; i <= kSteps; ++i) {
    for (int j = 0; j <= kSteps; ++j) {
      const Vec2 local{s.x * (i / float(kSteps) - 0.5f) * 0.96f, s.y * (j / float(kSteps) - 0.5f) * 0.96f};
      const float distance = local.Length();
      if ((best && distance >= bestDistance) || !reaches(local)) continue;
      best = local;
      bestDistance = distance;
    }
  }
  if (!best) return centre;  // covered all over: the tap goes to what covers it
  if (taker) *taker = const_cast<Element*>(&e);
  return SceneToCanvas(toWorld.Apply(*best));
}

Element* Engine::WhatTakesATapOn(const Element& e) const {
  Element* taker = nullptr;
  FingerPoint(e, &taker);
  return taker;
}

bool Engine::TapElement(std::string_view name, std::string* why) {
  Element* e = Find(name);
  if (!e) {
    if (why) *why = "there is no element named \"" + std::string(name) + "\"";
    return false;
  }
  return TapElement(*e, why) == e;
}

Element* Engine::TapElement(Element& e, std::string* why) {
  Element* taker = nullptr;
  auto at = FingerPoint(e, &taker);
  if (!at) {
    if (why) *why = "\"" + e.name() + "\" is not on the screen (hidden or scaled to nothing)";
    return nullptr;
  }
  // The finger goes down where the element is drawn; what the hit test finds there takes the
  // tap, as it would in the window.
  Element* took = modal_ ? TapAt(*at) : TapOn(taker);
  if (took != &e && why) {
    char where[64];
    std::snprintf(where, sizeof where, "(%.0f, %.0f)", at->x, at->y);
    *why = "a tap at \"" + e.name() + "\"'s place " + where + " went to " +
           (took ? "\"" + took->name() + "\"" : std::string("nothing"));
  }
  return took;
}

void Engine::Focus(InputField* field) {
  if (focused_ == field) return;
  InputField* old = focused_;
  focused_ = field;
  if (old && old->onEndEdit) old->onEndEdit(old->text);
}

void Engine::PressKey(Key key) {
  switch (key) {
    case Key::Back:
      if (backKeyCatcher && backKeyCatcher()) return;
      if (auto* dd = dynamic_cast<Dropdown*>(modal_)) {
        dd->Select(dd->value);  // closing the list keeps the choice
        return;
      }
      if (focused_) {
        Focus(nullptr);
        return;
      }
      backKeyPending_ = true;
      break;
    case Key::Backspace:
      if (focused_) focused_->Backspace();
      break;
    case Key::Enter:
    case Key::Tab:
      if (auto* dd = dynamic_cast<Dropdown*>(modal_)) {
        dd->Select(dd->value);  // the option found by typing is the choice
        return;
      }
      Focus(nullptr);
      break;
  }
}

void Engine::TextInput(const std::string& utf8) {
  if (auto* dd = dynamic_cast<Dropdown*>(modal_)) {
    dd->TypeToFind(utf8);
    return;
  }
  if (focused_) focused_->Insert(utf8);
}

void Engine::Scroll(float canvasPixelsDown) {
  if (auto* dd = dynamic_cast<Dropdown*>(modal_)) dd->ScrollBy(canvasPixelsDown / 60.0f);
}

namespace {
// The components of active elements, gathered first so that a handler may change the tree;
// removals wait for the end of the frame, so every gathered component stays alive.
std::vector<Component*> ActiveComponents(const Engine& engine) {
  std::vector<Component*> out;
  engine.ForEachElement([&](Element& e) {
    if (e.destroyed() || !e.activeInHierarchy()) return;
    for (auto& c : e.components())
      if (c->enabled) out.push_back(c.get());
  });
  return out;
}
}  // namespace

void Engine::SetInBackground(bool background) {
  if (background == inBackground_) return;
  inBackground_ = background;
  for (Component* c : ActiveComponents(*this))
    if (!c->element().destroyed()) c->OnApplicationPause(background);
}

void Engine::DropFile(const std::string& path) {
  for (Component* c : ActiveComponents(*this))
    if (!c->element().destroyed()) c->OnFileDrop(path);
}

void Engine::ShowToast(const std::string& text) {
  if (text.empty()) return;
  toasts_.push_back(text);
  if (toasts_.size() == 1) toastShownAt_ = -1;
}

void Engine::DrawElement(Element& e, DrawContext& parentCtx) {
  if (e.destroyed() || !e.activeSelf()) return;
  DrawContext ctx{parentCtx.renderer,
                  parentCtx.toCanvas * Affine::Trs(e.localPosition, e.localRotation, e.localScale), parentCtx.alpha,
                  &e};
  // Something scaled to nothing shows nothing, and nor does anything inside it.
  if (!ctx.toCanvas.Invertible()) return;
  if (auto* g = e.Get<CanvasGroup>()) ctx.alpha *= g->alpha;
  if (ctx.alpha <= 0.001f) return;
  for (auto& c : e.components())
    if (c->enabled) c->Draw(ctx);
  for (size_t i = 0; i < e.children().size(); ++i) DrawElement(*e.children()[i], ctx);
}

void Engine::Draw(IRenderer& renderer) {
  DrawContext root{renderer, kSceneToCanvas, 1, nullptr};
  for (size_t i = 0; i < roots_.size(); ++i) DrawElement(*roots_[i], root);
  if (modal_) modal_->DrawOverlay(renderer);
  DrawToast(renderer);
}

void Engine::DrawToast(IRenderer& r) {
  if (toasts_.empty()) return;
  const std::string& text = toasts_.front();
  float shown = toastShownAt_ < 0 ? 0 : time_ - toastShownAt_;
  float fade = std::min({1.0f, shown / 0.15f, (2.0f - shown) / 0.25f});
  fade = std::max(fade, 0.0f);
  // A bar across the screen, opaque, so that nothing under it shows through or beside it.
  Placement box{{kCanvasWidth / 2.0f, kCanvasHeight - 230.0f}, {1010, 110}, 0};
  r.DrawShape(box, {Color{0.08f, 0.06f, 0.14f, fade}, 55, Color{1, 1, 1, 0.25f * fade}, 2});
  TextStyle ts;
  ts.fontSize = 38;
  ts.color = {1, 1, 1, fade};
  Placement textBox = box;
  textBox.size.x -= 60;
  r.DrawText(text, textBox, ts);
}

}  // namespace velmora

#pragma once
// The engine: element tree, scene loading, timed tasks, taps, the frame loop and drawing.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/element.h"
#include "platform/renderer.h"
#include "platform/services.h"

namespace velmora {

class CanvasGroup;
class InputField;

struct DrawContext {
  IRenderer& renderer;
  Affine toCanvas;  // scene units -> canvas pixels, for the element being drawn
  float alpha = 1;  // product of the group alphas above
  Element* element = nullptr;
  // Places a rectangle of `size` local units centred at `offset` of the element on the canvas.
  Placement Place(Vec2 size, Vec2 offset = {}) const;
};

enum class Key { Back, Backspace, Enter, Tab };

class Engine {
 public:
  using SceneBuilder = std::function<void(Engine&)>;

  explicit Engine(Services services);
  ~Engine();

  Services& services() { return services_; }

  // Scenes
  void RegisterScene(const std::string& name, SceneBuilder builder);
  bool HasScene(const std::string& name) const { return scenes_.count(name) > 0; }
  // Loads the scene at the end of the current (or, between frames, the next) frame, so
  // that nothing disappears under a running handler.
  void LoadScene(const std::string& name);
  // Loads at once; for start-up and tests, never from inside a handler.
  void LoadSceneNow(const std::string& name);
  // Keeps, every time the named scene loads, a copy of the state its builder leaves it in, so
  // that ResetScene can put it back without building it again. Empty: none (the default).
  void KeepSceneForReset(const std::string& name);
  // Puts the active scene back to the state its builder left it in and starts it again as a
  // load does: what it has now is told OnDestroy, elements and components that came later go,
  // then every component of the scene gets Awake and Start. Roots kept alive since (the
  // managers that outlive scenes) stay as they are. The builder's inputs (the match settings,
  // say) are the caller's to keep as they were. False, changing nothing, when there is no kept
  // copy of the active scene or something of it has been freed since; `why` says which.
  bool ResetScene(std::string* why = nullptr);
  const std::string& pendingScene() const { return pendingScene_; }
  const std::string& activeScene() const { return activeScene_; }
  // Changes whenever an element comes or goes (not when one is moved, shown or hidden): the
  // same number means the same elements.
  long elementsVersion() const { return elementsVersion_; }
  int sceneLoads() const { return sceneLoads_; }

  // Elements
  Element* CreateRoot(const std::string& name);
  Element* Find(std::string_view name) const;  // any live element, active or not
  // scope.Find(name), through the name index where it can: the first live element of that
  // name in scope's subtree, scope included.
  Element* FindUnder(Element& scope, std::string_view name) const;
  // Find that must succeed: a missing name is a programming error and says so loudly.
  Element& Get(std::string_view name) const;
  const std::vector<std::unique_ptr<Element>>& roots() const { return roots_; }
  template <class T>
  int CountLive() const {
    int n = 0;
    ForEachElement([&](Element& e) {
      if (e.destroyed()) return;
      for (auto& c : e.components())
        if (dynamic_cast<T*>(c.get())) ++n;
    });
    return n;
  }
  template <class T>
  T* FindComponent() const {
    T* found = nullptr;
    ForEachElement([&](Element& e) {
      if (found || e.destroyed()) return;
      found = e.Get<T>();
    });
    return found;
  }

  // Timed tasks: `fn` runs on the main thread once `seconds` have passed, never before the
  // next frame. A task dies with its owner element.
  int After(Element* owner, float seconds, std::function<void()> fn);
  void Cancel(int taskId);

  // Frame
  // One frame, always in this order: input already delivered, the game service's answers,
  // timed tasks, pending Awake/Start, per-frame steps, deferred removals and scene loads.
  void Step(float dt);
  void Draw(IRenderer& renderer);
  // Seconds until the next frame has work to do when no input arrives: 0 while anything
  // animates or polls, the time until the next timed task (or notice change, or caret blink)
  // otherwise, and kIdleForever when only input can change what is shown.
  static constexpr double kIdleForever = 1e9;
  double IdleSeconds() const;
  // Asks for a frame soon; safe from any thread (a network answer that arrived, say). The
  // backend's wake hook is called so that a sleeping loop wakes up.
  void Wake();
  // The backend's way to wake its loop; safe to set while other threads call Wake.
  void SetWakeHook(std::function<void()> hook);
  // False when no screen ever shows what is drawn (a simulator run): motion that is only for
  // the eye (an arrow that bobs, a glow that breathes) may then stand still. Nothing a tap, a
  // rule or a timer depends on may look at this.
  bool cosmeticMotion = true;
  float time() const { return time_; }
  float deltaTime() const { return dt_; }
  long frameCount() const { return frame_; }
  bool inFrame() const { return inFrame_; }

  // Input, delivered between frames by the backend.
  // A tap at a canvas pixel; returns the element that took it, if any.
  Element* TapAt(Vec2 canvasPixel);
  // A tap at the place on the screen where the named element is drawn (see ScreenPointOf), through
  // the same hit test as a pointer: true only when that element takes it. False when it is
  // missing, hidden, scaled to nothing, switched off, or covered by something else, which
  // then takes the tap as it would from a finger; `why` says which.
  bool TapElement(std::string_view name, std::string* why = nullptr);
  // The same for an element in hand; returns what took the tap (nothing, or another element).
  Element* TapElement(Element& e, std::string* why = nullptr);
  // Where a finger would tap the element on the canvas, in pixels: its centre, or the part of
  // it nearest the centre that shows when something covers the centre; nothing when it is
  // not shown at all.
  std::optional<Vec2> ScreenPointOf(const Element& e) const;
  // The control a tap at the element's centre would reach now, without tapping.
  Element* WhatTakesATapOn(const Element& e) const;
  void PressKey(Key key);
  void TextInput(const std::string& utf8);
  void Scroll(float canvasPixelsDown);
  // The platform reports the app going to the background and coming back; a report that
  // changes nothing is passed over.
  void SetInBackground(bool background);
  bool inBackground() const { return inBackground_; }
  // A file dropped on the window.
  void DropFile(const std::string& path);
  // Whether the back key went down since the previous frame.
  bool BackKeyDown() const { return backKeyThisFrame_; }
  // Something shown over every scene, such as a full-screen advert, takes the back key
  // first: when this returns true the key is used up and no scene sees it.
  std::function<bool()> backKeyCatcher;
  bool Tappable(const Element& e) const;
  InputField* focusedInput() const { return focused_; }
  void Focus(InputField* field);
  // Overlays such as an open drop-down take every tap first.
  void SetModal(Component* c) { modal_ = c; }
  Component* modal() const { return modal_; }

  // Short notices near the bottom of the window, one after another.
  void ShowToast(const std::string& text);
  const std::deque<std::string>& toasts() const { return toasts_; }
  std::string currentToast() const { return toasts_.empty() ? std::string() : toasts_.front(); }

  // Scene units <-> canvas pixels.
  static Vec2 SceneToCanvas(Vec2 p) {
    return {p.x * kPixelsPerUnit + kCanvasWidth / 2.0f, kCanvasHeight / 2.0f - p.y * kPixelsPerUnit};
  }
  static Vec2 CanvasToScene(Vec2 px) {
    return {(px.x - kCanvasWidth / 2.0f) / kPixelsPerUnit, (kCanvasHeight / 2.0f - px.y) / kPixelsPerUnit};
  }

  void ForEachElement(const std::function<void(Element&)>& fn) const;

 private:
  friend class Element;
  friend class Component;
  void OnComponentAttached(Component* c) {
    pendingAwake_.push_back(c);
    ++treeVersion_;
  }
  void TreeChanged() { ++treeVersion_; }
  // An element came or will go: the name index is built again. (Showing, hiding or moving an
  // element within the tree leaves every name where it was.)
  void ElementsChanged() {
    ++treeVersion_;
    ++elementsVersion_;
  }
  void FlushAwakeStart();
  void RebuildUpdateList();
  // Numbers the per-frame list's places and marks those of components that are awake.
  void IndexUpdateList();
  void SleepChanged(Component* c);
  // The per-frame steps of one frame: the awake components of the list, in its order.
  void RunUpdates(float dt);
  void ApplyDeferred();
  void DoLoadScene(const std::string& name);
  // The kept copy of a freshly built scene (see ResetScene), taken before its first Awake.
  struct SceneCopy;
  void KeepCopyOfBuiltScene();
  // Whether the reset roots' trees, `elementsNow` elements in all, hold the very elements and
  // components the copy kept, each once (under any parent, in any order).
  // The copy's nodes whose children are not as built (moved, reordered) are added to `moved`.
  bool TreeAsBuilt(const SceneCopy& copy, const std::vector<char>& resetRoot, size_t elementsNow,
                   std::vector<size_t>* moved) const;
  void ForgetInCopy(Element* e);
  void Forget(Element* e);  // an element is about to be freed
  void RebuildNameIndex() const;
  Element* HitTest(Vec2 scenePoint) const;
  static Element* TapTarget(Element* hit);
  // Delivers a tap to a control the hit test found.
  Element* TapOn(Element* target);
  // ScreenPointOf, and what a tap there reaches.
  std::optional<Vec2> FingerPoint(const Element& e, Element** taker) const;
  void DrawElement(Element& e, DrawContext& ctx);
  void DrawToast(IRenderer& r);

  Services services_;
  std::map<std::string, SceneBuilder> scenes_;
  std::string activeScene_;
  std::string pendingScene_;
  int sceneLoads_ = 0;
  std::vector<std::unique_ptr<Element>> roots_;
  std::vector<Component*> pendingAwake_;
  std::vector<Component*> pendingStart_;
  bool anyDestroyed_ = false;
  // The per-frame list of components, rebuilt only when the tree changes.
  long treeVersion_ = 0, updateListVersion_ = -1;
  std::vector<Component*> updateList_;
  // One bit per place of the list: set while its component is awake. A frame visits the set
  // bits only, so a sleeping component costs nothing.
  std::vector<uint64_t> awake_;
  // Names found in one element only, for Find; built again after the tree changes. A name
  // that several elements carry maps to nothing and is looked for in the tree.
  mutable std::unordered_map<std::string_view, Element*> nameIndex_;
  mutable long nameIndexVersion_ = -1;
  long elementsVersion_ = 0;
  std::string sceneToKeep_;
  std::unique_ptr<SceneCopy> sceneCopy_;

  struct Task {
    int id;
    Element* owner;
    float due;
    long notBeforeFrame;
    std::function<void()> fn;
  };
  std::vector<Task> tasks_;
  int nextTask_ = 1;

  std::atomic<bool> wakeRequested_{false};
  std::mutex wakeMutex_;
  std::function<void()> wakeHook_;  // under wakeMutex_
  float time_ = 0, dt_ = 0;
  long frame_ = 0;
  bool inFrame_ = false;
  bool backKeyPending_ = false, backKeyThisFrame_ = false;
  bool inBackground_ = false;
  InputField* focused_ = nullptr;
  Component* modal_ = nullptr;

  std::deque<std::string> toasts_;
  float toastShownAt_ = -1;
};

}  // namespace velmora

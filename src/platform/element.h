#pragma once
// The element tree: named nodes with a 2D transform, children and components.
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/math.h"

namespace velmora {

class Engine;
class Element;
struct DrawContext;

// A 2D affine map: p' = (a*x + c*y + tx, b*x + d*y + ty).
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Vec2 ApplyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
  Affine operator*(const Affine& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
            a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
  }
  float Determinant() const { return a * d - b * c; }
  // False for a map that squashes the plane onto a line or a point (an element scaled to
  // nothing); such a map has no inverse and what it shows covers no area.
  bool Invertible() const {
    float det = Determinant();
    return std::isfinite(det) && std::fabs(det) > kMinDeterminant;
  }
  // The inverse map, or nothing when the map cannot be inverted.
  std::optional<Affine> Inverse() const {
    if (!Invertible()) return std::nullopt;
    float det = Determinant();
    float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return Affine{ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
  }
  // A unit square mapped to less than this many square scene units is a sliver nobody can see.
  static constexpr float kMinDeterminant = 1e-12f;
  static Affine Trs(Vec2 t, float degrees, Vec2 s) {
    if (degrees == 0) return {s.x, 0, 0, s.y, t.x, t.y};
    float r = degrees * 3.14159265358979f / 180.0f;
    float cs = std::cos(r), sn = std::sin(r);
    return {cs * s.x, sn * s.x, -sn * s.y, cs * s.y, t.x, t.y};
  }
};

// Behaviour attached to an element. The engine calls, in this order:
// Awake() once after the whole scene (or the new element) exists, Start() once after every
// Awake of that batch, Update(dt) every frame while the element is active and the component
// enabled, OnTap() when the primary pointer goes down on the element's tap area.
class Component {
 public:
  virtual ~Component() = default;
  virtual void Awake() {}
  virtual void Start() {}
  // A component without a per-frame step of its own leaves the engine's per-frame list after
  // this first call.
  virtual void Update(float /*dt*/) { updateUnused_ = true; }
  // Whether the per-frame step has work to do without new input. A step that only answers
  // taps, keys, timed tasks or flags set by handlers returns false while it waits, so that
  // the window may sleep until the next input or task instead of waking every frame. The
  // safe answer, and the default, is true.
  virtual bool NeedsFrames() const { return true; }
  virtual void OnTap() {}
  // Drawing components paint here; called in draw order while the element is active.
  virtual void Draw(DrawContext&) {}
  // Drawn above everything else while the component is the engine's modal overlay.
  virtual void DrawOverlay(class IRenderer&) {}
  virtual void OnDestroy() {}
  // The app goes to the background (true: minimised, hidden, another app in front) or
  // comes back (false). Reaches every component of an active element.
  virtual void OnApplicationPause(bool /*paused*/) {}
  // The player dropped a file on the window (its path). Reaches every component of an
  // active element.
  virtual void OnFileDrop(const std::string& /*path*/) {}
  // What the component is to the hit test, asked on every tap for every element: a control
  // that takes taps, a picture that may stop them, a group that may switch them off.
  enum class HitRole : unsigned char { None, Control, Picture, Group };
  virtual HitRole hitRole() const { return HitRole::None; }
  // hitRole() as it answered when the component was attached (a kind's role never changes),
  // without a virtual call: the hit test asks it of every component on every tap.
  HitRole role() const { return role_; }
  // A copy of the component's whole state, and putting such a copy back, for a scene that is
  // reset to the state its builder left it in instead of being built again (see
  // Engine::ResetScene). A component that cannot be copied returns nothing, and a scene that
  // holds one is built again instead. Pointers in the copy keep pointing at the same scene.
  virtual std::unique_ptr<Component> SaveState() const { return nullptr; }
  virtual void RestoreState(const Component& /*saved*/) {}

  Element& element() const { return *element_; }
  Engine& engine() const;
  bool enabled = true;

 protected:
  // A component with nothing to do for a while sleeps: the engine passes over its Update until
  // it wakes itself again (or something it serves wakes it), without looking at it meanwhile.
  void SetSleeping(bool on);
  // For a kind without a per-frame step, in its constructor: the engine keeps it off its
  // per-frame list from the start, as it would after a first Update (which a component that
  // is switched off never gets).
  void HasNoPerFrameStep() { updateUnused_ = true; }

 private:
  friend class Element;
  friend class Engine;
  Element* element_ = nullptr;
  bool awoken_ = false;
  bool started_ = false;
  bool updateUnused_ = false;
  bool sleeping_ = false;
  HitRole role_ = HitRole::None;
  // Where the engine's per-frame list holds the component, or -1.
  int updateSlot_ = -1;
};

// SaveState and RestoreState for a component that is copied as a whole:
//   std::unique_ptr<Component> SaveState() const override { return SavedCopy(*this); }
//   void RestoreState(const Component& saved) override { RestoreCopy(*this, saved); }
template <class T>
std::unique_ptr<Component> SavedCopy(const T& c) {
  return std::make_unique<T>(c);
}
template <class T>
void RestoreCopy(T& c, const Component& saved) {
  c = static_cast<const T&>(saved);
}
#define VELMORA_COPIED_STATE(T)                                                                \
  std::unique_ptr<Component> SaveState() const override { return SavedCopy(*this); }         \
  void RestoreState(const Component& saved) override { RestoreCopy(*this, saved); }

class Element {
 public:
  Element(Engine* engine, std::string name);
  ~Element();
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  const std::string& name() const { return name_; }
  Engine& engine() const { return *engine_; }

  // Tree
  Element* parent() const { return parent_; }
  const std::vector<std::unique_ptr<Element>>& children() const { return children_; }
  Element* AddChild(std::string name);
  Element* Find(std::string_view name);  // this element or a descendant, depth first
  int SiblingIndex() const;
  void SetAsFirstSibling();  // drawn behind its siblings
  void SetAsLastSibling();   // drawn in front of its siblings
  void SetParent(Element* newParent);  // keeps the local transform

  // Visibility: an inactive element and its subtree are neither updated, drawn nor tapped.
  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const;
  void SetActive(bool on);

  // Transform, relative to the parent. Rotation is in degrees, counter-clockwise.
  Vec2 localPosition;
  Vec2 localScale{1, 1};
  float depthScale = 1;  // the unused third axis of the scale, kept for the hop animation
  float localRotation = 0;
  // Size of the element's rectangle in local units, centred on its position.
  Vec2 size{100, 100};

  Affine LocalToWorld() const;
  Vec2 position() const { return LocalToWorld().Apply({0, 0}); }  // scene position
  void SetPosition(Vec2 scenePos);
  Vec2 lossyScale() const;
  void Translate(Vec2 localDelta) { localPosition += localDelta; }

  // Components
  template <class T, class... Args>
  T* Add(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    AttachComponent(std::move(c));
    return raw;
  }
  template <class T>
  T* Get() const {
    for (auto& c : components_) {
      if constexpr (std::is_final_v<T>) {
        // Nothing derives from a final kind: comparing the type is all the cast would do, and
        // costs far less for each component that is something else.
        const Component& comp = *c;
        if (typeid(comp) == typeid(T)) return static_cast<T*>(c.get());
      } else if (auto* t = dynamic_cast<T*>(c.get())) {
        return t;
      }
    }
    return nullptr;
  }
  template <class T>
  T* GetInParents() const {
    for (const Element* e = this; e; e = e->parent_)
      if (auto* t = e->Get<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Removal is queued and happens at the end of the frame.
  void Destroy();
  bool destroyed() const { return destroyed_; }
  // Keeps this element's root alive across scene loads.
  void KeepAlive();
  bool keptAlive() const { return keepAlive_; }

 private:
  friend class Engine;
  void AttachComponent(std::unique_ptr<Component> c);

  Engine* engine_;
  std::string name_;
  Element* parent_ = nullptr;
  std::vector<std::unique_ptr<Element>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  bool active_ = true;
  bool destroyed_ = false;
  bool keepAlive_ = false;
  // Whether a component in this subtree may still have a per-frame step.
  bool HasPerFrameSteps() const;
};

}  // namespace velmora

#include "platform/element.h"

#include <algorithm>

#include "platform/engine.h"

namespace velmora {

Engine& Component::engine() const { return element_->engine(); }

void Component::SetSleeping(bool on) {
  if (sleeping_ == on) return;
  sleeping_ = on;
  element_->engine().SleepChanged(this);
}

Element::Element(Engine* engine, std::string name) : engine_(engine), name_(std::move(name)) {}

Element::~Element() {
  for (auto& c : components_) c->OnDestroy();
  engine_->Forget(this);
}

Element* Element::AddChild(std::string name) {
  engine_->ElementsChanged();
  children_.push_back(std::make_unique<Element>(engine_, std::move(name)));
  children_.back()->parent_ = this;
  return children_.back().get();
}

Element* Element::Find(std::string_view name) {
  if (name_ == name && !destroyed_) return this;
  for (auto& ch : children_)
    if (Element* f = ch->Find(name)) return f;
  return nullptr;
}

int Element::SiblingIndex() const {
  if (!parent_) return 0;
  auto& sib = parent_->children_;
  for (size_t i = 0; i < sib.size(); ++i)
    if (sib[i].get() == this) return static_cast<int>(i);
  return 0;
}

void Element::SetAsFirstSibling() {
  if (!parent_) return;
  auto& sib = parent_->children_;
  auto it = std::find_if(sib.begin(), sib.end(), [&](auto& p) { return p.get() == this; });
  std::rotate(sib.begin(), it, it + 1);
  // Drawing and taps read the order live; the per-frame list need not be rebuilt for it.
}

void Element::SetAsLastSibling() {
  if (!parent_) return;
  auto& sib = parent_->children_;
  auto it = std::find_if(sib.begin(), sib.end(), [&](auto& p) { return p.get() == this; });
  std::rotate(it, it + 1, sib.end());
}

void Element::SetParent(Element* newParent) {
  if (!parent_ || !newParent || newParent == parent_) return;
  auto& sib = parent_->children_;
  auto it = std::find_if(sib.begin(), sib.end(), [&](auto& p) { return p.get() == this; });
  std::unique_ptr<Element> self = std::move(*it);
  sib.erase(it);
  parent_ = newParent;
  newParent->children_.push_back(std::move(self));
  engine_->TreeChanged();
}

void Element::SetActive(bool on) {
  if (active_ == on) return;
  active_ = on;
  // The per-frame list holds the active subtrees only; a subtree of pictures and texts alone
  // has nothing in it.
  if (HasPerFrameSteps()) engine_->TreeChanged();
}

bool Element::HasPerFrameSteps() const {
  for (auto& c : components_)
    if (!c->updateUnused_) return true;
  for (auto& ch : children_)
    if (ch->HasPerFrameSteps()) return true;
  return false;
}

bool Element::activeInHierarchy() const {
  for (const Element* e = this; e; e = e->parent_)
    if (!e->active_) return false;
  return true;
}

Affine Element::LocalToWorld() const {
  // From the root down, each parent's map times its child's local one, as (parent's world
  // map) * local.
  constexpr int kDepth = 24;
  const Element* chain[kDepth];
  int n = 0;
  const Element* above = this;
  for (; above && n < kDepth; above = above->parent_) chain[n++] = above;
  const Element& top = *chain[n - 1];
  Affine m = Affine::Trs(top.localPosition, top.localRotation, top.localScale);
  if (above) m = above->LocalToWorld() * m;  // a tree deeper than the chain
  for (int i = n - 2; i >= 0; --i) m = m * Affine::Trs(chain[i]->localPosition, chain[i]->localRotation, chain[i]->localScale);
  return m;
}

void Element::SetPosition(Vec2 scenePos) {
  if (!parent_) {
    localPosition = scenePos;
    return;
  }
  // Under a parent scaled to nothing every local point lands on the same spot: keep the old one.
  if (auto toLocal = parent_->LocalToWorld().Inverse()) localPosition = toLocal->Apply(scenePos);
}

Vec2 Element::lossyScale() const {
  Vec2 s = localScale;
  for (const Element* e = parent_; e; e = e->parent_) s = {s.x * e->localScale.x, s.y * e->localScale.y};
  return s;
}

void Element::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  for (auto& ch : children_) ch->Destroy();
  engine_->anyDestroyed_ = true;
}

void Element::KeepAlive() {
  Element* root = this;
  while (root->parent_) root = root->parent_;
  root->keepAlive_ = true;
}

void Element::AttachComponent(std::unique_ptr<Component> c) {
  c->element_ = this;
  c->role_ = c->hitRole();
  engine_->OnComponentAttached(c.get());
  components_.push_back(std::move(c));
}

}  // namespace velmora

#include "platform/ui/UiSystem.h"
#include "platform/ui/LayoutGroup.h"

#include "platform/Node.h"
#include "platform/Registry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventTrigger.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Layout.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"

namespace pf {

namespace {

UiSystem*& instance() {
  // Never destroyed: components may outlive static destruction order.
  static UiSystem* s = nullptr;
  return s;
}

template <class T>
T* enabledComponent(const Node& n) {
  for (auto& c : n.components())
    if (auto* t = dynamic_cast<T*>(c.get()); t && t->enabled()) return t;
  return nullptr;
}

// The top-most raycast target in n's subtree at p. f is n's frame; clip the
// pixels its ancestors' masks leave visible.
const Node* hitIn(const Node& n, const ui::Frame& f, const Rect& clip, Vec2 p) {
  if (const auto* g = enabledComponent<CanvasGroup>(n); g && !g->blocksRaycasts) return nullptr;
  Rect inner = clip;
  if (const auto* s = enabledComponent<ScrollRect>(n); s && s->clipping) {
    inner = ui::intersect(clip, ui::toScreen(f));
    if (!inner.contains(p)) return nullptr;
  }
  // Children are drawn over their parent, later siblings over earlier ones.
  for (size_t i = n.childCount(); i-- > 0;) {
    const Node& c = *n.child(i);
    if (!c.activeInHierarchy()) continue;
    if (const Node* hit = hitIn(c, ui::childFrame(f, c), inner, p)) return hit;
  }
  for (auto& c : n.components()) {
    const auto* g = dynamic_cast<const Graphic*>(c.get());
    if (!g || !g->enabled() || !g->raycastTarget) continue;
    const Rect r = ui::toScreen(f);
    if (r.w > 0.0f && r.h > 0.0f && r.contains(p) && clip.contains(p)) return &n;
    break;
  }
  return nullptr;
}

void findCanvases(const Node& n, std::vector<Canvas*>& out) {
  if (!n.activeInHierarchy()) return;
  if (auto* c = enabledComponent<Canvas>(n)) {
    out.push_back(c);
    return;  // canvases inside are part of this one
  }
  for (auto& c : n.children()) findCanvases(*c, out);
}

// Every enabled event trigger on the handler's node other than the handler.
template <class F>
void forTriggersBeside(UiHandler* h, F&& f) {
  for (auto& c : h->node()->components()) {
    auto* t = dynamic_cast<EventTrigger*>(c.get());
    if (t && t != h && t->enabled()) f(*t);
  }
}

UiHandler* handlerFrom(const Node* n) {
  for (; n; n = n->parent())
    if (auto* h = enabledComponent<UiHandler>(*n)) return h;
  return nullptr;
}

ScrollRect* scrollFrom(const Node* n) {
  for (; n; n = n->parent())
    if (auto* s = enabledComponent<ScrollRect>(*n)) return s;
  return nullptr;
}

}  // namespace

UiSystem* UiSystem::existing() { return instance(); }

UiSystem& uiSystem() {
  UiSystem*& s = instance();
  if (!s) s = new UiSystem;
  if (Engine::exists()) s->attach(Engine::get());
  return *s;
}

void UiSystem::attach(Engine& e) {
  if (engine_ == &e && !alive_.expired()) return;
  if (engine_ && !alive_.expired()) {
    engine_->removeModule(this);
    engine_->removeSceneLoadedListener(this);
  }
  // Whatever we held belonged to the old engine's scenes.
  press_ = nullptr;
  scroll_ = nullptr;
  slide_ = nullptr;
  focus_ = nullptr;
  dragging_ = false;
  canvases_.clear();
  // The engine owns its listeners, so a token held by one tells us when the
  // engine is gone (a new one may reuse its address).
  auto token = std::make_shared<int>(0);
  alive_ = token;
  e.addSceneLoadedListener(this, [token](const std::string&, LoadMode) {});
  e.addModule(this);
  engine_ = &e;
}

void UiSystem::forget(const UiHandler* h) {
  if (press_ == h) press_ = nullptr;
  if (scroll_ == h) scroll_ = nullptr;
  if (slide_ == h) slide_ = nullptr;
  if (focus_ == h) {
    focus_ = nullptr;
    setKeyboard(false);
  }
}

void UiSystem::setKeyboard(bool on) {
  if (engine_ && !alive_.expired()) engine_->input().keyboardRequested = on;
}

void UiSystem::setFocus(InputField* f) {
  if (focus_ == f) return;
  focus_ = f;
  setKeyboard(focus_ != nullptr);
}

void UiSystem::collectCanvases() {
  canvases_.clear();
  if (!Engine::exists()) return;
  for (auto& scene : Engine::get().scenes())
    for (auto& root : scene->roots()) findCanvases(*root, canvases_);
  // Insertion sort: stable, allocation-free, and there are only a few.
  for (size_t i = 1; i < canvases_.size(); ++i)
    for (size_t k = i; k > 0 && canvases_[k - 1]->sortOrder > canvases_[k]->sortOrder; --k)
      std::swap(canvases_[k - 1], canvases_[k]);
}

Node* UiSystem::raycastGraphic(Vec2 p) {
  collectCanvases();
  const Rect everything{-1e30f, -1e30f, 2e30f, 2e30f};
  for (size_t i = canvases_.size(); i-- > 0;) {
    const Node& root = *canvases_[i]->node();
    ui::Frame f;
    if (!ui::frameOf(root, f)) continue;
    if (const Node* hit = hitIn(root, f, everything, p)) return const_cast<Node*>(hit);
  }
  return nullptr;
}

UiHandler* UiSystem::handlerAt(Vec2 p) { return handlerFrom(raycastGraphic(p)); }

Node* UiSystem::hitTest(Vec2 p) {
  Node* g = raycastGraphic(p);
  UiHandler* h = handlerFrom(g);
  return h ? h->node() : g;
}

Rect UiSystem::screenRectOf(const Node& n) const { return pf::screenRectOf(n); }

void UiSystem::onInput() {
  // In the order they happened, so text typed right after the tap that
  // focuses a field reaches it even when both fall in one frame.
  const std::vector<InputEvent>& ev = Engine::get().input().events();
  for (size_t i = 0; i < ev.size();) {
    const InputEvent& e = ev[i];
    if (!e.isPointer()) {
      size_t end = i;
      while (end < ev.size() && !ev[end].isPointer()) ++end;
      if (focus_) focus_->handleKeys(ev.data() + i, ev.data() + end);
      i = end;
      continue;
    }
    if (e.kind == InputEvent::Kind::Down) {
      press(e.pos);
    } else if (e.kind == InputEvent::Kind::Up) {
      move(e.pos);
      release(e.pos);
    } else if (e.held) {
      move(e.pos);
    }
    ++i;
  }
}

void UiSystem::press(Vec2 p) {
  UiHandler* h = handlerAt(p);
  if (focus_ && h != focus_) {
    focus_->deactivate();
    h = handlerAt(p);  // ending the edit may have changed the screen
  }
  press_ = h;
  pressPos_ = p;
  dragging_ = false;
  auto* slider = dynamic_cast<Slider*>(h);
  slide_ = slider && slider->isInteractable() ? slider : nullptr;
  scroll_ = slide_ || !h ? nullptr : scrollFrom(h->node());
  if (h) {
    h->pointerDown(p);
    forTriggersBeside(h, [p](EventTrigger& t) { t.pointerDown(p); });
  }
}

void UiSystem::move(Vec2 p) {
  if (!pointerCaptured()) return;
  if (slide_) slide_->setFromPointer(p);
  if (!dragging_) {
    const Vec2 d = p - pressPos_;
    if (d.x * d.x + d.y * d.y <= DRAG_THRESHOLD * DRAG_THRESHOLD) return;
    dragging_ = true;
    if (press_) press_->pressCancelled();
    if (scroll_) scroll_->beginDrag(pressPos_);
  }
  if (scroll_) scroll_->dragTo(p);
}

void UiSystem::release(Vec2 p) {
  if (scroll_) scroll_->endDrag();
  const bool click = !dragging_;
  scroll_ = nullptr;
  slide_ = nullptr;
  dragging_ = false;
  if (!press_) return;
  press_->pointerUp(p);
  // press_ is cleared if a listener destroyed the handler.
  if (!press_) return;
  UiHandler* h = press_;
  press_ = nullptr;
  if (click && handlerAt(p) == h) {
    // Handlers added beside a control (a tap action on a toggle) hear the
    // click too; copy first, since a click may change the node.
    std::vector<EventTrigger*> beside;
    forTriggersBeside(h, [&](EventTrigger& t) { beside.push_back(&t); });
    h->pointerClick();
    for (EventTrigger* t : beside) t->pointerClick();
  }
}

float effectiveAlpha(const Node& n) {
  float a = 1.0f;
  for (const Node* k = &n; k; k = k->parent())
    if (const auto* g = enabledComponent<CanvasGroup>(*k)) a *= g->alpha;
  return a;
}

bool groupsInteractable(const Node& n) {
  for (const Node* k = &n; k; k = k->parent())
    if (const auto* g = enabledComponent<CanvasGroup>(*k); g && !g->interactable) return false;
  return true;
}

Rect screenRectOf(const Node& n) {
  ui::Frame f;
  if (!Engine::exists() || !ui::frameOf(n, f)) return {};
  return ui::toScreen(f);
}

void registerUiComponents() {
  Registry::add<Canvas>("Canvas");
  Registry::add<CanvasGroup>("CanvasGroup");
  Registry::add<RectTransform>("RectTransform");
  Registry::add<Image>("Image");
  Registry::add<RawImage>("RawImage");
  Registry::add<Text>("Text");
  Registry::add<Button>("Button");
  Registry::add<Toggle>("Toggle");
  Registry::add<Slider>("Slider");
  Registry::add<InputField>("InputField");
  Registry::add<ScrollRect>("ScrollRect");
  Registry::add<EventTrigger>("EventTrigger");
  Registry::add<LayoutElement>("LayoutElement");
  Registry::add<VerticalLayoutGroup>("VerticalLayoutGroup");
}

}  // namespace pf

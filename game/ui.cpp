/*
 * Lets game code use the UI toolkit without null checks: given a null pointer, a setter does
 * nothing and a getter returns an empty string, zero or false. The listener helpers look the
 * widget up on the node, and some report through their result whether one was there. Apart from
 * that, a table filled by registerSpriteSize and read by spriteSize keeps sprite sizes by name.
 */
#include "game/ui.h"

#include <map>

#include "platform/Node.h"

namespace ui {

void setText(pf::Text* t, const std::string& s) {
  if (t) t->setText(s);
}
std::string getText(const pf::Text* t) { return t ? t->text() : std::string(); }
std::string getInput(const pf::InputField* f) { return f ? f->text() : std::string(); }
void setInput(pf::InputField* f, const std::string& s) {
  if (f) f->setText(s);
}
void setAlpha(pf::CanvasGroup* g, float a) {
  if (g) g->alpha = a;
}
float getAlpha(const pf::CanvasGroup* g) { return g ? g->alpha : 0.0f; }
pf::Vec2 anchoredPosition(const pf::RectTransform* r) { return r ? r->anchoredPosition() : pf::Vec2(0.0f); }
void setAnchoredPosition(pf::RectTransform* r, pf::Vec2 p) {
  if (r) r->setAnchoredPosition(p);
}
void setSizeDelta(pf::RectTransform* r, pf::Vec2 s) {
  if (r) r->setSizeDelta(s);
}

bool onClick(pf::Node* n, std::function<void()> fn) {
  if (!n) return false;
  if (auto* b = n->get<pf::Button>()) {
    b->addListener(std::move(fn));
    return true;
  }
  return false;
}

// Unlike onClick, this adds the component it needs when the node has none, so only a null node is
// left without a handler.
void onTap(pf::Node* n, std::function<void()> fn) {
  if (!n) return;
  auto* t = n->get<pf::EventTrigger>();
  if (!t) t = n->addComponent<pf::EventTrigger>();
  t->addClick(std::move(fn));
}

bool onToggle(pf::Node* n, std::function<void(bool)> fn) {
  auto* t = n ? n->get<pf::Toggle>() : nullptr;
  if (t) t->addListener(std::move(fn));
  return t != nullptr;
}

bool onSlider(pf::Node* n, std::function<void(float)> fn) {
  auto* s = n ? n->get<pf::Slider>() : nullptr;
  if (s) s->addListener(std::move(fn));
  return s != nullptr;
}

void setToggle(pf::Toggle* t, bool on) {
  if (t) t->setIsOn(on);
}
void setSlider(pf::Slider* s, float v) {
  if (s) s->setValue(v);
}

void setInteractable(pf::Node* n, bool on) {
  if (!n) return;
  if (auto* b = n->get<pf::Button>()) b->interactable = on;
}
bool isInteractable(const pf::Node* n) {
  auto* b = n ? n->get<pf::Button>() : nullptr;
  return b && b->interactable;
}

void endEditing(pf::InputField* f) {
  if (f && f->isFocused()) f->deactivate();
}

namespace {
// Built on first use, so a size registered during another file's static initialisation still finds
// a constructed map.
std::map<std::string, pf::Vec2>& sizes() {
  static std::map<std::string, pf::Vec2> m;
  return m;
}
}  // namespace
pf::Vec2 spriteSize(const std::string& sprite) {
  auto it = sizes().find(sprite);
  return it == sizes().end() ? pf::Vec2(3.6f, 1.2f) : it->second;
}
// A second registration under the same name replaces the first.
void registerSpriteSize(const std::string& sprite, pf::Vec2 units) { sizes()[sprite] = units; }

}  // namespace ui

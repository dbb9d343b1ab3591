#pragma once
// The game's small vocabulary over the UI toolkit: texts, fields, groups,
// placements and listeners, so game code reads the same whatever widget it
// touches.
#include <functional>
#include <string>

#include "platform/Math.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventTrigger.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UiSystem.h"

namespace ui {

void setText(pf::Text* t, const std::string& s);
std::string getText(const pf::Text* t);
std::string getInput(const pf::InputField* f);
void setInput(pf::InputField* f, const std::string& s);
void setAlpha(pf::CanvasGroup* g, float a);
float getAlpha(const pf::CanvasGroup* g);
pf::Vec2 anchoredPosition(const pf::RectTransform* r);
void setAnchoredPosition(pf::RectTransform* r, pf::Vec2 p);
/// Click listener on the node's button (false when it has none).
bool onClick(pf::Node* n, std::function<void()> fn);
/// Pointer-click handler on any node (taps on images, toggles' clicks).
void onTap(pf::Node* n, std::function<void()> fn);
bool onToggle(pf::Node* n, std::function<void(bool)> fn);
bool onSlider(pf::Node* n, std::function<void(float)> fn);
void setToggle(pf::Toggle* t, bool on);
void setSlider(pf::Slider* s, float v);
void setInteractable(pf::Node* buttonNode, bool on);
bool isInteractable(const pf::Node* buttonNode);
/// Drops an input field's focus (the keyboard goes away).
void endEditing(pf::InputField* f);

}  // namespace ui

namespace ui {
void setSizeDelta(pf::RectTransform* r, pf::Vec2 s);
/// A sprite's size in units (pixels / 100); sprites register their size when
/// generated, others read as a 3.6 × 1.2 banner.
pf::Vec2 spriteSize(const std::string& sprite);
void registerSpriteSize(const std::string& sprite, pf::Vec2 units);
}  // namespace ui

#pragma once
// Helpers that replace one component of a node's position, angles or scale,
// or of a UI rectangle's anchored position or size, and attach pointer
// listeners to any node.
#include <functional>

#include "platform/Math.h"

namespace pf {
class Node;
class RectTransform;
}  // namespace pf

/// Pointer events a listener can answer.
enum class UiEventType { PointerClick, PointerDown, PointerUp };

struct ExtensionMethods {
  static void SetPositionX(pf::Node* n, float v);
  static void SetPositionY(pf::Node* n, float v);
  static void SetPositionZ(pf::Node* n, float v);
  static void AddPosition(pf::Node* n, float x, float y, float z);
  static void SetLocalPositionX(pf::Node* n, float v);
  static void SetLocalPositionY(pf::Node* n, float v);
  static void SetLocalPositionZ(pf::Node* n, float v);
  static void SetEulerAnglesZ(pf::Node* n, float degrees);
  static void SetLocalEulerAnglesY(pf::Node* n, float degrees);
  static void SetLocalEulerAnglesZ(pf::Node* n, float degrees);
  static void SetScaleX(pf::Node* n, float v);
  static void SetScaleY(pf::Node* n, float v);
  static void SetScaleZ(pf::Node* n, float v);
  static void SetAnchoredPositionX(pf::RectTransform* r, float v);
  static void SetAnchoredPositionY(pf::RectTransform* r, float v);
  static void SetSizeDeltaX(pf::RectTransform* r, float v);
  static void SetSizeDeltaY(pf::RectTransform* r, float v);
  /// Adds a new event trigger to n (every call adds one); with an action,
  /// one entry for the event type that calls it with the pointer position.
  static void AddEventTrigger(pf::Node* n, UiEventType type, std::function<void(pf::Vec2)> action);
};


#pragma once
// The root of a UI tree: maps a reference layout onto the screen. A canvas
// inside another canvas is laid out as an ordinary node of the outer one.
// Engine interface: a UI component or type game code may include.
#include "platform/Component.h"
#include "platform/Math.h"

namespace pf {

class Canvas : public ComponentT<Canvas> {
 public:
  const char* typeName() const override { return "Canvas"; }
  void fields(FieldVisitor& v) override;
  void load(FieldReader& r) override;
  void dump(Json& j) const override;
  void awake() override;

  Vec2 referenceResolution{540.0f, 960.0f};  ///< layout size the scene is authored for
  float matchWidthOrHeight = 0.5f;            ///< 0 follows the width, 1 the height
  /// Fit the whole reference layout on any screen shape (the smaller of the
  /// two scales), so a 4:3 tablet and a tall phone both show every control;
  /// matchWidthOrHeight is then not used.
  bool expand = false;
  int sortOrder = 0;                          ///< higher canvases draw on top

  /// Pixels per canvas unit for a screen: the width and height ratios blended
  /// in log space. 1 when the screen or reference size is not positive.
  static float scaleFor(Vec2 screen, Vec2 reference, float match);
  /// This canvas's scale on a screen of the given pixel size.
  float scaleOn(Vec2 screen) const;
  /// Pixels per canvas unit on the running engine's screen.
  float scaleFactor() const;
  /// The canvas rect's size in canvas units (the whole screen).
  Vec2 size() const;
};

}  // namespace pf

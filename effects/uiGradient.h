#pragma once
// A vertical colour gradient over a UI graphic: each vertex gets the blend
// from bottomColor (lowest vertex) to topColor (highest), 8 bits a channel.
// A mesh of no height takes topColor.
#include <cstdint>

#include "platform/Component.h"
#include "platform/ui/draw/MeshModifier.h"

class uiGradient : public pf::ComponentT<uiGradient>, public pf::MeshModifier {
 public:
  const char* typeName() const override { return "uiGradient"; }
  uint8_t topColor[4] = {255, 255, 255, 255};
  uint8_t bottomColor[4] = {0, 0, 0, 255};
  void modifyMesh(pf::UiVertex* v, size_t n) override;
  void load(pf::FieldReader& r) override;
  void dump(pf::Json& j) const override;
};

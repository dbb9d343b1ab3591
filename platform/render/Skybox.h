#pragma once
// A camera's own sky, used when the camera clears to the skybox.
// Engine back end, open to the effects that draw through the renderer (the lane mirror).
#include <string>

#include "platform/Component.h"
#include "platform/FieldReader.h"

namespace pf {

class Skybox : public ComponentT<Skybox> {
 public:
  const char* typeName() const override { return "Skybox"; }
  std::string material;  ///< its colour fills the background; empty: none
  void load(FieldReader& r) override { r.field("material", material); }
};

}  // namespace pf

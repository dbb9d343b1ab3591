#pragma once
// A camera's own sky, used when the camera clears to the skybox.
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

#pragma once
// Marks a camera that draws lens flares (none exist yet; kept so mirrored
// cameras carry the same parts as the cameras they copy).
#include "platform/Component.h"

namespace pf {

class FlareLayer : public ComponentT<FlareLayer> {
 public:
  const char* typeName() const override { return "FlareLayer"; }
};

}  // namespace pf

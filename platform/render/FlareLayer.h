#pragma once
// Marks a camera that draws lens flares (none exist yet; kept so mirrored
// cameras carry the same parts as the cameras they copy).
// Engine back end, open to the effects that draw through the renderer (the lane mirror).
#include "platform/Component.h"

namespace pf {

class FlareLayer : public ComponentT<FlareLayer> {
 public:
  const char* typeName() const override { return "FlareLayer"; }
};

}  // namespace pf

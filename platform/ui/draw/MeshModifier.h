#pragma once
// Implemented by components that change a graphic's vertices after the UI
// built them (a vertical gradient). Called on the graphic's own node each
// time its mesh is built, before the group alpha is applied.
// Engine back end, open to the effects that recolour UI vertices (a hook).
#include <cstddef>

#include "platform/ui/draw/UiVertex.h"

namespace pf {

class MeshModifier {
 public:
  virtual ~MeshModifier() = default;
  /// v: the graphic's vertices (pixels, straight colours); n may be 0.
  virtual void modifyMesh(UiVertex* v, size_t n) = 0;
};

}  // namespace pf

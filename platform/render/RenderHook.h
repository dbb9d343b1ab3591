#pragma once
// Implemented by components that act just before their node is drawn by a
// camera (Camera::current() names it).
// Engine back end, open to the effects that draw through the renderer (the lane mirror).
namespace pf {

class RenderHook {
 public:
  virtual ~RenderHook() = default;
  virtual void onWillRenderObject() = 0;
};

}  // namespace pf

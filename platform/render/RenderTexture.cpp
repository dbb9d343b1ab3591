/*
 * Keeps render textures in a table that owns them by name and hands out plain pointers. A pointer
 * stays valid until its texture is destroyed or its name is created again. The GPU side is freed
 * through the onRelease callback.
 */
#include "platform/render/RenderTexture.h"

#include <algorithm>
#include <map>
#include <memory>

namespace pf {
namespace {
std::map<std::string, std::unique_ptr<RenderTexture>>& table() {
  static std::map<std::string, std::unique_ptr<RenderTexture>> t;
  return t;
}
}  // namespace

std::function<void(RenderTexture&)>& RenderTexture::onRelease() {
  static std::function<void(RenderTexture&)> f;
  return f;
}

RenderTexture* RenderTexture::create(const std::string& name, int width, int height, int depthBits) {
  destroy(find(name));
  auto t = std::unique_ptr<RenderTexture>(new RenderTexture());
  t->name_ = name;
  t->width_ = std::clamp(width, 1, 8192);
  t->height_ = std::clamp(height, 1, 8192);
  t->depthBits_ = depthBits;
  RenderTexture* raw = t.get();
  table()[name] = std::move(t);
  return raw;
}

RenderTexture* RenderTexture::find(const std::string& name) {
  auto it = table().find(name);
  return it == table().end() ? nullptr : it->second.get();
}

void RenderTexture::destroy(RenderTexture* t) {
  if (!t) return;
  auto it = table().find(t->name_);
  // A texture is erased only if the table still holds this very object under its name.
  if (it == table().end() || it->second.get() != t) return;
  // Called before the erase, while the object and its GPU names can still be read.
  if (onRelease()) onRelease()(*t);
  table().erase(it);
}

int RenderTexture::count() { return static_cast<int>(table().size()); }

}  // namespace pf

/*
 * Ties string names to the engine's built-in component types in the Registry, then has the UI add
 * its own.
 */
#include "platform/Audio.h"
#include "platform/Camera.h"
#include "platform/Physics.h"
#include "platform/Registry.h"
#include "platform/Render.h"
#include "platform/render/FlareLayer.h"
#include "platform/render/Light.h"
#include "platform/render/Skybox.h"
#include "platform/ui/UiSystem.h"

namespace pf {

void registerPlatformComponents() {
  // Makes repeated calls harmless; it is set before the first add, so even a nested call returns
  // at once.
  static bool done = false;
  if (done) return;
  done = true;
  Registry::add<Camera>("Camera");
  Registry::add<AudioSource>("AudioSource");
  Registry::add<MeshRenderer>("MeshRenderer");
  Registry::add<LineRenderer>("LineRenderer");
  Registry::add<ParticleSystem>("ParticleSystem");
  Registry::add<Light>("Light");
  Registry::add<Skybox>("Skybox");
  Registry::add<FlareLayer>("FlareLayer");
  // From here on the names equal what each type's typeName() returns; keep the two in step.
  Registry::add<RigidBody>("RigidBody");
  Registry::add<SphereCollider>("SphereCollider");
  Registry::add<BoxCollider>("BoxCollider");
  Registry::add<CapsuleCollider>("CapsuleCollider");
  Registry::add<ConvexHullCollider>("ConvexHullCollider");
  Registry::add<CompoundCollider>("CompoundCollider");
  registerUiComponents();
}

}  // namespace pf

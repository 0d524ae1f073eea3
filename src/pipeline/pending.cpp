// Placeholders until the geometry pipeline lands; each is replaced by its real file.
#include "scene/lens_flare.h"
#include "scene/model.h"

// Every body here is empty, so these calls return without changing the object, light or scene.
void SceneObject::buildTransform() {}
void SceneObject::lightVertex(const Vec3&, VertexLight&, const Vec3&, const Light&) const {}
void SceneObject::lightVertexUnoriented(const Vec3&, VertexLight&, const Vec3&, const Light&) const {}
void SceneObject::drawTextured(const LightList&) {}
void Light::updateViewPosition() {}
void Scene::render(double) {}
// Only `texture` is set; the first argument is not read.
LensFlare::LensFlare(double, Texture* flareTexture) { texture = flareTexture; }
void LensFlare::buildTransform() {}
void LensFlare::lightVertex(const Vec3&, VertexLight&, const Vec3&, const Light&) const {}
void LensFlare::drawTextured(const LightList&) {}

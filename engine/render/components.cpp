/*
 * Keeps renderers, cameras and lights listed with RenderSystem while they are enabled, and
 * computes what it needs to draw them: materials, meshes, boxes and camera matrices. OnEnable
 * registers and OnDisable unregisters, with the destructors as a second way out, so the system is
 * not left with a pointer to a dead component. Materials and meshes stay shared until material()
 * or mesh() is called, which swaps in a private copy and remembers that it did.
 */
#include "engine/render/components.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/log.h"
#include "engine/render/render_system.h"

namespace engine {

// ------------------------------------------------------------------ Renderer

Renderer::~Renderer() {
  if (slot_ >= 0) RenderSystem::Unregister(this);
}
void Renderer::OnEnable() { RenderSystem::Register(this); }
void Renderer::OnDisable() { RenderSystem::Unregister(this); }

// Replaces only the first material and leaves those of other sub-meshes. Clearing ownMaterial_
// makes the next material() call clone again, so edits do not reach the shared asset.
void Renderer::SetSharedMaterial(std::shared_ptr<Material> m) {
  if (materials.empty())
    materials.push_back(std::move(m));
  else
    materials[0] = std::move(m);
  ownMaterial_ = false;
}

// An empty list or a null first entry gets a new material, a shared one is cloned, and one already
// owned is returned as it is.
std::shared_ptr<Material> Renderer::material() {
  if (materials.empty())
    materials.push_back(std::make_shared<Material>());
  else if (!ownMaterial_ && materials[0])
    materials[0] = materials[0]->Clone();
  else if (!materials[0])
    materials[0] = std::make_shared<Material>();
  ownMaterial_ = true;
  return materials[0];
}

void Renderer::SetPropertyBlock(const MaterialPropertyBlock& block) {
  if (!block_) block_ = std::make_unique<MaterialPropertyBlock>();
  *block_ = block;
}

MaterialPropertyBlock& Renderer::EditPropertyBlock() {
  if (!block_) block_ = std::make_unique<MaterialPropertyBlock>();
  return *block_;
}

void Renderer::GetPropertyBlock(MaterialPropertyBlock& out) const {
  if (block_)
    out = *block_;
  else
    out.Clear();
}

Bounds Renderer::localBounds() const { return {}; }

Bounds Renderer::bounds() const { return localBounds().Transformed(transform().localToWorldMatrix()); }

int64_t Renderer::lastRenderFrame() { return RenderSystem::frameCount(); }

// ------------------------------------------------------------------ MeshFilter / MeshRenderer

std::shared_ptr<Mesh> MeshFilter::mesh() {
  if (!sharedMesh) {
    sharedMesh = std::make_shared<Mesh>();
    ownCopy_ = true;
  } else if (!ownCopy_) {
    sharedMesh = sharedMesh->Clone();
    ownCopy_ = true;
  }
  return sharedMesh;
}

void MeshRenderer::Awake() { filter_ = GetComponent<MeshFilter>(); }

Mesh* MeshRenderer::drawnMesh() const {
  // Looks again whenever filter_ is empty, so a MeshFilter added after Awake is still found.
  if (!filter_) filter_ = GetComponent<MeshFilter>();
  return filter_ ? filter_->sharedMesh.get() : nullptr;
}

Bounds MeshRenderer::localBounds() const {
  Mesh* m = drawnMesh();
  return m ? m->bounds() : Bounds{};
}

// ------------------------------------------------------------------ Camera

Camera::~Camera() { RenderSystem::Unregister(this); }
void Camera::OnEnable() { RenderSystem::Register(this); }
void Camera::OnDisable() { RenderSystem::Unregister(this); }

void Camera::SetLayerCullDistances(const float* d, size_t count) {
  // Layers beyond count fall back to 0, which means the far plane; entries past the 32nd are
  // ignored.
  cullDistances_.fill(0.f);
  for (size_t i = 0; i < count && i < 32; ++i) cullDistances_[i] = d[i];
}

int Camera::pixelWidth() const { return targetTexture ? targetTexture->width() : RenderSystem::screenWidth(); }
int Camera::pixelHeight() const { return targetTexture ? targetTexture->height() : RenderSystem::screenHeight(); }
float Camera::aspect() const {
  int h = pixelHeight();
  return h > 0 ? float(pixelWidth()) / float(h) : 1.f;
}

glm::mat4 Camera::worldToCameraMatrix() const {
  // The inverse of the camera's placement (without scale), then z flipped so that the camera
  // looks down -z as GL expects.
  glm::mat4 m = glm::mat4_cast(glm::conjugate(transform().rotation()));
  m = m * glm::translate(glm::mat4(1.f), -transform().position());
  // For an unrotated camera at (0, 0, -10), the world origin moves to z = 10 and the flip makes it
  // -10, in front of a GL camera.
  return glm::scale(glm::mat4(1.f), glm::vec3(1.f, 1.f, -1.f)) * m;
}

glm::mat4 Camera::projectionMatrix(float a) const {
  // Keeps glm::perspective away from degenerate input: a near plane of 0 becomes 0.0001, and near
  // 0.3 with far 0.1 gives a far plane of 0.3003.
  float fov = std::clamp(fieldOfView, 1.f, 179.f);
  float n = std::max(1e-4f, nearClipPlane);
  float f = std::max(n * 1.001f, farClipPlane);
  return glm::perspective(glm::radians(fov), a > 0.f ? a : 1.f, n, f);
}

glm::mat4 Camera::projectionMatrix() const { return projectionMatrix(aspect()); }

Camera* Camera::main() {
  Camera* fallback = nullptr;
  for (Camera* c : RenderSystem::cameras()) {
    // A tagged camera wins at once, even one with a target texture; the fallback skips those. The
    // result is null when neither kind is registered.
    if (c->gameObject()->CompareTag("MainCamera")) return c;
    if (!fallback && !c->targetTexture) fallback = c;
  }
  return fallback;
}

std::vector<Camera*> Camera::allCameras() { return RenderSystem::cameras(); }

// ------------------------------------------------------------------ Light

Light::~Light() { RenderSystem::Unregister(this); }
void Light::OnEnable() { RenderSystem::Register(this); }
void Light::OnDisable() { RenderSystem::Unregister(this); }

}  // namespace engine

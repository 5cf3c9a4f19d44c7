#pragma once
// The components that put things on screen: mesh sources, renderers, cameras and lights.
//
// Renderer (base of MeshRenderer and ParticleSystem's drawing): draws while it is enabled and
// its object is active in the hierarchy; it registers with the render system on OnEnable and
// leaves on OnDisable, so the render system never walks the object tree. It holds its shared
// materials (one per sub-mesh; a MeshRenderer uses the first), an optional property block, and
// its lightmap slot: `lightmapIndex` into the global lightmap table (-1 or beyond the table: no
// lightmap) and `lightmapScaleOffset` (x, y scale and z, w offset applied to the mesh's second
// uv set). `material()` makes a per-renderer copy of the first material on first use;
// `sharedMaterial()` is the shared one. `bounds()` is the world box of what it draws.
//
// MeshFilter: the mesh of a MeshRenderer on the same object: `sharedMesh` (a mesh asset by
// address) or `primitive` (a primitive's name). `mesh()` returns this filter's own copy, made
// on first use, for painting per instance.
//
// Camera: draws the layers in `cullingMask` (bit per layer) that lie in its view, with a
// perspective of `fieldOfView` degrees (vertical) between `nearClipPlane` and `farClipPlane`,
// into `targetTexture` when set (cameras with a target draw first) or onto the screen, in order
// of `depth`. Per-layer cull distances (0: the far plane) drop renderers on that layer whose
// distance along the view axis (or straight-line distance with `layerCullSpherical`) exceeds
// it. A SolidColor clear into a target texture keeps backgroundColor's alpha (alpha 0: what the camera
// draws can be laid over something else); onto the screen it is opaque. The view looks along the object's forward (+z);
// worldToCameraMatrix() and projectionMatrix() are in the GL convention (the camera looks down -z, clip z in -1..1), so
// their product maps world points to clip space directly. `Camera::main()` is the first enabled
// camera tagged "MainCamera", else the first enabled camera drawing to the screen.
//
// Light: a directional light shines along its object's forward. The scene's sun is
// RenderSettings::sun when set, else the first enabled directional light.
#include <glm/glm.hpp>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/object.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"

namespace engine {

class Renderer : public Component {
 public:
  ~Renderer() override;
  std::vector<std::shared_ptr<Material>> materials;
  int lightmapIndex = -1;
  glm::vec4 lightmapScaleOffset{1.f, 1.f, 0.f, 0.f};
  bool castShadows = true;
  bool receiveShadows = true;

  std::shared_ptr<Material> sharedMaterial() const { return materials.empty() ? nullptr : materials[0]; }
  void SetSharedMaterial(std::shared_ptr<Material> m);
  void SetSharedMaterials(std::vector<std::shared_ptr<Material>> ms) {
    materials = std::move(ms);
    ownMaterial_ = false;
  }
  // This renderer's own copy of its first material (made on first use).
  std::shared_ptr<Material> material();

  void SetPropertyBlock(const MaterialPropertyBlock& block);
  // Copies this renderer's block into `out` (empty when it has none).
  void GetPropertyBlock(MaterialPropertyBlock& out) const;
  bool HasPropertyBlock() const { return block_ && !block_->isEmpty(); }
  // This renderer's own block, made on first use, edited in place: a value set on it again
  // reuses its entry, so a per-instance colour or exposure set every frame costs no allocation.
  MaterialPropertyBlock& EditPropertyBlock();
  const MaterialPropertyBlock* propertyBlock() const { return block_.get(); }

  // The world box of what it draws (a point at its position when it draws nothing).
  virtual Bounds bounds() const;
  virtual Bounds localBounds() const;
  // Drawn by some camera in the last rendered frame.
  bool isVisible() const { return visibleFrame_ >= 0 && visibleFrame_ == lastRenderFrame(); }
  bool IsRegistered() const { return slot_ >= 0; }
  // Render system only: marks it drawn in frame `frame`.
  void MarkVisible(int64_t frame) { visibleFrame_ = frame; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class RenderSystem;
  static int64_t lastRenderFrame();
  std::unique_ptr<MaterialPropertyBlock> block_;
  bool ownMaterial_ = false;
  int slot_ = -1;
  int64_t visibleFrame_ = -1;
};

class MeshFilter : public Component {
 public:
  std::shared_ptr<Mesh> sharedMesh;
  // Sets the shared mesh to the primitive of that name.
  void SetPrimitive(const std::string& name) {
    sharedMesh = Mesh::Primitive(name);
    ownCopy_ = false;
  }
  // This filter's own copy (made on first use); edits to it paint only this object.
  std::shared_ptr<Mesh> mesh();
  void SetMesh(std::shared_ptr<Mesh> m) {
    sharedMesh = std::move(m);
    ownCopy_ = true;
  }

 private:
  bool ownCopy_ = false;
};

class MeshRenderer : public Renderer {
 public:
  Bounds localBounds() const override;
  // The mesh of this object's MeshFilter (null when there is none or it has no mesh).
  Mesh* drawnMesh() const;

 protected:
  void Awake() override;

 private:
  friend class RenderSystem;
  mutable Ref<MeshFilter> filter_;
};

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };

class Camera : public Component {
 public:
  ~Camera() override;
  float fieldOfView = 60.f;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.f;
  float depth = 0.f;
  uint32_t cullingMask = 0xFFFFFFFFu;
  CameraClearFlags clearFlags = CameraClearFlags::Skybox;
  Color backgroundColor{0.19f, 0.3f, 0.47f, 1.f};
  std::shared_ptr<RenderTexture> targetTexture;
  bool layerCullSpherical = false;

  const std::array<float, 32>& layerCullDistances() const { return cullDistances_; }
  void SetLayerCullDistances(const std::array<float, 32>& d) { cullDistances_ = d; }
  void SetLayerCullDistances(const float* d, size_t count);

  // Width over height of what it draws into (the screen size from the render system).
  float aspect() const;
  int pixelWidth() const;
  int pixelHeight() const;
  glm::mat4 worldToCameraMatrix() const;
  glm::mat4 projectionMatrix() const;
  glm::mat4 projectionMatrix(float aspect) const;
  // The projection as the graphics device uses it (the same as projectionMatrix under GL).
  glm::mat4 GetGPUProjectionMatrix(bool renderIntoTexture = false) const { return projectionMatrix(); }

  static Camera* main();
  static std::vector<Camera*> allCameras();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::array<float, 32> cullDistances_{};
};

enum class LightType { Directional, Point, Spot };
enum class LightShadows { None, Hard, Soft };

class Light : public Component {
 public:
  ~Light() override;
  LightType type = LightType::Directional;
  Color color = Color::White();
  float intensity = 1.f;
  float range = 10.f;
  LightShadows shadows = LightShadows::None;

  // Direction the light travels (world).
  glm::vec3 direction() const { return transform().forward(); }

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace engine

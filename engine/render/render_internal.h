#pragma once
// Internal: the draw list the render system builds for one camera and the GL backend that
// executes it. Game code never includes this.
#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

#include "engine/render/render_system.h"

namespace engine::detail {

struct InstanceData {
  glm::mat4 model;
  glm::vec4 tint;           // per-renderer colour ("_Color" of its block), white by default
  glm::vec4 lmScaleOffset;  // lightmap uv scale (xy) and offset (zw)
  glm::vec4 params;         // x: "_LightExposure"
};
static_assert(sizeof(InstanceData) == 112);

struct Batch {
  Mesh* mesh = nullptr;
  const Material* material = nullptr;
  const LightmapData* lightmap = nullptr;
  const Texture* mainTexture = nullptr;  // per-renderer override or the material's
  ShaderKind shader = ShaderKind::Lit;
  bool simple = false;
  uint32_t first = 0, count = 0;  // range of the frame's instance array
  ParticleSystem* particles = nullptr;
  float depth = 0.f;  // view depth: nearest instance (opaque), centre (transparent)
  int queue = 2000;   // render queue: opaque batches go front to back inside a queue
};

struct View {
  Camera* camera = nullptr;
  glm::mat4 view{1.f}, proj{1.f};
  glm::vec3 position{0.f}, forward{0.f, 0.f, 1.f};
  int width = 1, height = 1;
  RenderTexture* target = nullptr;
  const Texture* lut = nullptr;  // the colour grade of a screen camera (ActiveLut), or null
};

// One camera's batches. Their instances live in one array for the whole frame, uploaded once
// before the first camera draws.
struct DrawList {
  std::vector<Batch> opaque, background, transparent, particles;
  void Clear() {
    opaque.clear();
    background.clear();
    transparent.clear();
    particles.clear();
  }
  int DrawCalls() const { return int(opaque.size() + background.size() + transparent.size() + particles.size()); }
};

class GlBackend {
 public:
  bool Init();
  void Shutdown();
  uint64_t context() const { return context_; }
  // Reads the screen size from the viewport the window set.
  void BeginFrame(int& width, int& height);
  // Uploads the frame's instances, once, before the cameras draw.
  void UploadInstances(const std::vector<InstanceData>& instances);
  // Draws one camera's list. Screen cameras draw into the scene image when there is one.
  void DrawCamera(const View& view, const DrawList& list, bool toScreenImage);
  // Brings the scene image to the screen (through the LUT when on). Returns the draw calls.
  int Present(int screenWidth, int screenHeight);
  bool sceneImageUsed = false;
  void DeletePending();

 private:
  uint64_t context_ = 0;
};

// True when screen cameras draw into an off-screen scene image that a final pass brings to
// the screen (a render scale other than 1, or multisampling). The LUT alone needs none: the
// surfaces grade their own colour as they draw onto the screen.
bool UseSceneImage();
// The LUT screen cameras grade with (in the surfaces, or in the final pass when there is a
// scene image), or null.
const Texture* ActiveLut();

// The current context number (0 without GL) and the queue of GPU objects to delete.
uint64_t CurrentGlContext();
void SetCurrentGlContext(uint64_t id);

}  // namespace engine::detail

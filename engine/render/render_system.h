#pragma once
// The render system: draws every enabled camera once per frame, or, in headless runs, does all
// the same work except the GL calls.
//
// Frame. RenderFrame (called by the frame loop once per frame while the system is started) takes
// the enabled cameras, those with a target texture first, then the others by `depth`; for each
// it culls the registered renderers (enabled, active in the hierarchy, on a layer of the
// camera's mask, inside its view and far plane, within the layer's cull distance x the quality
// LOD bias), then builds batches: renderers with the same mesh, material, lightmap entry and
// per-renderer texture become one instanced draw; opaque queues draw first (near to far inside
// a batch), then the sky and the dome over it (both behind everything), then transparent
// surfaces far to near, then particles. A
// screen camera draws into the scene image (render scale, multisampling), and a final pass
// brings it to the screen, through the colour-grading LUT when the global keyword "LUT" is on
// and "_LUT" holds a strip texture (N*N x N: N slices of blue, red across, green up).
//
// Headless. Without a GL context current at Init (headless runs open no window) the same
// cameras, culling, batching, visibility flags and statistics are computed, so game code and
// tests see the same state; nothing touches GL. The frame loop still calls RenderFrame once per
// frame, after the trigger step.
//
// Shader contract. Global keywords "LUT", "PROJECTORS", "FADE_CUTOUT" and global values
// "_LUT" (texture), "_ProjTex" (texture), "_ProjectorMatrix" (world to projector clip space),
// "_ProjectorForward" (vector), "_FadePercentage" (float), "_CustomFarPlane" (1 / far; 0 or
// unset: the camera's own far plane; shaders multiply by it, never divide). While "PROJECTORS"
// is on, lit surfaces in front of the projector add "_ProjTex" x their albedo. While
// "FADE_CUTOUT" is on, surfaces dissolve (ordered dither) over the last "_FadePercentage" of
// the far distance.
//
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/render/components.h"
#include "engine/render/particles.h"
#include "engine/render/render_settings.h"

namespace engine {

struct RenderStats {
  int cameras = 0;
  int drawCalls = 0;  // instanced draws, sky, dome and final passes included
  int instances = 0;  // renderers drawn, summed over cameras
  int visibleRenderers = 0;
  int culledByDistance = 0;  // dropped by a per-layer cull distance
  int64_t triangles = 0;
};

class RenderSystem {
 public:
  // Starts the system: GL when a context is current. Calling it again restarts (a new window's
  // context).
  static void Init();
  // Frees the GL objects (while the context is still current).
  static void Shutdown();
  static bool IsInitialised();
  static bool HasGL();

  // Draws every camera (see above).
  static void RenderFrame();
  // Draws one camera now, into its target or the screen (tests and tools).
  static void RenderCamera(Camera& camera);

  // The renderers `camera` would draw now, in no particular order (headless and tests).
  static std::vector<Renderer*> Cull(const Camera& camera);

  // The GL texture name of `t` (uploaded or made on demand), for the UI's raw images; 0 without
  // GL. Render textures keep rows bottom first, as GL does: draw them with v flipped.
  static uint32_t NativeTextureId(const Texture& t);

  static const RenderStats& stats();
  static int64_t frameCount();
  // Size of the screen in pixels: the GL drawable while drawing, else what was set (1280x720
  // by default, for headless runs).
  static int screenWidth();
  static int screenHeight();
  static void SetScreenSize(int width, int height);

  // A neutral colour-grading strip of N slices (N*N x N); the identity grade.
  static std::shared_ptr<Texture> NeutralLut(int n = 16);
  // What the final pass does to one colour with `lut` (for tests and tools; CPU).
  static glm::vec3 GradeWithLut(const Texture& lut, const glm::vec3& rgb);

  // Registered renderers, cameras and lights (enabled and active).
  static const std::vector<Renderer*>& renderers();
  static const std::vector<Camera*>& cameras();
  static const std::vector<Light*>& lights();

  // Internal (components register themselves).
  static void Register(Renderer* r);
  static void Unregister(Renderer* r);
  static void Register(Camera* c);
  static void Unregister(Camera* c);
  static void Register(Light* l);
  static void Unregister(Light* l);
};

// Registers the render components and assets with engine::Reflect and the content loaders.
void RegisterRenderTypes();

}  // namespace engine

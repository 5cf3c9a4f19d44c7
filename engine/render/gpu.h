#pragma once
// Internal: how assets hand their GPU objects back. GPU copies belong to one GL context (a
// number that grows with every context the renderer starts); a copy from an older context is
// simply forgotten, one from the current context is queued and deleted at the next draw.
#include <cstdint>

#include "engine/render/mesh.h"

namespace engine {
struct TextureGpu {
  uint32_t tex = 0, fbo = 0, depth = 0, msaaFbo = 0, msaaColor = 0, msaaDepth = 0;
  uint64_t version = 0;
  // A colour-grading strip's copy as a cube of colours (one lookup grades), made on first use.
  uint32_t lut3d = 0;
  uint64_t lut3dVersion = 0;
  uint64_t context = 0;
  int width = 0, height = 0, samples = 0, baseLevel = 0;
};
namespace detail {
void ReleaseMeshGpu(Mesh::Gpu& gpu);
void ReleaseTextureGpu(TextureGpu& gpu);
}  // namespace detail
}  // namespace engine

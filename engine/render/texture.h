#pragma once
// Textures: pictures the renderer samples, cube maps, and render textures cameras draw into.
//
// A Texture keeps its pixels on the CPU (an RGBA8 Image, top row first, as PNG files are) and a
// GPU copy made on its first draw; headless runs never make the GPU copy. Edits to the pixels
// end with MarkChanged(). Textures are sampled with bilinear filtering and mipmaps (unless
// `mipmaps` is off) and repeat at the edges unless `clamp` is set. The quality setting's mipmap
// limit drops that many top levels on upload (never below a 1 x 1 level).
//
// A Cubemap has six square faces in the order +x, -x, +y, -y, +z, -z (world axes; +z is
// forward along the road).
//
// A RenderTexture is a colour texture with a depth buffer a Camera draws into instead of the
// screen. Its size and depth bits are fixed at creation; a size below 1 is clamped to 1 with an
// error. Its GPU side is made on the first draw into it; `pixels` stays empty (ReadPixels copies
// the GPU image back when a GL context exists).
//
// Loading (catalog types): "Texture" from a PNG file (or a JSON {"color": "#hex", "width": w,
// "height": h} for a flat colour, or {"gradient": ["#top", "#bottom"], ...} vertically),
// "Cubemap" from a JSON {"faces": [six PNG files]} or {"sky": "#top", "horizon": "#hex",
// "ground": "#hex"} for a procedural sky gradient. A file that cannot be read fails the load
// with the reason; it never crashes.
#include <array>
#include <memory>
#include <string>

#include "engine/core/asset.h"
#include "engine/core/color.h"
#include "engine/platform/image.h"
#include "engine/render/gpu.h"

namespace engine {

class Texture : public Asset {
 public:
  Texture() = default;
  ~Texture() override;
  // A width x height RGBA texture of one colour.
  static std::shared_ptr<Texture> Solid(const Color& c, int width = 1, int height = 1);
  // From an image of any channel count (converted to RGBA). Null (with an error) when it is not
  // well formed.
  static std::shared_ptr<Texture> FromImage(const Image& image);
  // The shared 1 x 1 white, black and "neutral lightmap" (mid grey) textures.
  static const std::shared_ptr<Texture>& White();
  static const std::shared_ptr<Texture>& Black();

  int width() const { return image.width; }
  int height() const { return image.height; }
  // Colour at (u, v) with v = 0 at the bottom row (nearest texel, clamped); headless sampling for
  // tests and tools.
  glm::vec4 Sample(float u, float v) const;
  void MarkChanged() { ++version; }

  Image image;  // RGBA8, top row first
  bool mipmaps = true;
  bool clamp = false;
  bool linear = true;  // bilinear filtering; false: nearest
  uint64_t version = 1;
  mutable TextureGpu gpu;
};

class Cubemap : public Asset {
 public:
  ~Cubemap() override;
  // Six faces of one vertical gradient: sky above, horizon at the middle, ground below.
  static std::shared_ptr<Cubemap> Gradient(const Color& sky, const Color& horizon, const Color& ground, int size = 16);
  std::array<Image, 6> faces;  // RGBA8, +x, -x, +y, -y, +z, -z
  uint64_t version = 1;
  mutable TextureGpu gpu;
};

enum class RenderTextureFormat { ARGB32, RGB565, Default };

class RenderTexture : public Texture {
 public:
  RenderTexture(int width, int height, int depthBits = 24, RenderTextureFormat format = RenderTextureFormat::ARGB32);
  int depthBits() const { return depthBits_; }
  RenderTextureFormat format() const { return format_; }
  std::string name;
  // Copies the last image drawn into it to `image` (needs a GL context; false otherwise).
  bool ReadPixels();
  // True once a camera has drawn into it.
  bool HasBeenDrawn() const { return drawnFrames > 0; }
  int64_t drawnFrames = 0;

 private:
  int depthBits_;
  RenderTextureFormat format_;
};

// Registers the texture loaders with the content system.
void RegisterTextureLoaders();

}  // namespace engine

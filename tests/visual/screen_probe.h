#pragma once
// Reading screenshots: where a world point lands on screen through a camera, and the average
// colour around a pixel.
#include <algorithm>
#include <ostream>

#include <glm/glm.hpp>

#include "engine/platform/image.h"
#include "engine/render/components.h"

namespace screen_probe {

struct Px {
  int r = 0, g = 0, b = 0;
  int Max() const { return std::max({r, g, b}); }
  int Min() const { return std::min({r, g, b}); }
  int Sum() const { return r + g + b; }
};
inline std::ostream& operator<<(std::ostream& o, const Px& p) {
  return o << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

// The pixel where `world` lands on screen through `cam` (top-left origin).
inline glm::ivec2 ScreenOf(const engine::Camera& cam, glm::vec3 world, const engine::Image& im) {
  glm::vec4 c =
      cam.projectionMatrix(float(im.width) / float(im.height)) * cam.worldToCameraMatrix() * glm::vec4(world, 1);
  glm::vec2 ndc = glm::vec2(c) / c.w;
  return {int((ndc.x * 0.5f + 0.5f) * float(im.width)), int((0.5f - ndc.y * 0.5f) * float(im.height))};
}

// The average colour of the 5x5 block around `at`.
inline Px At(const engine::Image& im, glm::ivec2 at) {
  Px sum;
  int n = 0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      int x = std::clamp(at.x + dx, 0, im.width - 1), y = std::clamp(at.y + dy, 0, im.height - 1);
      const uint8_t* p = &im.pixels[im.Offset(x, y)];
      sum.r += p[0];
      sum.g += p[1];
      sum.b += p[2];
      ++n;
    }
  return {sum.r / n, sum.g / n, sum.b / n};
}

}  // namespace screen_probe

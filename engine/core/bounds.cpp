/*
 * Finds the axis-aligned box around a transformed box from its centre and half-size, without
 * visiting the eight corners.
 */
#include "engine/core/bounds.h"

#include <cmath>

namespace engine {

Bounds Bounds::Transformed(const glm::mat4& m) const {
  glm::vec3 c = glm::vec3(m * glm::vec4(center(), 1.f));
  glm::vec3 e = extents();
  glm::vec3 r(0.f);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i] += std::abs(m[j][i]) * e[j];
  return {c - r, c + r};
}

}  // namespace engine

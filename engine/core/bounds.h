#pragma once
// An axis-aligned box: what a mesh or a renderer covers, and what colliders and queries test.
#include <glm/glm.hpp>

namespace engine {

struct Bounds {
  glm::vec3 min{0.f};
  glm::vec3 max{0.f};
  glm::vec3 center() const { return (min + max) * 0.5f; }
  glm::vec3 size() const { return max - min; }
  glm::vec3 extents() const { return (max - min) * 0.5f; }
  void Encapsulate(const glm::vec3& p) {
    min = glm::min(min, p);
    max = glm::max(max, p);
  }
  void Encapsulate(const Bounds& b) {
    min = glm::min(min, b.min);
    max = glm::max(max, b.max);
  }
  // The axis-aligned box around this box moved by `m`.
  Bounds Transformed(const glm::mat4& m) const;
};

}  // namespace engine

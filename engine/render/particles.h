#pragma once
// Simple CPU particles: sparks, smoke puffs, nitro flames.
//
// A ParticleSystem emits camera-facing square particles from its object's position (in world
// space: particles stay where they were emitted when the object moves on). While playing it
// emits `rateOverTime` particles per second for `duration` seconds (again and again when
// `looping`), each with `startLifetime`, `startSpeed` along a direction inside a cone of
// `shapeAngle` degrees around the object's forward, `startSize` and `startColor`; `gravity`
// pulls them down (m/s²) and their alpha fades out over the last `fadeOut` fraction of life.
// At most `maxParticles` live at once (emission waits for room). It steps on the scaled frame
// time in Update, the same in headless runs. Play starts (or resumes) emission; Stop ends it
// (live particles finish their lives, or vanish with clear); Clear removes every live particle;
// Emit(n) adds n at once. `playOnAwake` plays when the object first becomes active.
//
// Drawing: one instanced draw per system with its material (shader "Unlit" or
// "UnlitTransparent"; additive when the material's "_Additive" float is 1). Without a material
// it draws additive white-tinted soft squares.
#include <glm/glm.hpp>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/render/components.h"

namespace engine {

struct Particle {
  glm::vec3 position{0.f};
  glm::vec3 velocity{0.f};
  float age = 0.f;
  float lifetime = 1.f;
  float size = 0.1f;
  glm::vec4 color{1.f};
};

class ParticleSystem : public Renderer {
 public:
  Color startColor = Color::White();
  float startLifetime = 0.6f;
  float startSpeed = 4.f;
  float startSize = 0.15f;
  float rateOverTime = 30.f;
  float duration = 1.f;
  bool looping = true;
  bool playOnAwake = false;
  float shapeAngle = 25.f;
  float gravity = 0.f;
  float fadeOut = 0.5f;
  int maxParticles = 200;
  uint32_t seed = 1;

  void Play();
  void Stop(bool clear = false);
  void Clear();
  void Emit(int count);
  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return playing_; }
  int particleCount() const { return int(particles_.size()); }
  const std::vector<Particle>& particles() const { return particles_; }
  // Advances by `dt` seconds (Update calls it with the scaled frame time).
  void Simulate(float dt);

  // The world box around the live particles (a point at the emitter without any).
  Bounds bounds() const override;

 protected:
  void Awake() override;
  void Update() override;

 private:
  void SpawnOne();
  std::vector<Particle> particles_;
  bool playing_ = false;
  float elapsed_ = 0.f;
  float emitCarry_ = 0.f;
  std::mt19937 rng_{1};
  bool seeded_ = false;
};

}  // namespace engine

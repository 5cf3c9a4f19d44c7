/*
 * Steps particles on the CPU in world space. Simulate ages and moves the live ones, drops the
 * expired, then, while playing, spawns new ones through SpawnOne; Emit spawns through it too, even
 * when stopped. The first Play or Emit seeds the generator, so later changes to `seed` have no
 * effect.
 */
#include "engine/render/particles.h"

#include <algorithm>
#include <cmath>

#include "engine/core/time.h"

namespace engine {

void ParticleSystem::Awake() {
  if (playOnAwake) Play();
}

void ParticleSystem::Update() { Simulate(Time::deltaTime()); }

void ParticleSystem::Play() {
  if (!seeded_) {
    rng_.seed(seed);
    seeded_ = true;
  }
  if (!playing_) elapsed_ = 0.f;
  playing_ = true;
}

void ParticleSystem::Stop(bool clear) {
  playing_ = false;
  emitCarry_ = 0.f;
  if (clear) Clear();
}

void ParticleSystem::Clear() { particles_.clear(); }

void ParticleSystem::Emit(int count) {
  if (!seeded_) {
    rng_.seed(seed);
    seeded_ = true;
  }
  for (int i = 0; i < count && int(particles_.size()) < std::max(0, maxParticles); ++i) SpawnOne();
}

void ParticleSystem::SpawnOne() {
  std::uniform_real_distribution<float> u(0.f, 1.f);
  // The square root spreads directions over the cone instead of bunching them at its axis: with 25
  // degrees, a draw of 0.25 gives 12.5.
  float angle = glm::radians(std::clamp(shapeAngle, 0.f, 180.f)) * std::sqrt(u(rng_));
  float turn = 6.2831853f * u(rng_);
  glm::vec3 local(std::sin(angle) * std::cos(turn), std::sin(angle) * std::sin(turn), std::cos(angle));
  Particle p;
  p.position = transform().position();
  p.velocity = transform().rotation() * local * startSpeed;
  p.lifetime = std::max(0.01f, startLifetime);
  p.size = startSize;
  p.color = {startColor.r, startColor.g, startColor.b, startColor.a};
  particles_.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
  if (!(dt > 0.f)) return;
  for (auto& p : particles_) {
    p.age += dt;
    p.velocity.y -= gravity * dt;
    p.position += p.velocity * dt;
  }
  particles_.erase(
      std::remove_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.age >= p.lifetime; }),
      particles_.end());
  if (!playing_) return;
  float emitTime = dt;
  if (!looping) {
    emitTime = std::max(0.f, std::min(dt, duration - elapsed_));
  }
  elapsed_ += dt;
  // The fraction left over carries to the next step: 30 per second at dt 1/60 adds 0.5, so a
  // particle appears about every second step.
  emitCarry_ += std::max(0.f, rateOverTime) * emitTime;
  int n = int(emitCarry_);
  emitCarry_ -= float(n);
  int room = std::max(0, maxParticles) - int(particles_.size());
  // A full system drops its backlog, so no burst follows once room appears.
  if (n > room) {
    n = room;
    emitCarry_ = 0.f;
  }
  for (int i = 0; i < n; ++i) SpawnOne();
  if (!looping && elapsed_ >= duration) playing_ = false;
}

Bounds ParticleSystem::bounds() const {
  glm::vec3 at = transform().position();
  Bounds b{at, at};
  for (auto& p : particles_) {
    b.Encapsulate(p.position - glm::vec3(p.size));
    b.Encapsulate(p.position + glm::vec3(p.size));
  }
  return b;
}

}  // namespace engine

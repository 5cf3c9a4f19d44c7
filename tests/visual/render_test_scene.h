/*
 * Build() turns SceneOptions into world objects and returns a Scene of handles that tests use to
 * find the camera, bike and lead car. It looks up a Palette for the look, writes the global
 * RenderSettings from it, then adds sun, road, traffic, bike and camera through Part() and Mat().
 * Nothing is cleared first, so a second Build() needs World::Clear() before it, as the
 * look-by-look road test does. One seeded generator feeds props and then traffic, so the order of
 * draws is part of the layout.
 */
#pragma once
// A procedural road scene for the renderer's visual tests and its benchmark: a straight road
// with lane markings, verges, guard rails and roadside props, traffic vehicles made of
// primitives, a bike with its rider, a sun, fog and a sky, in one of three looks. Everything
// is built in code, so the renderer is tested on its own.
#include <glm/glm.hpp>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/layers.h"
#include "engine/core/object.h"
#include "engine/render/render_system.h"

namespace rendertest {

using namespace engine;

enum class Look { Day, Sunset, Night };

struct SceneOptions {
  Look look = Look::Day;
  // Rounded up to whole 10 m pieces: 545 gives the same road as 550. Keep it above 40, because
  // Build() spreads traffic over lengthAhead - 40.
  float lengthAhead = 550.f;  // metres of road ahead of the bike
  // Includes the lead car. Zero or less builds no vehicles and leaves Scene::leadCar and
  // leadCarPaint null.
  int traffic = 60;
  uint32_t seed = 7;
};

// The raw pointers don't own anything: the objects belong to the world, so drop a Scene once the
// world is cleared.
struct Scene {
  Camera* camera = nullptr;
  GameObject* bike = nullptr;
  std::vector<GameObject*> traffic;
  GameObject* leadCar = nullptr;  // the car straight ahead in the bike's lane
  // Shared, not a private copy: vehicles 6, 12, 18 and so on use the same red material, so
  // repainting it changes them too.
  std::shared_ptr<Material> leadCarPaint;
  Light* sun = nullptr;
  // Build() reads laneWidth and lanes from these defaults, giving a road 4 x 3.2 = 12.8 m wide,
  // centred on x = 0.
  float laneWidth = 3.2f;
  int lanes = 4;
};

// Alpha is kept, and the scaled channels are not clamped.
inline Color Scaled(const Color& c, float k) { return Color(c.r * k, c.g * k, c.b * k, c.a); }

// Makes a new material per call, so parts meant to share one must be handed the same pointer.
inline std::shared_ptr<Material> Mat(const Color& c, ShaderKind s = ShaderKind::Lit) {
  return std::make_shared<Material>(s, c);
}

// `prim` serves as both object name and primitive name. The layer is set on this object alone, so
// callers pass it for every part that needs one.
inline GameObject* Part(Transform* parent, const char* prim, glm::vec3 pos, glm::vec3 scale,
                        const std::shared_ptr<Material>& m, glm::vec3 euler = glm::vec3(0.f), int layer = 0) {
  GameObject* go = GameObject::Create(prim, parent);
  go->layer = layer;
  go->transform().localPosition = pos;
  go->transform().localScale = scale;
  go->transform().localRotation = EulerDegrees(euler);
  go->AddComponent<MeshFilter>()->SetPrimitive(prim);
  go->AddComponent<MeshRenderer>()->SetSharedMaterial(m);
  return go;
}

// PaletteFor() fills this by position. The twelve colours have one type, so swapping two fields
// would still compile and quietly change the looks.
struct Palette {
  Color sky, horizon, ground, fog, sun, ambient, grass, road, line, rail, leaf, trunk;
  float sunIntensity;
  // The x angle tilts the light downwards: 90 would shine straight down, while the sunset's 12 is
  // nearly level.
  glm::vec3 sunEuler;
};

inline Palette PaletteFor(Look look) {
  switch (look) {
    case Look::Sunset:
      return {Color(0.32f, 0.36f, 0.62f),
              Color(0.98f, 0.62f, 0.38f),
              Color(0.3f, 0.22f, 0.2f),
              Color(0.93f, 0.6f, 0.42f),
              Color(1.f, 0.72f, 0.45f),
              Color(0.5f, 0.4f, 0.45f),
              Color(0.42f, 0.5f, 0.22f),
              Color(0.3f, 0.29f, 0.31f),
              Color(0.95f, 0.9f, 0.8f),
              Color(0.75f, 0.72f, 0.7f),
              Color(0.33f, 0.45f, 0.16f),
              Color(0.4f, 0.26f, 0.18f),
              1.0f,
              {12.f, -35.f, 0.f}};
    case Look::Night:
      return {Color(0.02f, 0.03f, 0.09f),
              Color(0.1f, 0.12f, 0.25f),
              Color(0.03f, 0.03f, 0.05f),
              Color(0.08f, 0.09f, 0.18f),
              Color(0.55f, 0.6f, 0.85f),
              Color(0.18f, 0.2f, 0.32f),
              Color(0.12f, 0.2f, 0.12f),
              Color(0.2f, 0.2f, 0.24f),
              Color(0.9f, 0.9f, 0.85f),
              Color(0.5f, 0.5f, 0.55f),
              Color(0.1f, 0.2f, 0.1f),
              Color(0.2f, 0.14f, 0.1f),
              0.45f,
              {40.f, 20.f, 0.f}};
    case Look::Day:
    // Sharing the day palette with unknown values means every path returns one.
    default:
      return {Color(0.28f, 0.52f, 0.9f),
              Color(0.78f, 0.87f, 0.96f),
              Color(0.4f, 0.42f, 0.4f),
              Color(0.76f, 0.85f, 0.94f),
              Color(1.f, 0.97f, 0.9f),
              Color(0.5f, 0.55f, 0.65f),
              Color(0.42f, 0.66f, 0.3f),
              Color(0.33f, 0.34f, 0.37f),
              Color(0.96f, 0.96f, 0.96f),
              Color(0.8f, 0.82f, 0.85f),
              Color(0.22f, 0.5f, 0.2f),
              Color(0.45f, 0.3f, 0.2f),
              1.1f,
              {45.f, -30.f, 0.f}};
  }
}

// Builds the scene in the active scene of the world. Layers "Prop" and "Player" must exist.
inline Scene Build(const SceneOptions& o) {
  Scene s;
  Palette p = PaletteFor(o.look);
  std::mt19937 rng(o.seed);
  // The library's distribution decides the exact values, so a seed may give another layout with
  // another standard library.
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  // A missing layer falls back to 0, which also keeps the cull array index below valid. The props'
  // 100 m limit would then land on layer 0, where the road and traffic are.
  const int prop = std::max(0, Layers::NameToLayer("Prop"));
  const int player = std::max(0, Layers::NameToLayer("Player"));

  RenderSettings::ambientLight = p.ambient;
  RenderSettings::ambientIntensity = 1.f;
  RenderSettings::fog = true;
  RenderSettings::fogColor = p.fog;
  RenderSettings::fogStartDistance = 80.f;
  RenderSettings::fogEndDistance = 650.f;
  auto sky = Mat(Color::White(), ShaderKind::Skybox);
  sky->colors["_SkyColor"] = p.sky;
  sky->colors["_HorizonColor"] = p.horizon;
  sky->colors["_GroundColor"] = p.ground;
  RenderSettings::skybox = sky;
  // Same three colours as the skybox, so reflections match the visible sky.
  RenderSettings::customReflection = Cubemap::Gradient(p.sky, p.horizon, p.ground);

  GameObject* sunGo = GameObject::Create("Sun");
  sunGo->transform().localRotation = EulerDegrees(p.sunEuler);
  s.sun = sunGo->AddComponent<Light>();
  s.sun->color = p.sun;
  s.sun->intensity = p.sunIntensity;
  RenderSettings::sun = s.sun;

  // Road: 10 m pieces from 20 m behind the bike to lengthAhead in front.
  const float roadW = s.laneWidth * float(s.lanes);
  // Created once, outside the loop, so the pieces share them; the road test expects under 40 draw
  // calls for over 500 instances.
  auto asphalt = Mat(p.road), line = Mat(p.line), grass = Mat(p.grass), rail = Mat(p.rail),
       post = Mat(Scaled(p.rail, 0.7f));
  auto leaf = Mat(p.leaf), trunk = Mat(p.trunk), lamp = Mat(Color(0.25f, 0.25f, 0.28f));
  auto bulb = Mat(Color(1.f, 0.9f, 0.6f), ShaderKind::Emissive);
  bulb->emission = o.look == Look::Night ? Color(1.f, 0.85f, 0.5f) : Color(0.3f, 0.28f, 0.2f);
  asphalt->SetFloat("_Glossiness", o.look == Look::Night ? 0.25f : 0.1f);
  GameObject* road = GameObject::Create("Road");
  for (float z = -20.f; z < o.lengthAhead; z += 10.f) {
    GameObject* piece = GameObject::Create("Piece", &road->transform());
    piece->transform().localPosition = {0, 0, z + 5.f};
    Transform* t = &piece->transform();
    // Centred at -0.1 and 0.2 thick, so the surface is at y = 0; the markings rise to 0.015 and
    // the grass stops at -0.05, which keeps the faces from coinciding.
    Part(t, "Cube", {0, -0.1f, 0}, {roadW + 1.f, 0.2f, 10.f}, asphalt);
    for (int l = 1; l < s.lanes; ++l)
      Part(t, "Cube", {-roadW / 2 + s.laneWidth * float(l), 0.005f, 0}, {0.15f, 0.02f, 3.f}, line);
    for (float side : {-1.f, 1.f}) {
      Part(t, "Cube", {side * (roadW / 2 + 0.2f), 0.005f, 0}, {0.2f, 0.02f, 10.f}, line);
      Part(t, "Cube", {side * (roadW / 2 + 40.f), -0.15f, 0}, {78.f, 0.2f, 10.f}, grass);
      Part(t, "Cube", {side * (roadW / 2 + 1.2f), 0.55f, 0}, {0.1f, 0.3f, 10.f}, rail);
      Part(t, "Cube", {side * (roadW / 2 + 1.25f), 0.3f, 0}, {0.12f, 0.6f, 0.12f}, post);
    }
    // Props: trees and lamps on the "Prop" layer.
    for (float side : {-1.f, 1.f}) {
      // A skipped tree draws fewer random numbers, so changing this chance or the road length also
      // reshuffles the traffic.
      if (uni(0.f, 1.f) < 0.7f) {
        float x = side * (roadW / 2 + uni(4.f, 14.f)), h = uni(3.f, 6.f);
        Part(t, "Cylinder", {x, h * 0.15f, uni(-4.f, 4.f)}, {0.35f, h * 0.15f, 0.35f}, trunk, {}, prop);
        Part(t, "Cone", {x, h * 0.25f, 0}, {h * 0.5f, h, h * 0.5f}, leaf, {}, prop);
      }
    }
    // A lamp on every fourth piece, alternating sides: z = 0 goes left, 40 right, 80 left. The -20
    // and -10 pieces get none.
    if (int(z) % 40 == 0) {
      float side = (int(z) / 40) % 2 ? 1.f : -1.f;
      Part(t, "Cube", {side * (roadW / 2 + 2.f), 3.f, 0}, {0.15f, 6.f, 0.15f}, lamp, {}, prop);
      Part(t, "Cube", {side * (roadW / 2 + 1.f), 6.f, 0}, {2.f, 0.12f, 0.2f}, lamp, {}, prop);
      Part(t, "Cube", {side * (roadW / 2 + 0.3f), 5.9f, 0}, {0.5f, 0.08f, 0.3f}, bulb, {}, prop);
    }
  }

  // Traffic: cars, vans and trucks of shared parts and a few paints.
  std::vector<std::shared_ptr<Material>> paints = {Mat(Color(0.85f, 0.12f, 0.1f)), Mat(Color(0.95f, 0.95f, 0.95f)),
                                                   Mat(Color(0.1f, 0.3f, 0.75f)),  Mat(Color(0.95f, 0.75f, 0.1f)),
                                                   Mat(Color(0.2f, 0.2f, 0.22f)),  Mat(Color(0.3f, 0.6f, 0.35f))};
  auto glass = Mat(Color(0.12f, 0.16f, 0.22f));
  glass->SetFloat("_Glossiness", 0.8f);
  auto tyre = Mat(Color(0.08f, 0.08f, 0.08f));
  auto tail = Mat(Color(1.f, 0.1f, 0.1f), ShaderKind::Emissive);
  tail->emission = Color(0.8f, 0.05f, 0.05f);
  int traffic = std::max(0, o.traffic);
  for (int i = 0; i < traffic; ++i) {
    bool lead = i == 0;
    // The upper bound stays just under 4 so that truncation gives lanes 0 to 3, even if the draw
    // rounds up to its limit.
    int lane = lead ? 1 : int(uni(0.f, float(s.lanes) - 0.01f));
    // With the defaults, vehicle 1 stands at 30 + 510 / 60 = 38.5 and vehicle 59 at 531.5, all
    // beyond the lead car at 22.
    float z = lead ? 22.f : 30.f + (o.lengthAhead - 40.f) * float(i) / float(std::max(1, traffic));
    int kind = lead ? 0 : int(uni(0.f, 2.99f));  // car, van, truck
    GameObject* v = GameObject::Create("Vehicle");
    v->transform().localPosition = {-roadW / 2 + s.laneWidth * (float(lane) + 0.5f) + (lead ? 0.f : uni(-0.3f, 0.3f)),
                                    0, z};
    Transform* t = &v->transform();
    auto paint = lead ? paints[0] : paints[size_t(i) % paints.size()];
    float len = kind == 0 ? 4.2f : kind == 1 ? 5.f : 8.f, hgt = kind == 0 ? 0.7f : kind == 1 ? 1.6f : 2.4f;
    Part(t, "Cube", {0, 0.35f + hgt / 2, 0}, {1.8f, hgt, len}, paint);
    // A car's cabin sits on the body's top at 0.35 + 0.7 = 1.05; vans and trucks get a windscreen
    // that sticks out 5 cm past the front.
    if (kind == 0)
      Part(t, "Cube", {0, 1.05f + 0.3f, -0.3f}, {1.6f, 0.6f, 2.2f}, glass);
    else
      Part(t, "Cube", {0, 0.35f + hgt * 0.7f, len / 2 - 0.2f}, {1.7f, hgt * 0.4f, 0.5f}, glass);
    for (float sx : {-0.85f, 0.85f})
      for (float sz : {-len * 0.32f, len * 0.32f})
        Part(t, "Cylinder", {sx, 0.35f, sz}, {0.7f, 0.12f, 0.7f}, tyre, {0, 0, 90});
    // Set slightly proud of the rear face so they aren't buried in it. The gap between them leaves
    // paint showing at the centre, where the road test samples.
    for (float sx : {-0.65f, 0.65f}) Part(t, "Cube", {sx, 0.75f, -len / 2 - 0.01f}, {0.3f, 0.15f, 0.05f}, tail);
    s.traffic.push_back(v);
    if (lead) {
      s.leadCar = v;
      s.leadCarPaint = paint;
    }
  }

  // The bike and its rider, on the "Player" layer.
  auto frame = Mat(Color(0.1f, 0.75f, 0.95f)), suit = Mat(Color(0.15f, 0.15f, 0.18f)),
       helmet = Mat(Color(0.98f, 0.85f, 0.1f));
  s.bike = GameObject::Create("Bike");
  s.bike->layer = player;
  // Centre of lane 1, x = -6.4 + 4.8 = -1.6, the same as the lead car, which gets no sideways
  // jitter. Change both together.
  s.bike->transform().localPosition = {-roadW / 2 + s.laneWidth * 1.5f, 0, 0};
  Transform* b = &s.bike->transform();
  // Each part names the player layer itself, since the render-texture test draws only that layer.
  // The road test also samples the frame and helmet at these offsets.
  Part(b, "Cube", {0, 0.65f, 0}, {0.35f, 0.45f, 1.5f}, frame, {}, player);
  Part(b, "Cube", {0, 0.9f, -0.35f}, {0.4f, 0.2f, 0.7f}, suit, {}, player);
  for (float z : {-0.7f, 0.7f}) Part(b, "Cylinder", {0, 0.33f, z}, {0.66f, 0.08f, 0.66f}, tyre, {0, 0, 90}, player);
  Part(b, "Cube", {0, 1.3f, -0.2f}, {0.45f, 0.7f, 0.3f}, suit, {20, 0, 0}, player);
  Part(b, "Sphere", {0, 1.78f, -0.05f}, {0.34f, 0.34f, 0.34f}, helmet, {}, player);

  // The world camera, behind and above the bike.
  GameObject* camGo = GameObject::Create("WorldCamera");
  camGo->tag = "MainCamera";
  // A root object rather than a child of the bike, so moving the bike later leaves the camera
  // behind.
  camGo->transform().localPosition = s.bike->transform().localPosition + glm::vec3(0, 2.6f, -5.5f);
  camGo->transform().localRotation = EulerDegrees({10.f, 0, 0});
  s.camera = camGo->AddComponent<Camera>();
  s.camera->fieldOfView = 60.f;
  // Beyond the fog's end at 650, and the fade cut-out test places its walls as fractions of it.
  s.camera->farClipPlane = 700.f;
  s.camera->nearClipPlane = 0.3f;
  s.camera->backgroundColor = p.horizon;
  std::array<float, 32> cull{};
  cull[size_t(prop)] = 100.f;  // as the race sets it for props
  s.camera->SetLayerCullDistances(cull);
  return s;
}

}  // namespace rendertest

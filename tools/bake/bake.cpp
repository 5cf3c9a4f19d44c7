// lanesplit_bake: makes the generated look of the game's world under content/generated/.
//
// Every output is procedural or baked from the road's cross-section and the sun, never drawn:
//   textures/asphalt.png, paving.png, gravel.png   tiling surface detail (value noise)
//   textures/blob_shadow.png                        the soft round shadow under vehicles
//   lightmaps/<env>/<time>/lightmap_<k>.png         baked indirect light (half scale: 128 = 1)
//   lightmaps/<env>/<time>/shadowmask_<k>.png       1 where the sun reaches, 0 in baked shade
//   lightmaps/<env>/night/projector.png             the night light projector (a headlight pool)
//   sky/<time>/dome.png + dome.json                 the sky dome's picture and material
//   sky/<time>/skybox.json, cubemap.json            skybox material and reflection cube map
//   lut/<time>.png, lut/booster_<name>.png          colour-grading strips (16 slices of 16 x 16)
//   bake.json                                       what the bake assumed: the sun's rotation,
//                                                   the ambient colour and the fog range per time
//
// Lightmap layout. Every road piece maps its "Road" renderer into the left half of a lightmap
// (scale-offset 0.5, 1, 0, 0; uv2.x 0..1 across the asphalt from x = -7.2 to 7.2) and its
// "Sidewalks" renderer into the right half (0.5, 1, 0.5, 0; uv2.x 0..0.5 the left verge from its
// outer edge to the kerb, 0.5..1 the right verge from the kerb outwards). uv2.y runs along the
// piece. Both lightmap indices of an environment share that layout, so any piece may use either.
// The road's occluders (barriers, building rows, hedges, cliffs) run the whole length of every
// piece, so the bake is a cross-section: each texel's sky visibility and sun visibility are
// found by casting rays against the environment's occluder profile in the x-y plane (occluders
// are long along z, so a 3D direction is blocked exactly when its x-y projection is).
//
// Light values come from content/data/environment_config.json (sun colour and intensity,
// ambient intensity, fog colour per environment and time of day), so the bake follows the
// configuration. The sun's rotation per time of day is this tool's (written to bake.json for
// the scene and the tests to use).
//
// Usage: lanesplit_bake <content dir> [--if-missing]
//   --if-missing: do nothing when every output already exists (the build runs it this way).
// Exit code 0 on success, 1 with a message on stderr otherwise.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr float kPi = 3.14159265358979f;

struct V3 {
  float x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
V3 operator*(V3 a, V3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
V3 Mix(V3 a, V3 b, float t) { return a + (b + a * -1.f) * t; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Clamp01(float v) { return std::clamp(v, 0.f, 1.f); }
float Smooth(float a, float b, float x) {
  float t = Clamp01((x - a) / (b - a));
  return t * t * (3 - 2 * t);
}

V3 Hex(const std::string& h) {
  if (h.size() < 7 || h[0] != '#') return {1, 1, 1};
  auto byte = [&](size_t i) { return float(std::stoi(h.substr(i, 2), nullptr, 16)) / 255.f; };
  return {byte(1), byte(3), byte(5)};
}
std::string ToHex(V3 c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", int(Clamp01(c.x) * 255.f + 0.5f), int(Clamp01(c.y) * 255.f + 0.5f),
                int(Clamp01(c.z) * 255.f + 0.5f));
  return buf;
}

struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> px;  // RGBA, top row first
  Picture(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height) * 4, 255) {}
  void Set(int x, int y, V3 c, float a = 1.f) {
    uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
    p[0] = uint8_t(Clamp01(c.x) * 255.f + 0.5f);
    p[1] = uint8_t(Clamp01(c.y) * 255.f + 0.5f);
    p[2] = uint8_t(Clamp01(c.z) * 255.f + 0.5f);
    p[3] = uint8_t(Clamp01(a) * 255.f + 0.5f);
  }
};

// ------------------------------------------------------------------------------------ noise
uint32_t Hash(int x, int y, uint32_t seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}
float Rand(int x, int y, uint32_t seed) { return float(Hash(x, y, seed) & 0xFFFFFF) / float(0xFFFFFF); }
// Tiling value noise with period `period` cells.
float ValueNoise(float x, float y, int period, uint32_t seed) {
  int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  float fx = x - float(x0), fy = y - float(y0);
  auto at = [&](int i, int j) {
    return Rand(((i % period) + period) % period, ((j % period) + period) % period, seed);
  };
  float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
  float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
  return a + (b - a) * sy;
}
float Fbm(float u, float v, int basePeriod, int octaves, uint32_t seed) {
  float sum = 0, amp = 0.5f, norm = 0;
  int period = basePeriod;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * ValueNoise(u * float(period), v * float(period), period, seed + uint32_t(o));
    norm += amp;
    amp *= 0.5f;
    period *= 2;
  }
  return sum / norm;
}

// ------------------------------------------------------------------------------------ outputs
struct Writer {
  fs::path root;
  std::vector<std::string> written;
  bool Png(const std::string& rel, const Picture& p) {
    fs::path path = root / rel;
    fs::create_directories(path.parent_path());
    if (!stbi_write_png(path.string().c_str(), p.w, p.h, 4, p.px.data(), p.w * 4)) {
      std::cerr << "lanesplit_bake: cannot write " << path << "\n";
      return false;
    }
    written.push_back(rel);
    return true;
  }
  bool Text(const std::string& rel, const Json& doc) {
    fs::path path = root / rel;
    fs::create_directories(path.parent_path());
    std::ofstream out(path);
    out << doc.dump(2) << "\n";
    if (!out) {
      std::cerr << "lanesplit_bake: cannot write " << path << "\n";
      return false;
    }
    written.push_back(rel);
    return true;
  }
};

// ------------------------------------------------------------------------------------ surfaces
Picture Asphalt() {
  Picture p(128, 128);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      float u = float(x) / float(p.w), v = float(y) / float(p.h);
      float n = Fbm(u, v, 8, 4, 11);
      float grain = Rand(x, y, 5);
      float k = 0.86f + 0.14f * n + (grain > 0.93f ? 0.09f : grain < 0.05f ? -0.08f : 0.f);
      p.Set(x, y, {k, k, k * 1.01f});
    }
  return p;
}

Picture Paving() {
  Picture p(128, 128);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      int tx = x % 32, ty = y % 32;
      bool joint = tx < 1 || ty < 1;
      float n = Fbm(float(x) / 128.f, float(y) / 128.f, 4, 3, 21);
      float tile = 0.9f + 0.1f * Rand(x / 32, y / 32, 3);
      float k = joint ? 0.68f : tile * (0.93f + 0.07f * n);
      p.Set(x, y, {k, k, k});
    }
  return p;
}

Picture Gravel() {
  Picture p(128, 128);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      float u = float(x) / 128.f, v = float(y) / 128.f;
      float n = Fbm(u, v, 16, 3, 31);
      float s = Rand(x, y, 9);
      float k = 0.8f + 0.2f * n + (s > 0.9f ? 0.1f : 0.f);
      p.Set(x, y, {k, k * 0.98f, k * 0.95f});
    }
  return p;
}

Picture BlobShadow() {
  Picture p(64, 64);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      float dx = (float(x) + 0.5f) / 32.f - 1.f, dy = (float(y) + 0.5f) / 32.f - 1.f;
      float d = std::sqrt(dx * dx * 0.9f + dy * dy);
      p.Set(x, y, {1, 1, 1}, 1.f - Smooth(0.55f, 1.0f, d));
    }
  return p;
}

// ------------------------------------------------------------------------------------ times of day
struct TimeOfDay {
  std::string name;
  float pitch, yaw;  // the sun's rotation (degrees): the light travels along its forward
  V3 ambient;        // ambient colour before the configuration's ambient intensity
  V3 sky, ground;    // the sky's zenith and the ground below the horizon (the horizon is the fog colour)
  float fogStart, fogEnd;
};

const std::vector<TimeOfDay>& Times() {
  static const std::vector<TimeOfDay> t = {
      {"morning", 24.f, 55.f, {0.50f, 0.54f, 0.64f}, {0.34f, 0.56f, 0.86f}, {0.42f, 0.44f, 0.44f}, 60.f, 620.f},
      {"noon", 62.f, -25.f, {0.52f, 0.57f, 0.66f}, {0.22f, 0.46f, 0.86f}, {0.42f, 0.44f, 0.42f}, 80.f, 700.f},
      {"sunset", 13.f, -62.f, {0.58f, 0.48f, 0.52f}, {0.30f, 0.34f, 0.62f}, {0.34f, 0.26f, 0.24f}, 50.f, 560.f},
      {"night", 48.f, 25.f, {0.42f, 0.48f, 0.74f}, {0.02f, 0.03f, 0.08f}, {0.04f, 0.04f, 0.06f}, 30.f, 420.f},
  };
  return t;
}

// The sun's forward (where its light travels) from its Euler rotation (applied z, x, y).
V3 SunForward(const TimeOfDay& t) {
  float p = t.pitch * kPi / 180.f, y = t.yaw * kPi / 180.f;
  return {std::cos(p) * std::sin(y), -std::sin(p), std::cos(p) * std::cos(y)};
}

struct Light {
  V3 color{1, 1, 1};
  float intensity = 1.f;
  float ambientIntensity = 1.f;
  V3 fog{0.8f, 0.85f, 0.9f};
  bool projector = false;
};

// environment -> time -> the configuration's light
using LightTable = std::map<std::string, std::map<std::string, Light>>;

bool ReadConfig(const fs::path& contentDir, LightTable& out, std::string& error) {
  fs::path path = contentDir / "data" / "environment_config.json";
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path.string();
    return false;
  }
  Json doc;
  try {
    doc = Json::parse(in);
    for (auto& e : doc.at("fields").at("environments")) {
      std::string id = e.at("environmentId").get<std::string>();
      for (auto& t : e.at("environmentData").at("timeSettings")) {
        Light l;
        l.color = Hex(t.value("lightColor", "#FFFFFF"));
        l.intensity = t.value("lightIntensity", 1.f);
        l.ambientIntensity = t.value("ambientIntensity", 1.f);
        l.fog = Hex(t.value("fogColor", "#CCCCCC"));
        l.projector = t.contains("projectorTexture") && t["projectorTexture"].is_string();
        out[id][t.at("timeOfDay").get<std::string>()] = l;
      }
    }
  } catch (const std::exception& ex) {
    error = path.string() + ": " + ex.what();
    return false;
  }
  return true;
}

// ------------------------------------------------------------------------------------ cross-sections
// An occluder: a box across the road's cross-section from x0 to x1 and y0 to y1, running the
// whole length of the road; `opacity` < 1 for rows with gaps (trees, hedges, houses).
struct Occluder {
  float x0, x1, y0, y1, opacity;
};

struct Profile {
  float verge = 2.5f;  // verge (sidewalk) width beyond the asphalt
  float kerb = 0.f;    // verge height
  std::vector<Occluder> occluders;
  float lampGlow = 0.f;  // night: warm light from lamp rows along both kerbs
  float lampX = 6.f;
};

constexpr float kRoadHalf = 7.2f;

// Keep in step with tools/models/author_models.py (ENV and the props of each environment).
Profile ProfileFor(const std::string& env) {
  Profile p;
  auto both = [&](float x0, float x1, float y0, float y1, float o) {
    p.occluders.push_back({x0, x1, y0, y1, o});
    p.occluders.push_back({-x1, -x0, y0, y1, o});
  };
  auto rails = [&] { both(kRoadHalf - 0.31f, kRoadHalf - 0.2f, 0.42f, 0.8f, 0.85f); };
  if (env == "city") {
    p.verge = 4.f;
    p.kerb = 0.15f;
    both(kRoadHalf + 4.5f, kRoadHalf + 22.f, 0.f, 18.f, 0.6f);     // building rows (with gaps between them)
    both(kRoadHalf + 1.6f, kRoadHalf + 3.6f, 1.8f, 5.0f, 0.45f);   // street trees
    both(kRoadHalf + 0.25f, kRoadHalf + 0.45f, 0.f, 0.95f, 0.3f);  // bollards
    p.lampGlow = 0.55f;
    p.lampX = kRoadHalf + 0.6f - 1.7f;
  } else if (env == "suburbs") {
    p.verge = 3.f;
    p.kerb = 0.12f;
    both(kRoadHalf + 3.45f, kRoadHalf + 4.35f, 0.f, 1.0f, 0.55f);  // hedges and fences
    both(kRoadHalf + 5.f, kRoadHalf + 8.f, 1.8f, 6.5f, 0.35f);     // garden trees
    both(kRoadHalf + 12.f, kRoadHalf + 22.f, 0.f, 5.5f, 0.6f);     // houses
    p.lampGlow = 0.45f;
    p.lampX = kRoadHalf + 0.5f - 1.7f;
  } else if (env == "coast") {
    p.verge = 2.5f;
    rails();
    p.occluders.push_back({kRoadHalf + 5.f, kRoadHalf + 15.f, 0.f, 2.2f, 0.5f});    // rocks
    p.occluders.push_back({kRoadHalf + 12.f, kRoadHalf + 22.f, 1.5f, 6.f, 0.35f});  // trees
    p.lampGlow = 0.2f;
    p.lampX = kRoadHalf + 1.2f - 1.7f;
  } else if (env == "desert") {
    p.verge = 2.5f;
    rails();
  } else if (env == "mountain") {
    p.verge = 2.f;
    rails();
    p.occluders.push_back({kRoadHalf + 3.5f, kRoadHalf + 30.f, 0.f, 21.f, 1.f});       // the rock face
    p.occluders.push_back({-(kRoadHalf + 30.f), -(kRoadHalf + 4.f), 0.f, 8.f, 0.4f});  // pines below
  }
  return p;
}

// How much of the ray from (x, y) along (dx, dy) gets through (1: nothing in the way).
float Transmission(const Profile& p, float x, float y, float dx, float dy) {
  float through = 1.f;
  for (const Occluder& o : p.occluders) {
    // Slab test in 2D.
    float tmin = 0.f, tmax = 1e6f;
    auto slab = [&](float origin, float dir, float lo, float hi) {
      if (std::fabs(dir) < 1e-6f) return origin >= lo && origin <= hi;
      float t0 = (lo - origin) / dir, t1 = (hi - origin) / dir;
      if (t0 > t1) std::swap(t0, t1);
      tmin = std::max(tmin, t0);
      tmax = std::min(tmax, t1);
      return tmin <= tmax;
    };
    if (slab(x, dx, o.x0, o.x1) && slab(y, dy, o.y0, o.y1) && tmax > 1e-4f) through *= 1.f - o.opacity;
  }
  return through;
}

// Cosine-weighted sky visibility of an upward-facing point.
float SkyVisibility(const Profile& p, float x, float y) {
  const int rings = 12, segments = 32;
  float sum = 0, weight = 0;
  for (int r = 0; r < rings; ++r) {
    float el = (float(r) + 0.5f) / float(rings) * kPi / 2;  // elevation
    float w = std::sin(el) * std::cos(el);
    for (int s = 0; s < segments; ++s) {
      float az = (float(s) + 0.5f) / float(segments) * 2 * kPi;
      float dx = std::cos(el) * std::cos(az), dy = std::sin(el);
      sum += w * Transmission(p, x, y + 0.01f, dx, dy);
      weight += w;
    }
  }
  return sum / weight;
}

// Sun visibility with a soft penumbra (the sun's disc and some sky scatter).
float SunVisibility(const Profile& p, float x, float y, V3 sunForward) {
  V3 toSun = sunForward * -1.f;
  if (toSun.y <= 0.f) return 0.f;
  float sum = 0;
  const int n = 9;
  for (int i = 0; i < n; ++i) {
    float jitter = (float(i) - float(n - 1) / 2) * 0.012f;
    float dx = toSun.x + jitter, dy = toSun.y + jitter * 0.5f;
    sum += Transmission(p, x, y + 0.01f, dx, dy);
  }
  return sum / float(n);
}

// The cross-section point a lightmap column stands for (see the layout above).
void ColumnPoint(const Profile& p, float u, float& x, float& y) {
  if (u < 0.5f) {
    x = -kRoadHalf + (u / 0.5f) * 2 * kRoadHalf;
    y = 0.f;
    return;
  }
  float v = (u - 0.5f) / 0.5f;
  x = v < 0.5f ? -(kRoadHalf + p.verge) + (v / 0.5f) * p.verge : kRoadHalf + ((v - 0.5f) / 0.5f) * p.verge;
  y = p.kerb;
}

bool BakeLightmaps(Writer& w, const std::string& env, const TimeOfDay& t, const Light& l) {
  Profile p = ProfileFor(env);
  const int W = 256, H = 16;
  Picture lm(W, H), mask(W, H);
  V3 sunDir = SunForward(t);
  V3 ambient = t.ambient * l.ambientIntensity;
  bool night = t.name == "night";
  for (int x = 0; x < W; ++x) {
    float u = (float(x) + 0.5f) / float(W), px, py;
    ColumnPoint(p, u, px, py);
    float sky = SkyVisibility(p, px, py);
    float sun = SunVisibility(p, px, py, sunDir);
    // Indirect light: the sky's share of the ambient term, plus a little sun bounced off the
    // surroundings wherever the sun reaches near by.
    float ao = 0.35f + 0.65f * sky;
    V3 indirect = ambient * ao + l.color * (l.intensity * 0.05f * sky);
    if (night && p.lampGlow > 0.f) {
      float d = std::min(std::fabs(px - p.lampX), std::fabs(px + p.lampX));
      indirect = indirect + V3{1.f, 0.72f, 0.42f} * (p.lampGlow * std::exp(-d * d / (2.f * 2.6f * 2.6f)));
    }
    for (int y = 0; y < H; ++y) {
      // A faint long-wave variation along the piece, so long roads do not look printed.
      float vary = 0.97f + 0.03f * Fbm(u, float(y) / float(H), 4, 2, 77);
      lm.Set(x, y, indirect * (0.5f * vary));
      mask.Set(x, y, {sun, sun, sun});
    }
  }
  std::string dir = "lightmaps/" + env + "/" + t.name + "/";
  for (int k = 0; k < 2; ++k)
    if (!w.Png(dir + "lightmap_" + std::to_string(k) + ".png", lm) ||
        !w.Png(dir + "shadowmask_" + std::to_string(k) + ".png", mask))
      return false;
  return true;
}

// The night light projector: a warm pool of light in the lower middle of the projector's view.
Picture Projector(float strength) {
  Picture p(128, 128);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      float u = (float(x) + 0.5f) / 128.f, v = 1.f - (float(y) + 0.5f) / 128.f;  // v up
      float dx = (u - 0.5f) / 0.45f, dy = (v - 0.42f) / 0.4f;
      float k = strength * (1.f - Smooth(0.2f, 1.f, std::sqrt(dx * dx + dy * dy)));
      p.Set(x, y, V3{1.f, 0.86f, 0.62f} * k);
    }
  return p;
}

// ------------------------------------------------------------------------------------ sky
V3 SkyColor(const TimeOfDay& t, V3 horizon, V3 dir, V3 sunColor) {
  float y = dir.y;
  V3 c = y >= 0 ? Mix(horizon, t.sky, std::pow(Clamp01(y), 0.6f)) : Mix(horizon, t.ground, Clamp01(-y * 3.f));
  V3 toSun = SunForward(t) * -1.f;
  float s = std::max(0.f, Dot(dir, toSun));
  bool night = t.name == "night";
  if (y > -0.02f) {
    if (night) {
      c = c + V3{0.85f, 0.88f, 1.f} * (s > 0.9994f ? 0.9f : std::pow(s, 300.f) * 0.25f);
    } else {
      float disc = s > 0.9992f ? 2.f : 0.f;
      c = c + sunColor * (disc + std::pow(s, 24.f) * 0.35f + std::pow(s, 4.f) * 0.08f);
    }
  }
  return c;
}

Picture Dome(const TimeOfDay& t, V3 horizon, V3 sunColor) {
  const int W = 512, H = 256;
  Picture p(W, H);
  for (int j = 0; j < H; ++j)
    for (int i = 0; i < W; ++i) {
      float u = (float(i) + 0.5f) / float(W), v = 1.f - (float(j) + 0.5f) / float(H);
      float phi = kPi * (1.f - v), th = 2 * kPi * u;
      V3 dir{std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th)};
      V3 c = SkyColor(t, horizon, dir, sunColor);
      if (dir.y > 0.02f) {
        // Soft clouds: tiling noise around the dome, thinning out towards the zenith.
        float n = Fbm(u, v * 0.5f, 8, 4, 101);
        float cover = Smooth(0.52f, 0.75f, n) * Smooth(0.02f, 0.12f, dir.y) * (1.f - Smooth(0.45f, 0.8f, dir.y));
        V3 cloud = t.name == "night"    ? V3{0.08f, 0.09f, 0.14f}
                   : t.name == "sunset" ? V3{1.f, 0.7f, 0.6f}
                                        : V3{1.f, 1.f, 1.f};
        c = Mix(c, cloud, cover * (t.name == "night" ? 0.5f : 0.55f));
        if (t.name == "night") {
          float r = Rand(i, j, 7);
          if (r > 0.9965f) c = c + V3{1, 1, 1} * (0.35f + 0.6f * Rand(i, j, 8)) * Smooth(0.05f, 0.3f, dir.y);
        }
      }
      p.Set(i, j, c);
    }
  return p;
}

// ------------------------------------------------------------------------------------ LUTs
struct Grade {
  V3 gain{1, 1, 1};
  V3 lift{0, 0, 0};
  float contrast = 1.f, saturation = 1.f, gamma = 1.f;
};

Picture Lut(const Grade& g) {
  const int n = 16;
  Picture p(n * n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n * n; ++x) {
      int b = x / n, r = x % n, gr = n - 1 - y;  // green up: the top row is the brightest green
      V3 c{float(r) / float(n - 1), float(gr) / float(n - 1), float(b) / float(n - 1)};
      c = c * g.gain;
      c = g.lift + c * V3{1 - g.lift.x, 1 - g.lift.y, 1 - g.lift.z};
      c = {std::pow(Clamp01(c.x), g.gamma), std::pow(Clamp01(c.y), g.gamma), std::pow(Clamp01(c.z), g.gamma)};
      c = {(c.x - 0.5f) * g.contrast + 0.5f, (c.y - 0.5f) * g.contrast + 0.5f, (c.z - 0.5f) * g.contrast + 0.5f};
      float luma = 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z;
      c = Mix(V3{luma, luma, luma}, c, g.saturation);
      p.Set(x, y, c);
    }
  return p;
}

std::map<std::string, Grade> Grades() {
  return {
      {"morning", {{1.03f, 1.0f, 0.97f}, {0.01f, 0.015f, 0.03f}, 1.04f, 1.06f, 1.f}},
      {"noon", {{1.f, 1.f, 1.f}, {0.f, 0.f, 0.01f}, 1.08f, 1.1f, 1.f}},
      {"sunset", {{1.08f, 0.98f, 0.9f}, {0.03f, 0.01f, 0.04f}, 1.06f, 1.08f, 1.f}},
      {"night", {{0.95f, 1.0f, 1.1f}, {0.01f, 0.02f, 0.05f}, 1.08f, 0.9f, 0.95f}},
      {"booster_nitro", {{1.12f, 1.0f, 0.82f}, {0.04f, 0.01f, 0.f}, 1.12f, 1.25f, 1.f}},
      {"booster_bullet_time", {{0.9f, 1.02f, 1.15f}, {0.f, 0.03f, 0.07f}, 1.1f, 0.55f, 1.f}},
      {"booster_ghost", {{1.04f, 0.92f, 1.14f}, {0.04f, 0.f, 0.07f}, 0.95f, 0.6f, 0.95f}},
  };
}

// ------------------------------------------------------------------------------------ main
const std::vector<std::string> kEnvs = {"city", "suburbs", "coast", "desert", "mountain"};

std::vector<std::string> ExpectedOutputs() {
  std::vector<std::string> out = {"bake.json", "textures/asphalt.png", "textures/paving.png", "textures/gravel.png",
                                  "textures/blob_shadow.png"};
  for (auto& env : kEnvs) {
    for (auto& t : Times())
      for (int k = 0; k < 2; ++k) {
        out.push_back("lightmaps/" + env + "/" + t.name + "/lightmap_" + std::to_string(k) + ".png");
        out.push_back("lightmaps/" + env + "/" + t.name + "/shadowmask_" + std::to_string(k) + ".png");
      }
    out.push_back("lightmaps/" + env + "/night/projector.png");
  }
  for (auto& t : Times())
    for (const char* f : {"dome.png", "dome.json", "skybox.json", "cubemap.json"})
      out.push_back("sky/" + t.name + "/" + f);
  for (auto& [name, g] : Grades()) out.push_back("lut/" + name + ".png");
  return out;
}

int Run(const fs::path& contentDir, bool ifMissing) {
  fs::path root = contentDir / "generated";
  if (ifMissing) {
    bool all = true;
    for (auto& rel : ExpectedOutputs()) all = all && fs::exists(root / rel);
    if (all) return 0;
  }
  LightTable lights;
  std::string error;
  if (!ReadConfig(contentDir, lights, error)) {
    std::cerr << "lanesplit_bake: " << error << "\n";
    return 1;
  }
  Writer w{root, {}};
  bool ok = w.Png("textures/asphalt.png", Asphalt()) && w.Png("textures/paving.png", Paving()) &&
            w.Png("textures/gravel.png", Gravel()) && w.Png("textures/blob_shadow.png", BlobShadow());
  Json report;
  report["note"] = "Written by tools/bake; the sun rotation, ambient colour and fog range the bake assumed.";
  const Light fallback;
  for (auto& env : kEnvs) {
    for (auto& t : Times()) {
      auto e = lights.find(env);
      const Light* l = &fallback;
      if (e != lights.end() && e->second.count(t.name))
        l = &e->second.at(t.name);
      else
        std::cerr << "lanesplit_bake: warning: no " << t.name << " settings for " << env << "; using defaults\n";
      ok = ok && BakeLightmaps(w, env, t, *l);
    }
    float strength = 0.55f;
    ok = ok && w.Png("lightmaps/" + env + "/night/projector.png", Projector(strength));
  }
  for (auto& t : Times()) {
    // The sky's horizon is the fog colour, so the far road melts into the sky.
    const Light& l = lights.count("city") && lights["city"].count(t.name) ? lights["city"][t.name] : fallback;
    V3 horizon = l.fog;
    std::string dir = "sky/" + t.name + "/";
    ok = ok && w.Png(dir + "dome.png", Dome(t, horizon, l.color));
    Json dome = {{"type", "Material"},
                 {"fields",
                  {{"shader", "Dome"},
                   {"color", "#FFFFFF"},
                   {"mainTexture", "texture/sky/" + t.name},
                   {"colors", {{"_SkyColor", "#FFFFFF"}, {"_HorizonColor", "#FFFFFF"}, {"_GroundColor", "#FFFFFF"}}}}}};
    Json skybox = {
        {"type", "Material"},
        {"fields",
         {{"shader", "Skybox"},
          {"colors",
           {{"_SkyColor", ToHex(t.sky)}, {"_HorizonColor", ToHex(horizon)}, {"_GroundColor", ToHex(t.ground)}}}}}};
    Json cube = {{"sky", ToHex(t.sky)}, {"horizon", ToHex(horizon)}, {"ground", ToHex(t.ground)}, {"size", 32}};
    ok = ok && w.Text(dir + "dome.json", dome) && w.Text(dir + "skybox.json", skybox) &&
         w.Text(dir + "cubemap.json", cube);
    V3 f = SunForward(t);
    report["times"][t.name] = {{"sunRotation", {t.pitch, t.yaw, 0.f}}, {"sunForward", {f.x, f.y, f.z}},
                               {"ambientColor", ToHex(t.ambient)},     {"skyColor", ToHex(t.sky)},
                               {"horizonColor", ToHex(horizon)},       {"groundColor", ToHex(t.ground)},
                               {"fogStartDistance", t.fogStart},       {"fogEndDistance", t.fogEnd}};
  }
  for (auto& [name, g] : Grades()) ok = ok && w.Png("lut/" + name + ".png", Lut(g));
  ok = ok && w.Text("bake.json", report);
  if (!ok) return 1;
  std::cout << "lanesplit_bake: wrote " << w.written.size() << " files under " << root.string() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: lanesplit_bake <content dir> [--if-missing]\n";
    return 1;
  }
  bool ifMissing = argc > 2 && std::string(argv[2]) == "--if-missing";
  try {
    return Run(argv[1], ifMissing);
  } catch (const std::exception& e) {
    std::cerr << "lanesplit_bake: " << e.what() << "\n";
    return 1;
  }
}

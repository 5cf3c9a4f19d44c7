// lanesplit_icon: draws the game's window icon, content/ui/icon.png, from the game's own models.
//
// The picture is the first bike of the garage, "rookie", with the rider seated on it exactly as the
// race installs them (InstallVehicleModel), seen from its right-front side and a little above,
// over a round dusk-blue badge with a strip of road. Every triangle of every renderer under the
// bike is drawn with its vertex colours and material colour, lit by one sun and a little ambient
// light, with a depth buffer, at four times the icon's size and then averaged down, so the edges
// are smooth. Outside the badge the icon is transparent.
//
// Usage: lanesplit_icon <content dir> [--if-missing]
//   --if-missing: do nothing when the icon already exists (the build runs it this way).
// Exit code 0 on success, 1 with a message on stderr otherwise.
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "engine/app/app.h"
#include "engine/core/content.h"
#include "engine/core/object.h"
#include "engine/platform/image.h"
#include "engine/render/components.h"
#include "engine/render/mesh.h"
#include "game/race/vehicle_references.h"
#include "game/register_types.h"

using namespace game;

namespace {

constexpr int kSize = 128;     // the icon
constexpr int kSuper = 4;      // drawn at kSize * kSuper, then averaged
constexpr const char* kBike = "vehicle/rookie/model";
constexpr const char* kRider = "model/rider";

struct Canvas {
  int n = kSize * kSuper;
  std::vector<glm::vec4> colour = std::vector<glm::vec4>(size_t(n) * size_t(n), glm::vec4(0.f));
  std::vector<float> depth = std::vector<float>(size_t(n) * size_t(n), std::numeric_limits<float>::infinity());
  glm::vec4& At(int x, int y) { return colour[size_t(y) * size_t(n) + size_t(x)]; }
};

glm::vec3 Hex(unsigned rgb) {
  return glm::vec3(float((rgb >> 16) & 255), float((rgb >> 8) & 255), float(rgb & 255)) / 255.f;
}

// The badge: a disc with a dusk sky and a band of road across its lower part.
void DrawBadge(Canvas& c) {
  const float r = float(c.n) * 0.48f, cx = float(c.n) * 0.5f, cy = float(c.n) * 0.5f;
  for (int y = 0; y < c.n; ++y)
    for (int x = 0; x < c.n; ++x) {
      const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
      if (dx * dx + dy * dy > r * r) continue;
      const float t = (float(y) + 0.5f) / float(c.n);  // 0 at the top
      glm::vec3 sky = glm::mix(Hex(0x2E4A7A), Hex(0xF29A5A), std::clamp((t - 0.2f) / 0.5f, 0.f, 1.f));
      glm::vec3 col = t > 0.7f ? (t > 0.78f && t < 0.8f ? Hex(0xE8E8E4) : Hex(0x4A4C52)) : sky;
      c.At(x, y) = glm::vec4(col, 1.f);
    }
}

struct Tri {
  glm::vec3 p[3];
  glm::vec4 c[3];
};

// Every triangle of every enabled renderer under `root`, in world space.
std::vector<Tri> Triangles(engine::GameObject& root) {
  std::vector<Tri> out;
  std::vector<engine::MeshRenderer*> renderers;
  root.GetComponentsInChildren(renderers, false);
  for (auto* r : renderers) {
    engine::Mesh* mesh = r->drawnMesh();
    if (!mesh) continue;
    const glm::mat4 m = r->transform().localToWorldMatrix();
    glm::vec4 tint(1.f);
    if (auto mat = r->sharedMaterial()) tint = glm::vec4(mat->color.r, mat->color.g, mat->color.b, 1.f);
    for (size_t i = 0; i + 2 < mesh->indices.size(); i += 3) {
      Tri t;
      for (int k = 0; k < 3; ++k) {
        uint32_t v = mesh->indices[i + size_t(k)];
        t.p[k] = glm::vec3(m * glm::vec4(mesh->positions[v], 1.f));
        t.c[k] = (v < mesh->colors.size() ? mesh->colors[v] : glm::vec4(1.f)) * tint;
      }
      out.push_back(t);
    }
  }
  return out;
}

void DrawModel(Canvas& c, const std::vector<Tri>& tris) {
  // Seen from the right-front side, a little above; orthographic, fitted to the model.
  const glm::mat4 view = glm::rotate(glm::mat4(1.f), glm::radians(12.f), glm::vec3(1, 0, 0)) *
                         glm::rotate(glm::mat4(1.f), glm::radians(-62.f), glm::vec3(0, 1, 0));
  glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  for (auto& t : tris)
    for (auto& p : t.p) {
      glm::vec3 q = glm::vec3(view * glm::vec4(p, 1.f));
      lo = glm::min(lo, q);
      hi = glm::max(hi, q);
    }
  const float extent = std::max(hi.x - lo.x, hi.y - lo.y);
  const float scale = float(c.n) * 0.74f / extent;
  const glm::vec2 centre((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f);
  const glm::vec3 sun = glm::normalize(glm::vec3(-0.5f, 0.8f, -0.4f));
  auto toScreen = [&](const glm::vec3& p) {
    glm::vec3 q = glm::vec3(view * glm::vec4(p, 1.f));
    // y up in the world is up in the picture; the model's bottom sits on the badge's road.
    return glm::vec3(float(c.n) * 0.5f + (q.x - centre.x) * scale, float(c.n) * 0.53f - (q.y - centre.y) * scale, q.z);
  };
  for (auto& t : tris) {
    const glm::vec3 normal = glm::cross(t.p[1] - t.p[0], t.p[2] - t.p[0]);
    if (glm::length(normal) < 1e-9f) continue;
    const float light = 0.45f + 0.55f * std::max(0.f, glm::dot(glm::normalize(normal), sun));
    glm::vec3 s[3] = {toScreen(t.p[0]), toScreen(t.p[1]), toScreen(t.p[2])};
    const float area = (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[2].x - s[0].x) * (s[1].y - s[0].y);
    if (std::fabs(area) < 1e-6f) continue;
    const int x0 = std::max(0, int(std::floor(std::min({s[0].x, s[1].x, s[2].x}))));
    const int x1 = std::min(c.n - 1, int(std::ceil(std::max({s[0].x, s[1].x, s[2].x}))));
    const int y0 = std::max(0, int(std::floor(std::min({s[0].y, s[1].y, s[2].y}))));
    const int y1 = std::min(c.n - 1, int(std::ceil(std::max({s[0].y, s[1].y, s[2].y}))));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const float px = float(x) + 0.5f, py = float(y) + 0.5f;
        float w[3];
        for (int k = 0; k < 3; ++k) {
          const glm::vec3& a = s[(k + 1) % 3];
          const glm::vec3& b = s[(k + 2) % 3];
          w[k] = ((b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y)) / area;
        }
        if (w[0] < 0.f || w[1] < 0.f || w[2] < 0.f) continue;
        const float z = w[0] * s[0].z + w[1] * s[1].z + w[2] * s[2].z;
        float& d = c.depth[size_t(y) * size_t(c.n) + size_t(x)];
        if (z >= d) continue;
        d = z;
        const glm::vec4 col = w[0] * t.c[0] + w[1] * t.c[1] + w[2] * t.c[2];
        c.At(x, y) = glm::vec4(glm::clamp(glm::vec3(col) * light, 0.f, 1.f), 1.f);
      }
  }
}

engine::Image DownSample(Canvas& c) {
  engine::Image im;
  im.width = im.height = kSize;
  im.channels = 4;
  im.pixels.resize(size_t(kSize) * size_t(kSize) * 4);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      glm::vec4 sum(0.f);
      for (int j = 0; j < kSuper; ++j)
        for (int i = 0; i < kSuper; ++i) {
          glm::vec4 p = c.At(x * kSuper + i, y * kSuper + j);
          sum += glm::vec4(glm::vec3(p) * p.a, p.a);  // premultiplied, so edges do not darken
        }
      sum /= float(kSuper * kSuper);
      const glm::vec3 rgb = sum.a > 0.f ? glm::vec3(sum) / sum.a : glm::vec3(0.f);
      uint8_t* o = &im.pixels[(size_t(y) * size_t(kSize) + size_t(x)) * 4];
      for (int k = 0; k < 3; ++k) o[k] = uint8_t(std::lround(std::clamp(rgb[k], 0.f, 1.f) * 255.f));
      o[3] = uint8_t(std::lround(sum.a * 255.f));
    }
  return im;
}

int Run(const std::string& contentDir, bool ifMissing) {
  const std::filesystem::path out = std::filesystem::path(contentDir) / "ui" / "icon.png";
  if (ifMissing && std::filesystem::exists(out)) return 0;
  engine::AppOptions options;
  options.name = "lanesplit_icon";
  options.headless = true;
  options.contentDir = contentDir;
  options.dataDir = (std::filesystem::temp_directory_path() / "lanesplit_icon").string();
  if (!engine::App::Startup(options, RegisterGameTypes)) {
    std::cerr << "lanesplit_icon: the content at " << contentDir << " did not load\n";
    engine::App::Shutdown();
    return 1;
  }
  int code = 0;
  try {
    engine::GameObject* holder = engine::GameObject::Create("Icon");
    engine::GameObject* bike = engine::Content::InstantiateNow(kBike, &holder->transform());
    if (!InstallVehicleModel(*bike, kRider)) throw std::runtime_error("no rider on the bike");
    Canvas canvas;
    DrawBadge(canvas);
    DrawModel(canvas, Triangles(*holder));
    std::filesystem::create_directories(out.parent_path());
    if (!engine::SavePng(out.string(), DownSample(canvas))) throw std::runtime_error("cannot write " + out.string());
    std::cout << "lanesplit_icon: wrote " << out.string() << "\n";
  } catch (const std::exception& e) {
    std::cerr << "lanesplit_icon: " << e.what() << "\n";
    code = 1;
  }
  engine::App::Shutdown();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: lanesplit_icon <content dir> [--if-missing]\n";
    return 1;
  }
  return Run(argv[1], argc > 2 && std::string(argv[2]) == "--if-missing");
}

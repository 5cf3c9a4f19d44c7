/*
 * Builds the CPU images behind textures and cube maps from plain colours, gradients, PNG pictures
 * or small JSON descriptions. Pictures are converted to four channels on the way in, so later code
 * can assume RGBA. RegisterTextureLoaders hooks two loaders into Content; they go through the same
 * helpers and factories that game code reaches through Texture and Cubemap. The destructors
 * release the GPU copy that goes with an image.
 */
#include "engine/render/texture.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/core/content.h"
#include "engine/core/json_text.h"
#include "engine/core/log.h"

namespace engine {

namespace {
Image SolidImage(const Color& c, int w, int h) {
  Image im;
  im.width = std::max(1, w);
  im.height = std::max(1, h);
  im.channels = 4;
  im.pixels.resize(size_t(im.width) * size_t(im.height) * 4);
  // Adding 0.5 rounds to the nearest step instead of cutting off: 0.5 becomes 128, not 127.
  // Clamping first keeps the conversion to a byte in range.
  uint8_t px[4] = {uint8_t(std::clamp(c.r, 0.f, 1.f) * 255.f + 0.5f), uint8_t(std::clamp(c.g, 0.f, 1.f) * 255.f + 0.5f),
                   uint8_t(std::clamp(c.b, 0.f, 1.f) * 255.f + 0.5f),
                   uint8_t(std::clamp(c.a, 0.f, 1.f) * 255.f + 0.5f)};
  for (size_t i = 0; i < im.pixels.size(); i += 4) std::copy(px, px + 4, &im.pixels[i]);
  return im;
}

// One channel is read as grey and two as grey plus alpha. The default case reads three bytes per
// pixel, so the image must hold at least that many.
Image ToRgba(const Image& in) {
  if (in.channels == 4) return in;
  Image out;
  out.width = in.width;
  out.height = in.height;
  out.channels = 4;
  out.pixels.resize(size_t(in.width) * size_t(in.height) * 4);
  size_t n = size_t(in.width) * size_t(in.height);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* s = &in.pixels[i * size_t(in.channels)];
    uint8_t* d = &out.pixels[i * 4];
    switch (in.channels) {
      case 1:
        d[0] = d[1] = d[2] = s[0];
        d[3] = 255;
        break;
      case 2:
        d[0] = d[1] = d[2] = s[0];
        d[3] = s[1];
        break;
      default:
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 255;
        break;
    }
  }
  return out;
}

Color Lerp(const Color& a, const Color& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

void Put(Image& im, int x, int y, const Color& c) {
  uint8_t* p = &im.pixels[im.Offset(x, y)];
  p[0] = uint8_t(std::clamp(c.r, 0.f, 1.f) * 255.f + 0.5f);
  p[1] = uint8_t(std::clamp(c.g, 0.f, 1.f) * 255.f + 0.5f);
  p[2] = uint8_t(std::clamp(c.b, 0.f, 1.f) * 255.f + 0.5f);
  p[3] = uint8_t(std::clamp(c.a, 0.f, 1.f) * 255.f + 0.5f);
}

bool ReadJson(const std::string& file, Json& doc, std::string& error) {
  std::ifstream in(Content::ResolvePath(file), std::ios::binary);
  if (!in) {
    error = "cannot read '" + file + "'";
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string parseError;
  if (!ParseJson(ss.str(), doc, &parseError)) {
    error = file + ": " + parseError;
    return false;
  }
  return true;
}

// A missing key is not an error: `out` keeps the caller's default. A key that is present but is
// not a valid colour string fails and sets `error`.
bool ColorField(const Json& doc, const char* key, Color& out, const std::string& file, std::string& error) {
  if (!doc.contains(key)) return true;
  auto c = doc[key].is_string() ? Color::FromHex(doc[key].get<std::string>()) : std::nullopt;
  if (!c) {
    error = file + ": '" + key + "' must be a colour \"#RRGGBB\"";
    return false;
  }
  out = *c;
  return true;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  // The size test must come first, since the subtraction would wrap around for a string shorter
  // than the suffix.
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
}  // namespace

Texture::~Texture() { detail::ReleaseTextureGpu(gpu); }
Cubemap::~Cubemap() { detail::ReleaseTextureGpu(gpu); }

std::shared_ptr<Texture> Texture::Solid(const Color& c, int width, int height) {
  auto t = std::make_shared<Texture>();
  t->image = SolidImage(c, width, height);
  return t;
}

std::shared_ptr<Texture> Texture::FromImage(const Image& image) {
  // Checked before ToRgba, which indexes the pixels without any test of its own. Callers must
  // expect null.
  if (!image.IsValid()) {
    Log::Error("[RENDER] Texture from an ill-formed image ({0}x{1}, {2} channels)", image.width, image.height,
               image.channels);
    return nullptr;
  }
  auto t = std::make_shared<Texture>();
  t->image = ToRgba(image);
  return t;
}

const std::shared_ptr<Texture>& Texture::White() {
  // The shared_ptr is deliberately never freed, so the texture's destructor does not run at exit,
  // when the GL context may be gone.
  static auto* t = new std::shared_ptr<Texture>(Solid(Color::White()));
  return *t;
}
const std::shared_ptr<Texture>& Texture::Black() {
  static auto* t = new std::shared_ptr<Texture>(Solid(Color::Black()));
  return *t;
}

glm::vec4 Texture::Sample(float u, float v) const {
  if (!image.IsValid() || image.channels != 4) return glm::vec4(0.f);
  // Takes the nearest texel, without filtering or wrapping. On a width of 4, u = 1 gives 4 and is
  // clamped to 3. v counts upward while rows count downward, so v = 0 reads the bottom row.
  int x = std::clamp(int(u * float(image.width)), 0, image.width - 1);
  int y = std::clamp(int((1.f - v) * float(image.height)), 0, image.height - 1);
  const uint8_t* p = &image.pixels[image.Offset(x, y)];
  return glm::vec4(p[0], p[1], p[2], p[3]) / 255.f;
}

std::shared_ptr<Cubemap> Cubemap::Gradient(const Color& sky, const Color& horizon, const Color& ground, int size) {
  auto cube = std::make_shared<Cubemap>();
  // Two rows are the least that can show both halves of the gradient.
  size = std::max(2, size);
  for (int f = 0; f < 6; ++f) {
    Image& im = cube->faces[size_t(f)];
    im = SolidImage(f == 2 ? sky : f == 3 ? ground : horizon, size, size);
    // Faces 2 and 3 look straight up and down, so they keep a single colour; the side faces get
    // the blend.
    if (f == 2 || f == 3) continue;
    for (int y = 0; y < size; ++y) {
      // Sampled at the row's centre. With size 4 the top row has t = 0.125, a quarter of the way
      // from sky to horizon.
      float t = (float(y) + 0.5f) / float(size);  // 0 at the top row
      Color c = t < 0.5f ? Lerp(sky, horizon, t * 2.f) : Lerp(horizon, ground, (t - 0.5f) * 2.f);
      for (int x = 0; x < size; ++x) Put(im, x, y, c);
    }
  }
  return cube;
}

RenderTexture::RenderTexture(int width, int height, int depthBits, RenderTextureFormat format)
    : depthBits_(depthBits), format_(format) {
  if (width < 1 || height < 1) {
    Log::Error("[RENDER] Render texture of size {0}x{1}; using at least 1x1", width, height);
    width = std::max(1, width);
    height = std::max(1, height);
  }
  // Only the size and format are recorded; this constructor allocates no CPU pixels.
  image.width = width;
  image.height = height;
  image.channels = 4;
  mipmaps = false;
  clamp = true;
}

void RegisterTextureLoaders() {
  Content::RegisterLoader("Texture", [](const ResourceLocation& loc, std::string& error) -> std::shared_ptr<Asset> {
    if (EndsWith(loc.file, ".json")) {
      Json doc;
      if (!ReadJson(loc.file, doc, error)) return nullptr;
      int w = doc.value("width", 4), h = doc.value("height", 4);
      // The upper limit bounds the allocation: 8192x8192 in RGBA is already 256 MiB.
      if (w < 1 || h < 1 || w > 8192 || h > 8192) {
        error = loc.file + ": texture size out of range";
        return nullptr;
      }
      auto tex = std::make_shared<Texture>();
      if (doc.contains("gradient")) {
        const Json& g = doc["gradient"];
        std::optional<Color> a, b;
        if (g.is_array() && g.size() == 2 && g[0].is_string() && g[1].is_string()) {
          a = Color::FromHex(g[0].get<std::string>());
          b = Color::FromHex(g[1].get<std::string>());
        }
        // Both stay empty when the array has the wrong shape, so this one test covers that case
        // and unreadable colours.
        if (!a || !b) {
          error = loc.file + ": 'gradient' must be two colours";
          return nullptr;
        }
        tex->image = SolidImage(*a, w, h);
        // The first row gets exactly a and the last exactly b: with h = 4, t runs 0, 1/3, 2/3, 1.
        // A single row has no span to divide by and takes a.
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) Put(tex->image, x, y, Lerp(*a, *b, h > 1 ? float(y) / float(h - 1) : 0.f));
      } else {
        Color c = Color::White();
        if (!ColorField(doc, "color", c, loc.file, error)) return nullptr;
        tex->image = SolidImage(c, w, h);
      }
      tex->clamp = doc.value("clamp", false);
      tex->mipmaps = doc.value("mipmaps", true);
      return tex;
    }
    Image im;
    if (!LoadPng(Content::ResolvePath(loc.file), im)) {
      error = "cannot read the picture '" + loc.file + "'";
      return nullptr;
    }
    return Texture::FromImage(im);
  });
  Content::RegisterLoader("Cubemap", [](const ResourceLocation& loc, std::string& error) -> std::shared_ptr<Asset> {
    Json doc;
    if (!ReadJson(loc.file, doc, error)) return nullptr;
    if (doc.contains("faces")) {
      const Json& f = doc["faces"];
      if (!f.is_array() || f.size() != 6) {
        error = loc.file + ": 'faces' must list six pictures";
        return nullptr;
      }
      auto cube = std::make_shared<Cubemap>();
      // The pictures must follow the face order that Gradient uses, with up at index 2 and down at
      // 3. One unreadable face fails the whole cube map.
      for (size_t i = 0; i < 6; ++i) {
        Image im;
        if (!f[i].is_string() || !LoadPng(Content::ResolvePath(f[i].get<std::string>()), im)) {
          error = loc.file + ": cannot read face " + std::to_string(i);
          return nullptr;
        }
        cube->faces[i] = ToRgba(im);
      }
      return cube;
    }
    // These stand for whichever colours the JSON leaves out.
    Color sky(0.35f, 0.55f, 0.85f), horizon(0.8f, 0.85f, 0.9f), ground(0.3f, 0.3f, 0.3f);
    if (!ColorField(doc, "sky", sky, loc.file, error) || !ColorField(doc, "horizon", horizon, loc.file, error) ||
        !ColorField(doc, "ground", ground, loc.file, error))
      return nullptr;
    return Cubemap::Gradient(sky, horizon, ground, doc.value("size", 16));
  });
}

}  // namespace engine

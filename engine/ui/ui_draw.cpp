/*
 * Walks the collected UI elements and paints each through a painter that appends triangles, text
 * and clip rectangles to an ImGui draw list. Painting draws on two stores kept in file-level
 * globals: fonts baked into ImGui's atlas, and GL textures cached by address. Text asks for a font
 * on each call, and sprites are resolved to a texture plus UV rectangle on demand, so a texture is
 * loaded the first time it is needed. Fonts must be added before a frame begins, while textures
 * need a current GL context unless they were registered by code.
 */
#include "engine/ui/ui_draw.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/content.h"
#include "engine/core/json_text.h"
#include "engine/core/log.h"
#include "engine/platform/image.h"
#include "engine/ui/event_system.h"

namespace engine {

// ------------------------------------------------------------------ renderer

void UiRenderer::Draw(UiPainter& painter) {
  // Kept from frame to frame, so a steady frame walks the trees without allocating.
  static std::vector<UiElement> elements;
  UiTree::Collect(elements);
  for (const UiElement& e : elements) {
    if (!e.graphic || e.group.alpha <= 0.f) continue;
    if (e.clipped) {
      // An empty clip hides the element entirely; leaving before PushClip keeps pushes and pops
      // paired.
      if (e.clip.width() <= 0.f || e.clip.height() <= 0.f) continue;
      painter.PushClip(e.clip);
    }
    e.graphic->Draw(painter, e);
    if (e.clipped) painter.PopClip();
  }
}

void UiRenderer::DrawWithImGui() {
  if (!ImGui::GetCurrentContext()) return;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // A display smaller than one pixel, as with a minimised window, leaves the canvases at their
  // last size.
  if (display.x >= 1.f && display.y >= 1.f) Canvas::SetScreenSize(int(display.x), int(display.y));
  ImGuiUiPainter painter(ImGui::GetBackgroundDrawList());
  Draw(painter);
}

// ------------------------------------------------------------------ fonts

namespace {

// Must stay in ascending order, because Pick returns the first size that is large enough: 30 px
// uses 36, 40 px uses 72, and 100 px stretches 72.
constexpr float kBakedSizes[] = {36.f, 72.f};
constexpr const char* kRegularPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Latin, Latin-1, general punctuation, the euro sign: what the game's texts use.
const ImWchar kRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0x20AC, 0x20AC, 0};

// The font pointers belong to the ImGui atlas, so resetting this struct frees nothing.
struct FontSet {
  ImFontAtlas* atlas = nullptr;
  std::vector<std::pair<float, ImFont*>> regular, bold;
};
FontSet g_fonts;

// Looks the pointer up in the live atlas without dereferencing it, since a cleared atlas or a new
// ImGui context leaves the stored pointers dangling.
bool FontStillThere(ImFont* f) {
  if (!ImGui::GetCurrentContext()) return false;
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  return atlas == g_fonts.atlas && std::find(atlas->Fonts.begin(), atlas->Fonts.end(), f) != atlas->Fonts.end();
}

bool FileExists(const char* p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

bool UiFonts::LoadIntoImGui() {
  if (!ImGui::GetCurrentContext()) return false;
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  if (atlas->Locked) {
    Log::Error("[UI] fonts can only be added outside an ImGui frame");
    return false;
  }
  // A repeated call on the same atlas succeeds here instead of adding every font a second time.
  if (g_fonts.atlas == atlas && !g_fonts.regular.empty() && FontStillThere(g_fonts.regular.front().second)) return true;
  g_fonts = FontSet{};
  if (!FileExists(kRegularPath)) {
    Log::Warning("[UI] font {0} is missing; UI text uses the window's font", kRegularPath);
    return false;
  }
  const bool haveBold = FileExists(kBoldPath);
  for (float size : kBakedSizes) {
    ImFontConfig cfg;
    cfg.OversampleH = 2;
    cfg.OversampleV = 1;
    // ImGui keeps only the pointer to the glyph ranges until the atlas is built, so kRanges must
    // have static storage.
    if (ImFont* f = atlas->AddFontFromFileTTF(kRegularPath, size, &cfg, kRanges)) g_fonts.regular.push_back({size, f});
    if (haveBold)
      if (ImFont* f = atlas->AddFontFromFileTTF(kBoldPath, size, &cfg, kRanges)) g_fonts.bold.push_back({size, f});
  }
  if (!atlas->Build()) {
    Log::Error("[UI] could not build the UI fonts");
    g_fonts = FontSet{};
    return false;
  }
  // Set only after a successful build; until then FontStillThere fails and Pick falls back to
  // ImGui's font.
  g_fonts.atlas = atlas;
  // The GL backend uploads the atlas when it first creates its device objects, at the next frame.
  return true;
}

ImFont* UiFonts::Pick(float pixelSize, bool bold) {
  if (!ImGui::GetCurrentContext()) return nullptr;
  // Bold text falls back to the regular face when no bold font was loaded. Checking the first font
  // is enough, as the whole list was added to one atlas together.
  const auto& list = bold && !g_fonts.bold.empty() ? g_fonts.bold : g_fonts.regular;
  if (list.empty() || !FontStillThere(list.front().second)) return ImGui::GetFont();
  for (const auto& [size, font] : list)
    if (size >= pixelSize) return font;
  return list.back().second;
}

// ------------------------------------------------------------------ painter

namespace {
// Clamps before scaling, so a channel of 1.5 becomes 255 rather than wrapping; 0.5 gives 127.5,
// which rounds to 128.
ImU32 ToImColor(const Color& c) {
  auto ch = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
  return IM_COL32(ch(c.r), ch(c.g), ch(c.b), ch(c.a));
}
}  // namespace

// Fills the outline as a triangle fan around the first point, so the shape must be convex. Four
// points give the triangles 0-1-2 and 0-2-3: six indices, four vertices. Fewer than three points,
// or a UV count that differs, draws nothing.
void ImGuiUiPainter::Polygon(std::span<const glm::vec2> pts, std::span<const glm::vec2> uvs, const Color& color,
                             const UiTexture* texture) {
  if (pts.size() < 3 || uvs.size() != pts.size()) return;
  const ImU32 col = ToImColor(color);
  const bool textured = texture && texture->valid();
  // Plain shapes sample the white texel of the font atlas, which leaves their colour unchanged and
  // lets them share a draw call with text.
  const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
  // The texture has to change before PrimReserve, which counts the new indices into the current
  // draw command.
  if (textured) list_->PushTextureID(reinterpret_cast<ImTextureID>(texture->id));
  const int n = int(pts.size());
  list_->PrimReserve((n - 2) * 3, n);
  // Read after PrimReserve, which may restart vertex numbering when 16-bit indices would run out.
  const ImDrawIdx base = ImDrawIdx(list_->_VtxCurrentIdx);
  for (int i = 1; i + 1 < n; ++i) {
    list_->PrimWriteIdx(base);
    list_->PrimWriteIdx(ImDrawIdx(base + i));
    list_->PrimWriteIdx(ImDrawIdx(base + i + 1));
  }
  for (int i = 0; i < n; ++i)
    list_->PrimWriteVtx(ImVec2(pts[size_t(i)].x, pts[size_t(i)].y),
                        textured ? ImVec2(uvs[size_t(i)].x, uvs[size_t(i)].y) : white, col);
  if (textured) list_->PopTextureID();
}

void ImGuiUiPainter::Text(const std::string& utf8, glm::vec2 topLeft, float pixelSize, bool bold, const Color& color) {
  if (utf8.empty() || pixelSize <= 0.f) return;
  ImFont* font = UiFonts::Pick(pixelSize, bold);
  if (!font) return;
  list_->AddText(font, pixelSize, ImVec2(topLeft.x, topLeft.y), ToImColor(color), utf8.data(),
                 utf8.data() + utf8.size());
}

void ImGuiUiPainter::PushClip(const UiRect& r) {
  // The final true intersects the rectangle with the one already on the stack, so a nested clip
  // can't reach outside its parent.
  list_->PushClipRect(ImVec2(r.xMin, r.yMin), ImVec2(r.xMax, r.yMax), true);
}
void ImGuiUiPainter::PopClip() { list_->PopClipRect(); }

// ------------------------------------------------------------------ textures

namespace {

// One cached file. A failed entry stays in the cache so the load is not tried again, and sprites
// maps names to x, y, width and height in pixels, where zero size marks a name already reported as
// absent.
struct TextureEntry {
  UiTexture texture;
  bool owned = false;  // loaded here (deleted with the cache)
  bool failed = false;
  std::map<std::string, glm::vec4> sprites;
};

// Loaded textures live and die with one GL context; registered ones survive a context change here
// and are never deleted by this cache, as their ids belong to whoever registered them.
struct TextureCache {
  void* context = nullptr;  // the GL context the owned textures belong to
  std::map<std::string, TextureEntry> loaded;
  std::map<std::string, UiTexture> registered;
};
TextureCache g_textures;

// Tries the catalog entry, then the content folder, then the address as a plain path, each as
// written and then with ".png" added. Returns an empty string when nothing matches.
std::string FindTextureFile(const std::string& address) {
  std::error_code ec;
  std::vector<std::string> candidates;
  if (const ResourceLocation* loc = Content::Find(address)) candidates.push_back(Content::ResolvePath(loc->file));
  candidates.push_back(Content::ResolvePath(address));
  candidates.push_back(address);
  for (std::string c : candidates) {
    if (std::filesystem::is_regular_file(c, ec)) return c;
    if (std::filesystem::is_regular_file(c + ".png", ec)) return c + ".png";
  }
  return {};
}

// Reads the sprite list beside the image: "ui/icons.png" leads to "ui/icons.atlas.json". Having no
// such file is normal and silent. A malformed one is logged, but sprites read before the bad entry
// remain and the texture stays usable.
void LoadAtlas(const std::string& png, TextureEntry& entry) {
  std::string base = png;
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0) base.resize(base.size() - 4);
  const std::string path = base + ".atlas.json";
  std::ifstream f(path);
  if (!f) return;
  try {
    std::stringstream text;
    text << f.rdbuf();
    nlohmann::json j;
    std::string parseError;
    if (!ParseJson(text.str(), j, &parseError)) throw std::runtime_error(parseError);
    for (auto it = j.at("sprites").begin(); it != j.at("sprites").end(); ++it) {
      const auto& r = it.value();
      if (!r.is_array() || r.size() != 4) throw std::runtime_error("sprite '" + it.key() + "' is not [x, y, w, h]");
      auto x = JsonFloat(r[0]), y = JsonFloat(r[1]), w = JsonFloat(r[2]), h = JsonFloat(r[3]);
      if (!x || !y || !w || !h)
        throw std::runtime_error("sprite '" + it.key() + "' holds something that is not a number");
      entry.sprites[it.key()] = {*x, *y, *w, *h};
    }
  } catch (const std::exception& e) {
    Log::Error("[UI] atlas {0} is broken: {1}", path, e.what());
  }
}

// Expands any channel count to RGBA so a single GL format serves: grey is copied to all three
// colours, and alpha becomes 255 where the image has none.
bool Upload(const Image& image, UiTexture& out) {
  std::vector<uint8_t> rgba(size_t(image.width) * size_t(image.height) * 4);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = &image.pixels[image.Offset(x, y)];
      uint8_t* q = &rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
      switch (image.channels) {
        case 1:
          q[0] = q[1] = q[2] = p[0];
          q[3] = 255;
          break;
        case 2:
          q[0] = q[1] = q[2] = p[0];
          q[3] = p[1];
          break;
        case 3:
          q[0] = p[0];
          q[1] = p[1];
          q[2] = p[2];
          q[3] = 255;
          break;
        default:
          q[0] = p[0];
          q[1] = p[1];
          q[2] = p[2];
          q[3] = p[3];
          break;
      }
    }
  GLuint tex = 0;
  glGenTextures(1, &tex);
  if (!tex) return false;
  glBindTexture(GL_TEXTURE_2D, tex);
  // GL's default minifying filter expects mipmaps; none are uploaded, so without this the texture
  // would be incomplete and not sample properly.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  out = {uintptr_t(tex), image.width, image.height};
  return true;
}

}  // namespace

// Registered textures are looked up first and need no GL context; otherwise the file is loaded or
// found in the cache. The result is a UV rectangle of left, top, right, bottom: pixels 64, 32, 64,
// 64 in a 256x128 texture give 0.25, 0.25, 0.5, 0.75.
bool UiTextures::Resolve(const SpriteRef& sprite, UiTexture& texture, glm::vec4& uv) {
  if (!sprite.RuntimeKeyIsValid()) return false;
  auto reg = g_textures.registered.find(sprite.texture);
  TextureEntry* entry = nullptr;
  TextureEntry registeredEntry;
  if (reg != g_textures.registered.end()) {
    registeredEntry.texture = reg->second;
    entry = &registeredEntry;
  } else {
    void* ctx = SDL_GL_GetCurrentContext();
    if (!ctx) return false;  // headless: nothing to draw with
    if (ctx != g_textures.context) {
      // A new GL context: the old one took its textures with it.
      g_textures.loaded.clear();
      g_textures.context = ctx;
    }
    // Only the first request for an address inserts an entry, so the disk search and its error
    // happen once per context.
    auto [it, inserted] = g_textures.loaded.try_emplace(sprite.texture);
    entry = &it->second;
    if (inserted) {
      const std::string file = FindTextureFile(sprite.texture);
      Image image;
      if (file.empty()) {
        Log::Error("[UI] texture '{0}' is not in the catalog or the content folder", sprite.texture);
        entry->failed = true;
      } else if (!LoadPng(file, image) || !Upload(image, entry->texture)) {
        Log::Error("[UI] texture '{0}' could not be loaded from {1}", sprite.texture, file);
        entry->failed = true;
      } else {
        entry->owned = true;
        LoadAtlas(file, *entry);
      }
    }
    if (entry->failed) return false;
  }
  texture = entry->texture;
  // Without a known size pixels can't be converted, so the whole texture is used and any sprite
  // name or rectangle is ignored.
  if (texture.width <= 0 || texture.height <= 0) {
    uv = {0.f, 0.f, 1.f, 1.f};
    return texture.valid();
  }
  glm::vec4 px{0.f, 0.f, float(texture.width), float(texture.height)};
  // A sprite name takes precedence over an explicit rectangle; with neither, the full image is
  // used.
  if (!sprite.sprite.empty()) {
    auto s = entry->sprites.find(sprite.sprite);
    if (s == entry->sprites.end()) {
      // Once per sprite: remember the miss.
      entry->sprites[sprite.sprite] = {0.f, 0.f, 0.f, 0.f};
      Log::Error("[UI] atlas '{0}' has no sprite '{1}'", sprite.texture, sprite.sprite);
      return false;
    }
    if (s->second.z <= 0.f || s->second.w <= 0.f) return false;
    px = s->second;
  } else if (sprite.HasRect()) {
    px = sprite.rect;
  }
  uv = {px.x / float(texture.width), px.y / float(texture.height), (px.x + px.z) / float(texture.width),
        (px.y + px.w) / float(texture.height)};
  return texture.valid();
}

// Hides a loaded file of the same address without dropping it from the cache.
void UiTextures::Register(const std::string& address, const UiTexture& texture) {
  g_textures.registered[address] = texture;
}
void UiTextures::Unregister(const std::string& address) { g_textures.registered.erase(address); }

void UiTextures::Clear() {
  // Texture ids mean something only in their own context; in another one, deleting them could
  // destroy unrelated textures.
  if (g_textures.context && SDL_GL_GetCurrentContext() == g_textures.context) {
    for (auto& [address, e] : g_textures.loaded)
      if (e.owned && e.texture.valid()) {
        GLuint t = GLuint(e.texture.id);
        glDeleteTextures(1, &t);
      }
  }
  g_textures.loaded.clear();
  g_textures.registered.clear();
  g_textures.context = nullptr;
}

}  // namespace engine

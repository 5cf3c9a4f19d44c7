#pragma once
// Sprite references: which picture to draw, as data (nothing is loaded here).
//
// A SpriteRef names a texture by content address and, optionally, the part of it to draw: a
// sprite name inside an atlas texture, or a pixel rectangle (x, y, width, height from the top
// left). With neither, the whole texture is the sprite. The renderer resolves it later; an empty
// texture address means "no picture".
//
// JSON form (field loading): null (no picture); "address" (a whole texture); "address#name"
// (a named sprite of an atlas); or {"texture": "address", "sprite": "name", "rect": [x, y, w, h]}
// where "sprite" and "rect" are optional.
#include <glm/glm.hpp>

#include <string>

#include "engine/core/reflect.h"

namespace engine {

struct SpriteRef {
  std::string texture;  // content address of the texture or atlas
  std::string sprite;   // sprite name inside the atlas; empty: no named sprite
  glm::vec4 rect{0.f};  // pixel rectangle x, y, w, h; zero size: none

  bool RuntimeKeyIsValid() const { return !texture.empty(); }
  const std::string& Key() const { return texture; }
  bool HasRect() const { return rect.z > 0.f && rect.w > 0.f; }
  bool operator==(const SpriteRef& o) const { return texture == o.texture && sprite == o.sprite && rect == o.rect; }
};

template <>
struct FieldIO<SpriteRef, void> {
  static void Read(const Json& j, SpriteRef& out, LoadContext& ctx) {
    out = SpriteRef{};
    if (j.is_null()) return;
    if (j.is_string()) {
      std::string s = j.get<std::string>();
      size_t hash = s.find('#');
      out.texture = s.substr(0, hash);
      if (hash != std::string::npos) out.sprite = s.substr(hash + 1);
      if (out.texture.empty() && !s.empty()) ctx.Fail("sprite reference \"" + s + "\" has no texture address");
      return;
    }
    if (!j.is_object()) ctx.Fail("expected a sprite reference: null, \"address\", \"address#sprite\" or an object");
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& k = it.key();
      if (k == "texture" || k == "sprite") {
        if (!it.value().is_string()) ctx.Fail("sprite reference: \"" + k + "\" must be a string");
        (k == "texture" ? out.texture : out.sprite) = it.value().get<std::string>();
      } else if (k == "rect") {
        ReadFloats<glm::vec4, 4>(it.value(), out.rect, ctx);
      } else {
        ctx.Fail("sprite reference: unknown member '" + k + "'");
      }
    }
    if (out.texture.empty() && (!out.sprite.empty() || out.HasRect()))
      ctx.Fail("sprite reference has no texture address");
  }
};

}  // namespace engine

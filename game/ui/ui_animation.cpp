/*
 * Plays animation clips on a UI object by turning curve paths into property writes. Clips come in
 * through ReadClips or AddClip, OnEnable may start the default one, and Update advances the
 * player. The player hands each curve value to Write, which resolves a path once through Resolve
 * and keeps the resulting setter for later frames.
 */
#include "game/ui/ui_animation.h"

#include "engine/core/asset.h"
#include "engine/core/content.h"
#include "engine/core/json_text.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/ui/graphic.h"
#include "engine/ui/handlers.h"
#include "engine/ui/rect_transform.h"

namespace game::UI {

// Both handlers capture `this`, which relies on the player being a member of this component. Clip
// events go to this object, even when the clip's curves move its children.
UIAnimation::UIAnimation() {
  player_.SetPropertyBinder([this](const std::string& path, float value) { Write(path, value); });
  player_.SetEventHandler([this](const std::string& name) {
    if (gameObject()) engine::UiHandlers::SendMessage(gameObject(), name);
  });
}

void UIAnimation::AddClip(engine::AnimationClip clip) { player_.AddClip(std::move(clip)); }

// The name is recorded only when the player accepts it, so a failed call leaves LastPlayed as it
// was.
bool UIAnimation::Play(const std::string& name) {
  if (!player_.Play(name)) return false;
  lastPlayed_ = name;
  return true;
}

// Runs at each enable, not just the first. An empty default name, or one with no clip, is passed
// over quietly.
void UIAnimation::OnEnable() {
  if (playAutomatically && !defaultClip.empty() && player_.HasClip(defaultClip)) Play(defaultClip);
}

void UIAnimation::Update() {
  if (player_.IsPlaying())
    player_.Update(useUnscaledTime ? engine::Time::unscaledDeltaTime() : engine::Time::deltaTime());
}

// Turns each entry into clip JSON, loading and parsing the text asset if the entry is an address,
// then builds the clip and adds it. The code after each Fail dereferences what was just checked,
// so it relies on Fail not returning.
void UIAnimation::ReadClips(UIAnimation& self, const engine::Json& value, engine::LoadContext& ctx) {
  if (!value.is_array()) ctx.Fail("expected an array of clips or clip addresses");
  for (size_t i = 0; i < value.size(); ++i) {
    ctx.PushIndex(i);
    engine::Json clipJson;
    if (value[i].is_string()) {
      std::string error;
      auto asset = engine::Content::LoadNow(value[i].get<std::string>(), typeid(engine::TextAsset), error);
      auto text = std::dynamic_pointer_cast<engine::TextAsset>(asset);
      // The cast gives null both for a failed load and for an asset of another type; an empty
      // error text points to the second.
      if (!text) ctx.Fail(error.empty() ? "not a text asset" : error);
      std::string parseError;
      if (!engine::ParseJson(text->text, clipJson, &parseError)) ctx.Fail("clip is " + parseError);
    } else {
      clipJson = value[i];
    }
    std::string error;
    auto clip = engine::AnimationClip::FromJson(clipJson, error);
    if (!clip) ctx.Fail(error);
    self.AddClip(std::move(*clip));
    ctx.PopField();
  }
}

// An empty setter is stored too, which is why a path that resolves to nothing is looked up and
// reported just once. It stays ignored even if a matching child is added later.
void UIAnimation::Write(const std::string& path, float value) {
  auto it = setters_.find(path);
  if (it == setters_.end()) {
    auto setter = Resolve(path);
    if (!setter)
      engine::Log::Warning("[UI] '{0}': animation path '{1}' names nothing; ignored",
                           gameObject() ? gameObject()->name : std::string("?"), path);
    it = setters_.emplace(path, std::move(setter)).first;
  }
  if (it->second) it->second(value);
}

namespace {

// Index of a component letter (x y z, or r g b a); -1 when it is none of them.
int Axis(const std::string& s, const char* letters) {
  // Exactly one letter is accepted: "y" in "xyz" gives 1, while "xy" or an empty text gives -1.
  if (s.size() != 1) return -1;
  for (int i = 0; letters[i]; ++i)
    if (s[0] == letters[i]) return i;
  return -1;
}

// `v` points into the component that `owner` refers to, so the owner must be tested before each
// write; once the component is gone the pointer is no longer valid.
template <class V>
std::function<void(float)> VecSetter(engine::Ref<engine::Component> owner, V* v, int axis, int size) {
  if (axis < 0 || axis >= size) return nullptr;
  return [owner, v, axis](float x) {
    if (owner) (*v)[axis] = x;
  };
}

}  // namespace

// Splits a path into target, component, property and axis, and returns a setter bound to them, or
// null if a part does not fit. "Panel/Title:Graphic.color.a" finds the child Panel/Title, splits
// the rest into Graphic, color and a, and yields a setter for colour index 3.
std::function<void(float)> UIAnimation::Resolve(const std::string& fullPath) {
  if (!gameObject()) return nullptr;
  engine::GameObject* target = gameObject();
  std::string path = fullPath;
  if (auto colon = path.find(':'); colon != std::string::npos) {
    engine::Transform* t = target->transform().Find(path.substr(0, colon));
    if (!t) return nullptr;
    target = t->gameObject();
    path = path.substr(colon + 1);
  }
  // Component.property[.axis]
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    size_t dot = path.find('.', start);
    parts.push_back(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // A path without a dot gives a single part and is refused. The branches below also check the
  // exact count, so "CanvasGroup.alpha.x" matches nothing.
  if (parts.size() < 2) return nullptr;
  const std::string& type = parts[0];
  const std::string& prop = parts[1];
  const std::string axisName = parts.size() > 2 ? parts[2] : std::string();
  engine::Ref<engine::GameObject> goRef(target);

  if (type == "GameObject" && prop == "active" && parts.size() == 2)
    return [goRef](float x) {
      if (goRef) goRef->SetActive(x > 0.5f);
    };
  if (type == "CanvasGroup" && prop == "alpha" && parts.size() == 2) {
    auto* g = target->GetComponent<engine::CanvasGroup>();
    if (!g) return nullptr;
    engine::Ref<engine::CanvasGroup> ref(g);
    return [ref](float x) {
      if (ref) ref->alpha = x;
    };
  }
  if (type == "RectTransform" && parts.size() == 3) {
    auto* rt = target->GetComponent<engine::RectTransform>();
    if (!rt) return nullptr;
    int axis = Axis(axisName, "xy");
    // The member is chosen once here, so the setter compares no names when it runs each frame.
    glm::vec2* v = prop == "anchoredPosition" ? &rt->anchoredPosition
                   : prop == "sizeDelta"      ? &rt->sizeDelta
                   : prop == "pivot"          ? &rt->pivot
                   : prop == "anchorMin"      ? &rt->anchorMin
                   : prop == "anchorMax"      ? &rt->anchorMax
                                              : nullptr;
    if (!v) return nullptr;
    return VecSetter(engine::Ref<engine::Component>(rt), v, axis, 2);
  }
  if (type == "Graphic" && prop == "color" && parts.size() == 3) {
    auto* g = target->GetComponent<engine::Graphic>();
    int axis = Axis(axisName, "rgba");
    if (!g || axis < 0) return nullptr;
    engine::Ref<engine::Graphic> ref(g);
    return [ref, axis](float x) {
      if (!ref) return;
      float* c[] = {&ref->color.r, &ref->color.g, &ref->color.b, &ref->color.a};
      *c[axis] = x;
    };
  }
  if (type == "Transform" && parts.size() == 3) {
    int axis = Axis(axisName, "xyz");
    if (axis < 0) return nullptr;
    if (prop == "localPosition" || prop == "localScale") {
      bool pos = prop == "localPosition";
      return [goRef, pos, axis](float x) {
        if (goRef) (pos ? goRef->transform().localPosition : goRef->transform().localScale)[axis] = x;
      };
    }
    if (prop == "localEulerAngles")
      return [goRef, axis](float x) {
        if (!goRef) return;
        // Angles are read and set as a whole, so the current three are fetched and one replaced,
        // leaving the other two as they were read.
        glm::vec3 e = goRef->transform().localEulerAngles();
        e[axis] = x;
        goRef->transform().SetLocalEulerAngles(e);
      };
  }
  return nullptr;
}

}  // namespace game::UI

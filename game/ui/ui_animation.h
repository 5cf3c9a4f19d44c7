#pragma once
// UIAnimation: the clip player of a UI object (a screen, a widget).
//
// It owns an engine::AnimationPlayer and the clips authored for the object, advances the player
// once per frame while the object is active, writes the curves into the object's UI properties
// and sends clip events (AnimationEvent_<Name>) to the object's components by name.
//
// Curve paths name a property of a component on this object, or of an object below it with a
// "Child/Path:" prefix:
//   CanvasGroup.alpha
//   RectTransform.anchoredPosition.x|y, RectTransform.sizeDelta.x|y, RectTransform.pivot.x|y,
//   RectTransform.anchorMin.x|y, RectTransform.anchorMax.x|y
//   Transform.localPosition.x|y|z, Transform.localScale.x|y|z, Transform.localEulerAngles.x|y|z
//   Graphic.color.r|g|b|a (any image or text)
//   GameObject.active (on above 0.5)
// A path that names nothing is reported once and then ignored.
//
// Template fields: "clips" (an array; each entry is a clip object in the AnimationClip JSON form,
// or the address of a text asset holding one), "defaultClip" (the clip played automatically when
// the object is enabled, if "playAutomatically"), "useUnscaledTime" (advance on the unscaled
// frame time). The player animates whether or not the object is on screen: nothing is culled.
//
// Main thread only.
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"

namespace game::UI {

class UIAnimation : public engine::Component {
 public:
  UIAnimation();

  std::string defaultClip;
  bool playAutomatically = true;
  bool useUnscaledTime = false;

  // Adds (or replaces) a clip under its own name.
  void AddClip(engine::AnimationClip clip);
  bool HasClip(const std::string& name) const { return player_.HasClip(name); }

  // The player's operations, by clip name (see engine/anim/animation.h).
  bool Play(const std::string& name);
  void Stop() { player_.Stop(); }
  bool IsPlaying() const { return player_.IsPlaying(); }
  bool IsPlaying(const std::string& name) const { return player_.IsPlaying(name); }
  float NormalizedTime(const std::string& name) const { return player_.NormalizedTime(name); }
  void SetNormalizedTime(const std::string& name, float t) { player_.SetNormalizedTime(name, t); }
  void Sample() { player_.Sample(); }
  // The clip started last by Play (it may have ended since); empty before the first play.
  const std::string& LastPlayed() const { return lastPlayed_; }
  // The default clip, or null.
  const engine::AnimationClip* DefaultClip() const { return player_.GetClip(defaultClip); }

  engine::AnimationPlayer& player() { return player_; }

  // Reads the "clips" field of a template.
  static void ReadClips(UIAnimation& self, const engine::Json& value, engine::LoadContext& ctx);

 protected:
  void OnEnable() override;
  void Update() override;

 private:
  void Write(const std::string& path, float value);
  std::function<void(float)> Resolve(const std::string& path);

  engine::AnimationPlayer player_;
  std::string lastPlayed_;
  std::unordered_map<std::string, std::function<void(float)>> setters_;
};

}  // namespace game::UI

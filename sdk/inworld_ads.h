#pragma once
// The in-world advertising service: ads drawn on objects of the 3D scene.
//
// This desktop stand-in reaches no network. `InworldAds::Init` starts it; it is ready at the
// next frame (`IsInitialized`, the `Ready` event). A placement (`InworldAdPlacement`, a
// component on a textured quad) asks for an ad each time it is shown (its object becomes active
// and the service is up) and gets one answer after "inworldAds.loadDelay" seconds of real time
// (default 1.5): loaded (the format's picture is put on its renderer, `PlacementLoaded`),
// failed (`PlacementFailed`) or no ad (`PlacementNoAd`); a hidden placement's pending request is
// dropped. What the answer is comes from the settings, for tests: "inworldAds.answer.<format>"
// for one format, else "inworldAds.answer" ("loaded", the default; "failed", "noad", or "none",
// which never answers). A format without a picture ("ui/art/ad_<format in lower case>") answers
// no ad.
//
// A loaded ad that stays shown for kImpressionSeconds of real time counts one impression per
// load, reported through `Impression` with its revenue ("inworldAds.revenue", default 0.0025),
// currency ("USD"), format, placement id and line item type ("inworldAds.lineItemType", default
// "direct"). `InworldAdPlacement::Interact` (a tap on the ad) is recorded and logged with the
// address the ad would open; nothing is opened.
//
// Main thread only. The service lives for the process; Reset (tests) forgets whether it started,
// the camera, the interactions and the shown placements, and drops a start still on its way.
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/object.h"

namespace engine {
class Camera;
class Renderer;
}  // namespace engine

namespace sdk {

class InworldAdPlacement;

struct InworldImpression {
  double revenue = 0.0;
  std::string currency;
  std::string adFormat;
  std::string placementId;
  std::string lineItemType;
};

struct InworldInteraction {
  std::string placementId;
  std::string adFormat;
  std::string url;
};

class InworldAds {
 public:
  static constexpr float kImpressionSeconds = 1.f;

  // Starts the service (once; a second call does nothing). Ready comes at the next frame.
  static void Init();
  static bool IsInitialized();
  static bool IsStarted();
  // Raised once when the service is up; the argument is always true.
  static engine::Event<bool>& Ready();
  static engine::Event<InworldAdPlacement*>& PlacementLoaded();
  static engine::Event<InworldAdPlacement*>& PlacementFailed();
  static engine::Event<InworldAdPlacement*>& PlacementNoAd();
  static engine::Event<const InworldImpression&>& Impression();
  // The camera the service measures visibility with (may be null).
  static void SetCamera(engine::Camera* camera);
  static engine::Camera* GetCamera();
  // Every interaction so far, oldest first.
  static const std::vector<InworldInteraction>& Interactions();
  // Forgets everything (shutdown and tests).
  static void Reset();
};

// One ad slot: a quad whose renderer (on this object or a child) shows the ad's picture.
class InworldAdPlacement : public engine::Component {
 public:
  enum class State { Idle, Loading, Loaded, Failed, NoAd };

  std::string adFormat;     // the format's name ("display_16x9")
  std::string placementId;  // the slot's id ("lanesplit_phone_16x9")

  const std::string& FormatName() const { return adFormat; }
  State state() const { return state_; }
  bool IsLoaded() const { return state_ == State::Loaded; }
  int Impressions() const { return impressions_; }
  // The player tapped the ad: recorded and logged (only a loaded ad has somewhere to go).
  void Interact();

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  friend class InworldAds;
  void Request();
  void Answer();
  engine::Renderer* FindRenderer() const;

  State state_ = State::Idle;
  float waited_ = 0.f;
  float shownFor_ = 0.f;
  bool impressionSent_ = false;
  int impressions_ = 0;
  std::string pictureAddress_;
};

// Registers InworldAdPlacement ("InworldAdPlacement": adFormat, placementId).
void RegisterInworldAdsTypes();

}  // namespace sdk

#pragma once
// The garage (UIGarage): the player browses the vehicle catalogue, buys a vehicle with coins,
// unlocks one by a rewarded video, upgrades an owned one, and leaves to a race (drive) or back to
// the main menu, with the browsed vehicle selected when it is owned. The middle of the screen
// shows the browsed vehicle with its rider, drawn by the preview (GarageScenario) into a render
// texture; the player turns it by dragging across it (mouse or touch), with Q / E or the
// gamepad's shoulder buttons. A row of entries (GarageThumbButton) lists the enabled vehicles.
//
// Opened with the id of the vehicle to show first (by class, catalogue name "UIGarage"): the
// main menu's garage button, the results and the vehicle-unlocked pop-up, and the garage itself
// after a store or ad detour.
//
// Creation (the first time the screen is active): one entry per enabled vehicle in catalogue
// order, the preview rig (a root object of the scene, destroyed with the screen) and the loading
// ring's sequence ("LoadingIndicatorFillAnim", paused until a load starts).
// Entering: "Engine" to -50 dB (audio hook), the previous entry deselected, the browsed id
// forgotten (so the preview always reloads), a fresh preview texture on `raw`, SelectMoto(id).
// Exiting: `raw` off and cleared, the preview's Exit (every model and template released), the
// mixer restored.
//
// SelectMoto(id) applies the panel rules of garage_rules.h (GaragePanelFor) to the buttons, the
// texts and the pips; the preview reloads only when the id differs from the one browsed (the
// loading ring shows and the details and actions hide until the preview reports), so a newer
// choice always wins over an unfinished load (the preview drops stale results). An id the
// catalogue lacks logs "Moto with id [<id>] doesnt exist" and changes nothing.
//
// Buying, upgrading, unlocking: the handlers decide from the record at the press
// (GarageEconomy), so a press that the panel should not have allowed (a stale panel, a release on
// a button that just turned non-interactable) is refused with the refusal sound and changes
// nothing; an accepted press grants, then charges, re-selects the vehicle, sends its analytics
// events (when that manager exists) and saves. The store is not offered (no store link), and
// without an ads manager the free-by-video button only refuses.
//
// Leaving (drive, back): the screen stops being interactable (no second press while the vehicle
// changes), the browsed vehicle becomes the selected one (the record ignores a vehicle that is
// not owned), the rider's vehicle is changed and awaited; then drive starts a fresh race and opens
// the countdown, back waits a frame and opens the main menu. A failure on the way is logged and
// the screen is interactable again, so the player is never stuck.
//
// Keyboard and gamepad: once the preview shows, the first shown action (ride, buy, free, upgrade)
// is selected; a button that hides hands its selection to the next; navigation moves between the
// entries and the buttons; Escape / the gamepad's back is Back.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/anim/tween.h"
#include "engine/core/color.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/core/config/content_refs.h"
#include "game/screens/garage_rules.h"
#include "game/screens/ui_booster.h"
#include "game/ui/ui_screen.h"

namespace engine {
class RenderTexture;
}

namespace game {

class GarageScenario;
class VehicleInfo;

class GarageThumbButton : public engine::Component {
 public:
  engine::Ref<engine::UiImage> imgMotoIcon;
  engine::Ref<engine::UiImage> imgBoosterIcon;
  engine::Ref<engine::Button> btn;
  engine::Ref<engine::Text> txtMaxSpeed;
  engine::Ref<engine::GameObject> goLock;
  engine::Ref<engine::GameObject> freeIndicator;
  std::vector<engine::Ref<engine::GameObject>> goSelected;

  const std::string& VehicleId() const { return vehicleId_; }
  void SetVisuals(const std::string& vehicleId, const VehicleInfo& info, const UIBoosterDecorator* boosterDecorator,
                  bool owned);
  void Select();
  void Deselect();
  // Shows the thumbnail when its texture is in the content catalogue, else logs
  // "Failed to load thumbnail!" and keeps the previous picture.
  void LoadThumbnail(const engine::SpriteRef& thumbnailRef);

 private:
  std::string vehicleId_;
};

// Turns the preview while a pointer (mouse or touch) that was pressed on it drags; a press that
// lands on a control above the preview never reaches it.
class GaragePreviewDrag : public engine::Component,
                          public engine::IPointerDownHandler,
                          public engine::IBeginDragHandler,
                          public engine::IDragHandler,
                          public engine::IEndDragHandler {
 public:
  engine::Ref<class UIGarage> garage;
  void OnPointerDown(engine::PointerEventData& e) override;
  void OnBeginDrag(engine::PointerEventData&) override {}
  void OnDrag(engine::PointerEventData& e) override;
  void OnEndDrag(engine::PointerEventData&) override;
};

class UIGarage : public UI::UIScreenOneParam<std::string> {
 public:
  static constexpr const char* kLoadingSequenceId = "LoadingIndicatorFillAnim";
  // Degrees per second that Q / E and the shoulder buttons turn the preview.
  static constexpr float kKeyTurnSpeed = 120.f;

  // Authored.
  PrefabRef thumbButton;
  PrefabRef garageScenarioTemplate;
  engine::Ref<engine::RectTransform> rtThumbContainer;
  engine::Ref<engine::RawImage> raw;
  engine::Ref<engine::GameObject> bikeContent;
  engine::Ref<engine::GameObject> actionContainer;
  engine::Ref<engine::Button> btnPurchase;
  engine::Ref<engine::Button> btnFreeRewarded;
  engine::Ref<engine::Button> btnDrive;
  engine::Ref<engine::Text> txtPrice;
  engine::Ref<engine::Text> txtMaxSpeed;
  engine::Ref<engine::Text> txtMotoName;
  engine::Ref<engine::GameObject> goUnlockLevel;
  engine::Ref<engine::Text> txtUnlockLevel;
  engine::Ref<engine::GameObject> loadingIndicator;
  engine::Ref<engine::UiImage> loadingIndicatorFill;
  engine::Ref<engine::Button> btnRetry;
  engine::Ref<UIBoosterDecorator> boosterDecorator;
  engine::Ref<engine::Button> btnUpgrade;
  engine::Ref<engine::Text> txtUpgradePrice;
  engine::Ref<engine::RectTransform> trUpgradePointsContainer;
  PrefabRef upgradePoint;
  engine::Color colorUpgradePurchased = engine::Color::White();
  engine::Color colorUpgradeNotPurchased = engine::Color::White();
  AudioClipRef upgradePurchaseClip;
  AudioClipRef purchaseClip;

  void EnterScreen(std::string motoId) override;
  void ExitScreen() override;
  void UpdateScreen() override;

  void SelectMoto(const std::string& motoId);
  void OnLoadSuccess(const std::string& motoId);
  void OnLoadFailure(const std::string& motoId);
  void Button_Purchase();
  void Button_FreeRewarded();
  void OnRewardedVehicle();
  void Button_Upgrade();
  engine::Task<void> Button_Drive();
  engine::Task<void> Button_Back();
  void Button_GoToStore();
  void Button_Retry();
  bool PlayerCanAffordPurchase(const std::string& id) const;
  bool PlayerCanAffordUpgrade(const std::string& id) const;

  // The preview drag (GaragePreviewDrag calls them with screen pixels).
  void BeginDrag(float x, float y);
  void Drag(float x, float y);
  void EndDrag() {}

  // Reading (tests).
  const std::string& SelectedMotoId() const { return selectedMotoId_; }
  GarageScenario* Scenario() const { return garageScenario_.get(); }
  GarageThumbButton* Thumb(const std::string& id) const;
  const std::vector<engine::Ref<engine::UiImage>>& UpgradePoints() const { return imgUpgradePoints_; }
  bool Leaving() const { return leaving_; }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  GarageEconomy Economy() const;
  void Refuse(GarageRefusal refusal, const char* what);
  void ShowLoading();
  // Selects the first shown action (ride, buy, free, upgrade) when asked or when the selected
  // object is gone or hidden; without one, the first button.
  void KeepSelection(bool preferAction);
  void StartPreview(const std::string& motoId, bool force);
  void BindTexture();
  engine::Task<void> Leave(bool drive);

  std::string selectedMotoId_;
  std::unordered_map<std::string, engine::Ref<GarageThumbButton>> keyThumbs_;
  std::vector<engine::Ref<engine::UiImage>> imgUpgradePoints_;
  engine::Ref<GarageScenario> garageScenario_;
  std::shared_ptr<engine::RenderTexture> texture_;
  engine::Sequence loadingSequence_;
  float previousPosX_ = 0.f, currentPosX_ = 0.f;
  bool leaving_ = false;
  bool selectActionOnShow_ = false;
};

void RegisterGarageTypes();

}  // namespace game

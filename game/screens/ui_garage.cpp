/*
 * Runs the vehicle garage from catalogue row to race start. SelectMoto is the centre: clicks,
 * purchases, upgrades and video rewards end in it, and it repaints the panel from the stored
 * record. A preview load starts there only for a new id, and its result returns through
 * OnLoadSuccess or OnLoadFailure, which ignore an id that is no longer browsed. selectedMotoId_
 * ties these steps together and leaving_ blocks further purchases and exits while Leave waits for
 * the rider's vehicle. Awake must have built the entries, the rig and the ring sequence before
 * EnterScreen uses them.
 */
#include "game/screens/ui_garage.h"

#include <exception>

#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"
#include "engine/ui/event_system.h"
#include "engine/ui/handlers.h"
#include "game/core/config/vehicle_database.h"
#include "game/core/game_config.h"
#include "game/core/progression_data.h"
#include "game/core/task_tools.h"
#include "game/race/game_category.h"
#include "game/race/manager_gameplay.h"
#include "game/race/player_controller.h"
#include "game/screens/garage_preview.h"
#include "game/screens/lock_rules.h"
#include "game/screens/race_readings.h"
#include "game/screens/screen_hooks.h"
#include "game/screens/ui_keyboard.h"
#include "game/screens/ui_start_countdown.h"
#include "game/ui/ui_system.h"

namespace game {

namespace {
// Null until the config exists and has finished initializing, so callers test the pointer before
// each lookup.
const VehicleDatabase* Catalogue() {
  GameConfig* c = GameConfig::Instance();
  return c && c->Initialized() ? &c->GetVehicleDatabase() : nullptr;
}

// The top speed at the vehicle's stored upgrade (level 0 when not owned), as the list shows it.
int ShownTopSpeed(const VehicleInfo& info, const ProgressionData* p) {
  // The table holds one speed per upgrade level, and an empty table shows as 0.
  const auto& table = info.TopSpeedPerUpgrade();
  if (table.empty()) return 0;
  int level = p && p->IsVehicleOwned(info.Id()) ? int(p->GetVehicleUpgrade(info.Id())) : 0;
  // A stored level beyond the table reads its last entry: with 4 speeds, level 6 becomes index 3.
  // The empty case has to return earlier, because the upper bound here would be -1.
  level = std::clamp(level, 0, int(table.size()) - 1);
  return RoundHalfToEven(table[size_t(level)]);
}

// Takes plain objects and ignores null, so optional layout parts need no check at the call.
// References to a GameObject come here through get(), while component references use the template
// below.
void SetActive(engine::GameObject* go, bool on) {
  if (go) go->SetActive(on);
}
// Switches the whole object that carries the component, not just the component.
template <class T>
void SetActive(const engine::Ref<T>& c, bool on) {
  if (c) c->gameObject()->SetActive(on);
}

// Places items of equal size side by side, centred on the parent's middle, at height y.
void LayOutRow(const std::vector<engine::GameObject*>& items, float spacing, float y) {
  // The first pass sums the widths, the second places each centre. Three items 100 wide with
  // spacing 10 give 320, so x starts at -160 and the centres land at -110, 0 and 110.
  float width = 0.f;
  for (engine::GameObject* go : items)
    if (auto* rt = go->GetComponent<engine::RectTransform>()) width += rt->sizeDelta.x;
  // There is one gap fewer than there are items. The empty case is split off because size() - 1 on
  // an unsigned zero would wrap to a huge number.
  width += spacing * float(items.empty() ? 0 : items.size() - 1);
  float x = -width / 2.f;
  for (engine::GameObject* go : items) {
    auto* rt = go->GetComponent<engine::RectTransform>();
    if (!rt) continue;
    rt->anchoredPosition = {x + rt->sizeDelta.x / 2.f, y};
    x += rt->sizeDelta.x + spacing;
  }
}

}  // namespace

// ------------------------------------------------------------------ list entries

void GarageThumbButton::SetVisuals(const std::string& vehicleId, const VehicleInfo& info,
                                   const UIBoosterDecorator* boosterDecorator, bool owned) {
  // Reads the stored upgrade afresh, so calling this again after an upgrade updates the speed in
  // the list.
  if (txtMaxSpeed) txtMaxSpeed->text = std::to_string(ShownTopSpeed(info, Progression()));
  if (imgBoosterIcon && boosterDecorator)
    imgBoosterIcon->sprite = boosterDecorator->GetSprite(info.powerUp, BoosterIconContext::Thumbnail);
  SetActive(goLock.get(), !owned);
  // The free mark needs both conditions, so it disappears once the vehicle is owned.
  SetActive(freeIndicator.get(), !owned && info.vrPurchasable);
  // The picture is loaded only when the entry changes vehicle. vehicleId_ starts empty, so the
  // first call with a real id loads it, and later refreshes of the same vehicle skip the lookup.
  if (vehicleId != vehicleId_) LoadThumbnail(info.spThumbnailRef);
  vehicleId_ = vehicleId;
}

void GarageThumbButton::Select() {
  for (auto& go : goSelected) SetActive(go.get(), true);
}

void GarageThumbButton::Deselect() {
  for (auto& go : goSelected) SetActive(go.get(), false);
}

void GarageThumbButton::LoadThumbnail(const engine::SpriteRef& thumbnailRef) {
  // An entry without an authored thumbnail is not an error: it returns silently and keeps the
  // picture it has.
  if (!thumbnailRef.RuntimeKeyIsValid()) return;
  if (!engine::Content::Find(thumbnailRef.Key())) {
    engine::Log::Error("Failed to load thumbnail!");
    return;
  }
  if (imgMotoIcon) imgMotoIcon->sprite = thumbnailRef;
}

// ------------------------------------------------------------------ preview drag

void GaragePreviewDrag::OnPointerDown(engine::PointerEventData& e) {
  if (garage) garage->BeginDrag(e.position.x, e.position.y);
}

void GaragePreviewDrag::OnDrag(engine::PointerEventData& e) {
  if (garage) garage->Drag(e.position.x, e.position.y);
}

void GaragePreviewDrag::OnEndDrag(engine::PointerEventData&) {
  if (garage) garage->EndDrag();
}

// ------------------------------------------------------------------ screen

void UIGarage::Awake() {
  // The base screen is set up first, then the entries, the preview rig and the ring sequence. Each
  // part is optional, so missing content leaves a gap in the screen and does not stop it from
  // opening.
  UI::BaseUIScreen::Awake();
  const VehicleDatabase* db = Catalogue();
  if (db && rtThumbContainer && thumbButton.RuntimeKeyIsValid()) {
    const ProgressionData* p = Progression();
    std::vector<engine::GameObject*> row;
    for (const auto& [id, info] : db->vehicles()) {
      if (!info.enabled) continue;
      engine::GameObject* go = nullptr;
      try {
        go = engine::Content::InstantiateNow(thumbButton.Key(), &rtThumbContainer->transform());
      } catch (const std::exception& e) {
        engine::Log::Error("[GARAGE] The list entry of '{0}' could not be made: {1}", id, e.what());
        // One entry that cannot be made is logged and skipped, so the rest of the row is still
        // built.
        continue;
      }
      auto* thumb = go ? go->GetComponent<GarageThumbButton>() : nullptr;
      if (!thumb) continue;
      go->name = "Thumb_" + id;
      thumb->SetVisuals(id, info, boosterDecorator.get(), p && p->IsVehicleOwned(id));
      thumb->Deselect();
      if (thumb->btn) {
        // The listener holds a checked reference instead of a bare this, so a click after the
        // screen is gone does nothing. The id is copied because the loop's own variable ends with
        // the iteration.
        engine::Ref<UIGarage> self(this);
        const std::string vehicleId = id;
        thumb->btn->onClick.AddListener([self, vehicleId] {
          if (!self) return;
          self->SelectMoto(vehicleId);
          hooks::PlayClickSfx();
        });
      }
      // Only finished entries are recorded. Thumb returns null for the others, and its callers
      // handle that.
      keyThumbs_[id] = engine::Ref<GarageThumbButton>(thumb);
      row.push_back(go);
    }
    // The layout waits until the row is complete, since centring needs the total width.
    LayOutRow(row, 10.f, 0.f);
  }
  if (garageScenarioTemplate.RuntimeKeyIsValid()) {
    try {
      // Created without a parent, so the rig does not belong to the screen's hierarchy and
      // OnDestroy has to remove it explicitly.
      if (engine::GameObject* rig = engine::Content::InstantiateNow(garageScenarioTemplate.Key(), nullptr))
        garageScenario_ = engine::Ref<GarageScenario>(rig->GetComponent<GarageScenario>());
    } catch (const std::exception& e) {
      engine::Log::Error("[GARAGE] The preview could not be made: {0}", e.what());
    }
  }
  // The rig exists from here on, but Init runs only in EnterScreen, so its camera is turned off in
  // between.
  if (garageScenario_) garageScenario_->TurnOffCamera();

  engine::Ref<engine::UiImage> fill = loadingIndicatorFill;
  // Captures the ring's image and not the screen, and checks it on each step, so the tween does
  // nothing once the image is gone.
  auto set = [fill](float v) {
    if (fill) fill->fillAmount = v;
  };
  // One lap lasts 1.7 s: the ring fills in 0.7 s, then empties in 1 s. The callbacks flip the fill
  // direction between the halves, so it does not simply run backwards. It loops until paused, and
  // each load restarts it from the beginning.
  loadingSequence_ = engine::NewSequence();
  loadingSequence_.AppendCallback([fill] {
    if (fill) fill->fillClockwise = true;
  });
  loadingSequence_.Append(engine::TweenFromTo(set, 0.f, 1.f, 0.7f).SetEase(engine::Ease::InQuint));
  loadingSequence_.AppendCallback([fill] {
    if (fill) fill->fillClockwise = false;
  });
  loadingSequence_.Append(engine::TweenFromTo(set, 1.f, 0.f, 1.f).SetEase(engine::Ease::OutExpo));
  loadingSequence_.SetLoops(-1).SetId(std::string(kLoadingSequenceId));
  loadingSequence_.Pause();
}

void UIGarage::OnDestroy() {
  // The sequence loops without end, so it has to be killed here; pausing is enough only while the
  // screen lives.
  loadingSequence_.Kill();
  if (garageScenario_) engine::World::Destroy(garageScenario_->gameObject());
}

GarageThumbButton* UIGarage::Thumb(const std::string& id) const {
  auto it = keyThumbs_.find(id);
  return it == keyThumbs_.end() ? nullptr : it->second.get();
}

void UIGarage::BindTexture() {
  if (!raw) return;
  // Without a preview texture the image gets an empty handle, so it does not keep pointing at an
  // earlier one.
  if (!texture_) {
    raw->texture = {};
    return;
  }
  // The id may not be usable yet when this runs from EnterScreen. UpdateScreen calls again for as
  // long as the handle is invalid.
  const uint32_t id = engine::RenderSystem::NativeTextureId(*texture_);
  raw->texture = {uintptr_t(id), texture_->width(), texture_->height()};
}

void UIGarage::EnterScreen(std::string motoId) {
  hooks::SetMixerParameter("Engine", -50.f);
  leaving_ = false;
  if (GarageThumbButton* t = Thumb(selectedMotoId_)) t->Deselect();
  selectedMotoId_.clear();
  // An empty id means that the caller has no preference, and the vehicle selected in the record is
  // shown.
  if (motoId.empty())
    if (ProgressionData* p = Progression()) motoId = p->SelectedVehicleID();
  // Init comes before SelectMoto because SelectMoto already starts a load on the rig.
  if (garageScenario_) texture_ = garageScenario_->Init();
  BindTexture();
  if (raw) raw->SetEnabled(true);
  // The main action is selected once the preview shows it; until then the first button is.
  selectActionOnShow_ = true;
  // Drops whatever the previous screen had selected, so KeepSelection below cannot mistake it for
  // a valid choice here.
  if (engine::EventSystem* es = engine::EventSystem::current()) es->SetSelectedGameObject(nullptr);
  SelectMoto(motoId);
  // Needed as well as the call inside SelectMoto, which returns early on an unknown id and would
  // leave keyboard and gamepad with nothing selected.
  KeepSelection(false);
}

void UIGarage::ExitScreen() {
  if (raw) {
    raw->SetEnabled(false);
    raw->texture = {};
  }
  // The image lets go of the texture first, then the rig exits, and only then is the shared
  // reference released.
  if (garageScenario_) garageScenario_->Exit();
  texture_.reset();
  loadingSequence_.Pause();
  hooks::RecoverMixerParameter("Engine");
}

void UIGarage::UpdateScreen() {
  // The texture's GPU side exists once a window's renderer runs; bind it when it appears.
  if (raw && texture_ && !raw->texture.valid()) BindTexture();
  // Texture binding is tried above this check; the turning below needs the rig for its conversion
  // factor.
  if (!garageScenario_) return;
  float turn = 0.f;
  // Keyboard and gamepad add up, so opposite keys cancel out and pressing E together with the
  // right shoulder doubles the speed.
  if (engine::InputDevice* kb = engine::Input::Current(engine::DeviceKind::Keyboard)) {
    if (kb->IsPressed("q")) turn -= 1.f;
    if (kb->IsPressed("e")) turn += 1.f;
  }
  if (engine::InputDevice* pad = engine::Input::Current(engine::DeviceKind::Gamepad)) {
    if (pad->IsPressed("leftShoulder")) turn -= 1.f;
    if (pad->IsPressed("rightShoulder")) turn += 1.f;
  }
  if (turn != 0.f) {
    // As a drag: E and the right shoulder turn the way a drag to the right does.
    const float pixels = kKeyTurnSpeed * engine::Time::unscaledDeltaTime() / garageScenario_->ConversionFunction();
    // Rotate takes pixels, so the angle was divided by the rig's conversion factor: at 60 frames a
    // second a step is 120 / 60 = 2 degrees before the division. The minus matches Drag, where a
    // move to the right also gives a negative value. Unscaled time keeps the turn independent of
    // the game's time scale.
    garageScenario_->Rotate(-turn * pixels);
  }
}

// Both positions start at the press, so the first Drag measures from there and not from the end of
// an earlier drag.
void UIGarage::BeginDrag(float x, float) { currentPosX_ = previousPosX_ = x; }

void UIGarage::Drag(float x, float) {
  // Passes the step since the last event, not the whole distance: a press at 300 dragged to 320
  // and then 325 gives -20 and then -5.
  if (garageScenario_) garageScenario_->Rotate(currentPosX_ - x);
  previousPosX_ = currentPosX_;
  currentPosX_ = x;
}

void UIGarage::ShowLoading() {
  // An action that hides while the preview loads gets the selection back once it shows.
  if (engine::EventSystem* es = engine::EventSystem::current()) {
    // Climbs from the selected object to the root, looking for the action container. This must
    // happen before the container is hidden below. A selection elsewhere, such as on a list entry,
    // leaves the flag untouched, so browsing the row does not pull the player away from it.
    engine::GameObject* selected = es->currentSelectedGameObject();
    bool inActions = false;
    for (engine::Transform* t = selected ? &selected->transform() : nullptr; t && actionContainer; t = t->parent())
      inActions = inActions || t == &actionContainer->transform();
    if (!selected || inActions) selectActionOnShow_ = true;
  }
  SetActive(loadingIndicator.get(), true);
  loadingSequence_.Restart();
  SetActive(btnRetry, false);
  SetActive(bikeContent.get(), false);
  SetActive(actionContainer.get(), false);
}

void UIGarage::StartPreview(const std::string& motoId, bool force) {
  if (!garageScenario_) {
    // Without a rig the load counts as failed at once, which shows the retry button instead of an
    // endless ring.
    OnLoadFailure(motoId);
    return;
  }
  engine::Ref<UIGarage> self(this);
  // The task is not awaited. Its callbacks check that the screen still exists, and the id they
  // carry lets the handlers recognise an outdated load.
  TaskTools::Forget(garageScenario_->Show(
      motoId,
      [self](const std::string& id) {
        if (self) self->OnLoadSuccess(id);
      },
      [self](const std::string& id) {
        if (self) self->OnLoadFailure(id);
      },
      force));
}

// Safe to repeat for the vehicle already browsed: the panel is rebuilt from the record and the
// preview stays. Purchases and upgrades rely on this to refresh the screen.
void UIGarage::SelectMoto(const std::string& motoId) {
  const VehicleDatabase* db = Catalogue();
  const VehicleInfo* info = db ? db->TryGet(motoId) : nullptr;
  // The check comes before any change, so an unknown id leaves the current entry, panel and
  // preview as they are.
  if (!info) {
    engine::Log::Error("Moto with id [{0}] doesnt exist", motoId);
    return;
  }
  // The old entry is deselected before the new one is selected. When both are the same vehicle,
  // this order leaves it highlighted.
  if (GarageThumbButton* t = Thumb(selectedMotoId_)) t->Deselect();
  ProgressionData* p = Progression();
  const int level = p ? p->LevelIndex() : 0;
  const bool owned = p && p->IsVehicleOwned(motoId);
  if (GarageThumbButton* t = Thumb(motoId)) {
    t->Select();
    t->SetVisuals(motoId, *info, boosterDecorator.get(), owned);
  }

  // Collects everything the panel rules need in one plain value, so the decision is made in
  // GaragePanelFor and the lines after it only apply the result.
  GaragePanelInput in;
  in.owned = owned;
  in.vrPurchasable = info->vrPurchasable;
  in.levelIndex = level;
  in.levelUnlock = info->levelUnlock;
  in.upgradesEnabled = SetupControl().upgradesEnabled;
  in.categoryLocked = CurrentCategoryLocked();
  in.priceSc = info->priceSc;
  in.amountOfUpgrades = info->amountOfUpgrades;
  // owned already implies that p is set, so p is used here without another check. The upgrade cost
  // is asked for only below the maximum, where there is still a next step to pay for.
  if (owned) {
    in.maxed = info->Maxed();
    if (!in.maxed) in.upgradeCost = info->UpgradeCost();
    in.upgradeIndex = p->GetVehicleUpgrade(motoId);
  }
  const GaragePanel panel = GaragePanelFor(in);

  SetActive(btnDrive, panel.drive);
  SetActive(btnPurchase, panel.purchase);
  if (btnPurchase) btnPurchase->SetInteractable(panel.purchaseInteractable);
  SetActive(btnFreeRewarded, panel.freeRewarded);
  if (btnFreeRewarded) btnFreeRewarded->SetInteractable(true);
  SetActive(btnUpgrade, panel.upgrade);
  if (txtUpgradePrice && panel.upgrade) txtUpgradePrice->text = panel.upgradePrice;
  SetActive(trUpgradePointsContainer, panel.pips);
  SetActive(goUnlockLevel.get(), panel.unlockNotice);
  if (txtUnlockLevel && panel.unlockNotice) txtUnlockLevel->text = panel.unlockText;
  // The price is written only for a vehicle that is not owned; otherwise the text keeps its old
  // value.
  if (txtPrice && !owned) txtPrice->text = panel.price;

  // Pips: grow to the largest count seen, never shrink.
  while (trUpgradePointsContainer && upgradePoint.RuntimeKeyIsValid() &&
         imgUpgradePoints_.size() < size_t(info->amountOfUpgrades)) {
    engine::GameObject* pip = nullptr;
    try {
      pip = engine::Content::InstantiateNow(upgradePoint.Key(), &trUpgradePointsContainer->transform());
    } catch (const std::exception& e) {
      engine::Log::Error("[GARAGE] An upgrade pip could not be made: {0}", e.what());
      // Leaving the loop is essential: the list did not grow, so its condition would stay true and
      // the creation would be retried forever. The missing image below ends it for the same
      // reason.
      break;
    }
    auto* img = pip ? pip->GetComponent<engine::UiImage>() : nullptr;
    if (!img) break;
    imgUpgradePoints_.emplace_back(img);
  }
  // Only the pips this vehicle uses are centred. With 5 made and 3 in pipLit, the first 3 form the
  // row and the loop below hides the other 2.
  std::vector<engine::GameObject*> pips;
  for (size_t i = 0; i < imgUpgradePoints_.size() && i < panel.pipLit.size(); ++i)
    if (imgUpgradePoints_[i]) pips.push_back(imgUpgradePoints_[i]->gameObject());
  LayOutRow(pips, 12.f, -18.f);
  for (size_t i = 0; i < imgUpgradePoints_.size(); ++i) {
    engine::UiImage* img = imgUpgradePoints_[i].get();
    if (!img) continue;
    const bool shown = i < panel.pipLit.size();
    img->gameObject()->SetActive(shown);
    if (shown) img->color = panel.pipLit[i] ? colorUpgradePurchased : colorUpgradeNotPurchased;
  }

  if (txtMotoName) txtMotoName->text = info->name;
  if (txtMaxSpeed) txtMaxSpeed->text = std::to_string(ShownTopSpeed(*info, p));
  if (boosterDecorator) boosterDecorator->SetVisuals(info->powerUp);

  if (motoId != selectedMotoId_) {
    // The id is stored before the load starts, because OnLoadFailure can run inside StartPreview
    // and would discard a result for any other id.
    selectedMotoId_ = motoId;
    ShowLoading();
    StartPreview(motoId, false);
  }
  // A button that just hid (buy after buying, upgrade at the last step) hands its selection on.
  KeepSelection(false);
}

void UIGarage::OnLoadSuccess(const std::string& motoId) {
  if (motoId != selectedMotoId_) return;
  SetActive(loadingIndicator.get(), false);
  loadingSequence_.Pause();
  SetActive(btnRetry, false);
  SetActive(bikeContent.get(), true);
  SetActive(actionContainer.get(), true);
  // Runs after the container is active again, since KeepSelection accepts only buttons that are
  // visible in the hierarchy. The flag is cleared afterwards, so later calls respect the player's
  // own choice.
  KeepSelection(selectActionOnShow_);
  selectActionOnShow_ = false;
}

void UIGarage::KeepSelection(bool preferAction) {
  engine::EventSystem* es = engine::EventSystem::current();
  if (!es) return;
  engine::GameObject* selected = es->currentSelectedGameObject();
  // A selection that is still visible is kept unless an action was asked for. A selected button
  // whose parent was hidden counts as lost, because the whole hierarchy is tested.
  if (!preferAction && selected && selected->activeInHierarchy()) return;
  for (engine::Button* b : {btnDrive.get(), btnPurchase.get(), btnFreeRewarded.get(), btnUpgrade.get()})
    if (b && b->gameObject()->activeInHierarchy()) {
      es->SetSelectedGameObject(b->gameObject());
      return;
    }
  SelectFirstButton(this);
}

// The details and actions stay hidden as ShowLoading left them, so only the ring is exchanged for
// the retry button, which also takes the selection.
void UIGarage::OnLoadFailure(const std::string& motoId) {
  if (motoId != selectedMotoId_) return;
  SetActive(loadingIndicator.get(), false);
  loadingSequence_.Pause();
  SetActive(btnRetry, true);
  if (btnRetry)
    if (engine::EventSystem* es = engine::EventSystem::current()) es->SetSelectedGameObject(btnRetry->gameObject());
}

void UIGarage::Button_Retry() {
  if (selectedMotoId_.empty()) return;
  SetActive(loadingIndicator.get(), true);
  loadingSequence_.Restart();
  SetActive(btnRetry, false);
  // The id has not changed, so SelectMoto would not load again. The load is started directly, with
  // force set.
  StartPreview(selectedMotoId_, true);
}

GarageEconomy UIGarage::Economy() const {
  // Stand in when there is no record or catalogue yet, so the economy can be built without null
  // checks. They are static and therefore outlive the object returned.
  static ProgressionData none;
  static const VehicleDatabase empty;
  ProgressionData* p = Progression();
  const VehicleDatabase* db = Catalogue();
  return GarageEconomy(p ? *p : none, db ? *db : empty, SetupControl().upgradesEnabled);
}

bool UIGarage::PlayerCanAffordPurchase(const std::string& id) const {
  const ProgressionData* p = Progression();
  const VehicleDatabase* db = Catalogue();
  const VehicleInfo* info = db ? db->TryGet(id) : nullptr;
  // Having exactly the price is enough. A missing record or an unknown id counts as not
  // affordable.
  return p && info && p->Currency() >= info->priceSc;
}

bool UIGarage::PlayerCanAffordUpgrade(const std::string& id) const {
  // Asks for any reason to refuse, not just a lack of coins, so true means that the upgrade would
  // go through.
  const GarageRefusal r = Economy().UpgradeRefusal(id);
  return r == GarageRefusal::None;
}

void UIGarage::Refuse(GarageRefusal refusal, const char* what) {
  engine::Log::Warning("[GARAGE] {0} of '{1}' refused: {2}", what, selectedMotoId_, GarageRefusalName(refusal));
  hooks::PlayClickErrorSfx();
}

void UIGarage::Button_Purchase() {
  if (leaving_ || !Progression()) return;
  // A copy, so the purchase, the refresh and the events all name the vehicle that was browsed at
  // the press.
  const std::string id = selectedMotoId_;
  GarageEconomy economy = Economy();
  const GarageDeal deal = economy.Purchase(id);
  if (!deal.Accepted()) {
    // The store would be offered here for a lack of coins; the game has no store link yet.
    Refuse(deal.refusal, "The purchase");
    SelectMoto(id);  // the panel shows the record as it is now
    return;
  }
  // Comes after the purchase so that the panel reads the new ownership and balance; the id is
  // unchanged, so the preview is not reloaded.
  SelectMoto(id);
  if (const VehicleInfo* info = Catalogue()->TryGet(id)) {
    if (hooks::AnalyticsManagerExists()) {
      const RaceReadings race = RaceReadings::Now();
      hooks::LogEvent(
          analytics::VehicleAcquired(race, id, info->TopSpeed(), info->priceSc, deal.before, deal.after, "currency"));
      hooks::LogEvent(analytics::CurrencySpent(race, deal.cost, id, deal.before, deal.after));
    }
  }
  hooks::PlayClickSfx();
  hooks::PlaySound(purchaseClip);
  RaceServices::Get().SaveGame(false);
}

void UIGarage::Button_FreeRewarded() {
  if (leaving_) return;
  if (!hooks::AdsManagerExists()) {
    Refuse(GarageRefusal::VideoOnly, "The video unlock");
    return;
  }
  // The failure reopens the garage on this vehicle.
  engine::Ref<UIGarage> self(this);
  // Kept for the failure callback, which can come after the selection has moved on. The cast there
  // picks the screen type whose opening takes an id.
  const std::string id = selectedMotoId_;
  // The result says whether the video was started, and only picks the click or the error sound.
  // The vehicle is granted later, from the first callback.
  if (hooks::ShowRewardedVideo(
          [self] {
            if (self) self->OnRewardedVehicle();
          },
          [self, id] {
            if (self)
              if (UI::UISystem* ui = UI::UISystem::Instance())
                ui->SetScreen(static_cast<UI::UIScreenOneParam<std::string>*>(self.get()), id);
          }))
    hooks::PlayClickSfx();
  else
    hooks::PlayClickErrorSfx();
}

void UIGarage::OnRewardedVehicle() {
  ProgressionData* p = Progression();
  const VehicleDatabase* db = Catalogue();
  const std::string id = selectedMotoId_;
  const VehicleInfo* info = db ? db->TryGet(id) : nullptr;
  // Everything is checked again because time has passed since the press. A vehicle owned by now is
  // not granted a second time.
  if (!p || !info || !info->enabled || p->IsVehicleOwned(id)) return;
  p->AddOwnedVehicle(id);
  SelectMoto(id);
  // The balance before and after is the same value, since a video costs no coins.
  if (hooks::AnalyticsManagerExists())
    hooks::LogEvent(analytics::VehicleAcquired(RaceReadings::Now(), id, info->TopSpeed(), info->priceSc, p->Currency(),
                                               p->Currency(), "video_reward"));
  hooks::PlayClickSfx();
  hooks::PlaySound(purchaseClip);
  RaceServices::Get().SaveGame(false);
}

void UIGarage::Button_Upgrade() {
  if (leaving_ || !Progression()) return;
  const std::string id = selectedMotoId_;
  GarageEconomy economy = Economy();
  const GarageDeal deal = economy.Upgrade(id);
  if (!deal.Accepted()) {
    Refuse(deal.refusal, "The upgrade");
    SelectMoto(id);
    return;
  }
  // Refreshes the panel with the new level, so the next price, the pips and the shown speed follow
  // the upgrade.
  SelectMoto(id);
  if (hooks::AnalyticsManagerExists()) {
    const RaceReadings race = RaceReadings::Now();
    hooks::LogEvent(analytics::CurrencySpent(race, deal.cost, "upgrade", deal.before, deal.after));
    // The level is read back after the upgrade, so the event reports the step just reached.
    hooks::LogEvent(analytics::VehicleUpgraded(race, id, int32_t(Progression()->GetVehicleUpgrade(id)), deal.cost));
  }
  RaceServices::Get().SaveGame(false);
  hooks::PlaySound(upgradePurchaseClip);
}

void UIGarage::Button_GoToStore() {
  // The store is not offered: the game has no store link from the garage yet.
}

engine::Task<void> UIGarage::Button_Drive() { return Leave(true); }
engine::Task<void> UIGarage::Button_Back() { return Leave(false); }

engine::Task<void> UIGarage::Leave(bool drive) {
  // Ties the coroutine to this screen, so it does not go on using members after the screen is
  // destroyed.
  co_await engine::Await::OwnedBy(this).OrReturn();
  if (leaving_) co_return;
  // Testing the visible button covers more than ownership: the actions are hidden while a preview
  // loads, so a drive in that time is refused too. Going back has no such condition.
  if (drive && !(btnDrive && btnDrive->gameObject()->activeInHierarchy())) {
    Refuse(GarageRefusal::NotOwned, "The drive");
    co_return;
  }
  leaving_ = true;
  if (CanvasGroup()) CanvasGroup()->interactable = false;
  // Resets leaving_ on every way out from here, including an exception. The screen may be
  // destroyed during a wait, so the reference is checked before self is touched.
  struct Guard {
    UIGarage* self;
    engine::Ref<UIGarage> alive;
    ~Guard() {
      if (!alive) return;
      self->leaving_ = false;
    }
  } guard{this, engine::Ref<UIGarage>(this)};
  // Stored before the rider changes vehicle, because SelectActualVehicle is given no id.
  if (ProgressionData* p = Progression()) p->SetSelectedVehicleID(selectedMotoId_);
  if (PlayerController* rider = PlayerController::Instance()) {
    engine::Ref<PlayerController> riderRef(rider);
    // A vehicle change already under way would make this one return at once: wait for it.
    auto changeDone = [&riderRef] { return !riderRef || !riderRef->changingVehicle; };
    co_await engine::Await::Until(changeDone);
    if (riderRef) {
      engine::Task<void> change = riderRef->SelectActualVehicle();
      co_await engine::Await::Completion(change);
    }
  }
  if (drive) {
    // The race is started before the countdown screen is requested, and both happen only after the
    // vehicle change has completed.
    if (ManagerGameplay* m = ManagerGameplay::Instance()) m->StartGameplay(true);
    if (UI::UISystem* ui = UI::UISystem::Instance()) TaskTools::Forget(ui->SetScreen<UIStartCountdown>());
    hooks::PlayClickSfx();
  } else {
    co_await engine::Await::NextFrame();
    TaskTools::Forget(RaceServices::Get().Screens().MainMenu());
    hooks::PlayClickSfx();
  }
  // Still current (a switch that did not happen): usable again.
  if (UI::UISystem* ui = UI::UISystem::Instance(); ui && ui->CurrentScreen() == this && CanvasGroup())
    CanvasGroup()->interactable = true;
}

// ------------------------------------------------------------------ registration

void RegisterGarageTypes() {
  using engine::Reflect;
  using engine::UiHandlers;
  // The strings are the names authored data uses for the fields, so renaming one here also means
  // changing that data.
  Reflect::Component<GarageThumbButton>("GarageThumbButton")
      .Field("imgMotoIcon", &GarageThumbButton::imgMotoIcon)
      .Field("imgBoosterIcon", &GarageThumbButton::imgBoosterIcon)
      .Field("btn", &GarageThumbButton::btn)
      .Field("txtMaxSpeed", &GarageThumbButton::txtMaxSpeed)
      .Field("goLock", &GarageThumbButton::goLock)
      .Field("freeIndicator", &GarageThumbButton::freeIndicator)
      .Field("goSelected", &GarageThumbButton::goSelected);
  Reflect::Component<GaragePreviewDrag>("GaragePreviewDrag").Field("garage", &GaragePreviewDrag::garage);
  // The preview rig's type is registered here with the screen that creates it.
  Reflect::Component<GarageScenario>("GarageScenario")
      .Field("motoPivot", &GarageScenario::motoPivot)
      .Field("cam", &GarageScenario::cam)
      .Field("riderReference", &GarageScenario::riderReference);
  // The second type is the base that takes the vehicle id, the same one the video's failure
  // callback casts to when it reopens the garage.
  UI::RegisterScreen<UIGarage, UI::UIScreenOneParam<std::string>>("UIGarage")
      .Field("thumbButton", &UIGarage::thumbButton)
      .Field("garageScenarioTemplate", &UIGarage::garageScenarioTemplate)
      .Field("rtThumbContainer", &UIGarage::rtThumbContainer)
      .Field("raw", &UIGarage::raw)
      .Field("bikeContent", &UIGarage::bikeContent)
      .Field("actionContainer", &UIGarage::actionContainer)
      .Field("btnPurchase", &UIGarage::btnPurchase)
      .Field("btnFreeRewarded", &UIGarage::btnFreeRewarded)
      .Field("btnDrive", &UIGarage::btnDrive)
      .Field("txtPrice", &UIGarage::txtPrice)
      .Field("txtMaxSpeed", &UIGarage::txtMaxSpeed)
      .Field("txtMotoName", &UIGarage::txtMotoName)
      .Field("goUnlockLevel", &UIGarage::goUnlockLevel)
      .Field("txtUnlockLevel", &UIGarage::txtUnlockLevel)
      .Field("loadingIndicator", &UIGarage::loadingIndicator)
      .Field("loadingIndicatorFill", &UIGarage::loadingIndicatorFill)
      .Field("btnRetry", &UIGarage::btnRetry)
      .Field("boosterDecorator", &UIGarage::boosterDecorator)
      .Field("btnUpgrade", &UIGarage::btnUpgrade)
      .Field("txtUpgradePrice", &UIGarage::txtUpgradePrice)
      .Field("trUpgradePointsContainer", &UIGarage::trUpgradePointsContainer)
      .Field("upgradePoint", &UIGarage::upgradePoint)
      .Field("colorUpgradePurchased", &UIGarage::colorUpgradePurchased)
      .Field("colorUpgradeNotPurchased", &UIGarage::colorUpgradeNotPurchased)
      .Field("upgradePurchaseClip", &UIGarage::upgradePurchaseClip)
      .Field("purchaseClip", &UIGarage::purchaseClip);
  // Handlers are found by these names, so a name that is changed here no longer matches a button
  // bound to the old one.
  UiHandlers::Register("Button_Purchase", &UIGarage::Button_Purchase);
  UiHandlers::Register("Button_FreeRewarded", &UIGarage::Button_FreeRewarded);
  UiHandlers::Register("Button_Upgrade", &UIGarage::Button_Upgrade);
  UiHandlers::Register("Button_Drive", &UIGarage::Button_Drive);
  UiHandlers::Register("Button_Back", &UIGarage::Button_Back);
  UiHandlers::Register("Button_GoToStore", &UIGarage::Button_GoToStore);
  UiHandlers::Register("Button_Retry", &UIGarage::Button_Retry);
}

}  // namespace game

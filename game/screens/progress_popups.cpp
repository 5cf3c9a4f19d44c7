/*
 * Runs the screens that follow a career win: two progress bars and two unlock announcements.
 * Entering a bar screen turns the career index into a ProgressBar, ShowBar puts the widgets in
 * their starting state, and SliderAnimations plays one timed sequence that ends by opening the win
 * results. The unlock screens wait for their button instead. Vehicle thumbnails share one loader,
 * which relies on the screen's generation counter and handle to discard outdated loads.
 */
#include "game/screens/progress_popups.h"

#include <algorithm>

#include "engine/anim/tween.h"
#include "engine/core/log.h"
#include "game/core/game_config.h"
#include "game/core/progression_data.h"
#include "game/core/task_tools.h"
#include "game/screens/race_readings.h"
#include "game/screens/screen_hooks.h"
#include "game/screens/ui_keyboard.h"
#include "game/screens/ui_main_menu.h"
#include "game/screens/ui_results.h"
#include "game/ui/ui_system.h"

namespace game {

namespace {
// Null until the configuration is initialized, so callers fall back to defaults or skip the
// vehicle details.
const VehicleDatabase* Vehicles() {
  GameConfig* c = GameConfig::Instance();
  return c && c->Initialized() ? &c->GetVehicleDatabase() : nullptr;
}
int CareerIndex() {
  const ProgressionData* p = Progression();
  return p ? p->LevelIndex() : 0;
}
// An empty or negative span counts as complete, which also avoids dividing by zero.
float Share(int done, int span) { return span > 0 ? std::clamp(float(done) / float(span), 0.f, 1.f) : 1.f; }

// Loads a thumbnail late; paints it on `images` only while `ticket` is current and the screen is
// still on top. A stale load is released at once.
engine::Task<void> LoadThumbnail(engine::Component* owner, engine::SpriteRef sprite, std::string vehicleId,
                                 LoadGeneration& generation, uint64_t ticket,
                                 engine::AsyncHandle<std::shared_ptr<engine::Asset>>& held,
                                 std::vector<engine::Ref<engine::UiImage>> images,
                                 engine::Ref<engine::CanvasGroup> group) {
  // The generation and held parameters refer to members of the owning screen, so this coroutine
  // must not run on after that screen is gone.
  co_await engine::Await::OwnedBy(owner);
  auto handle = engine::Content::LoadAssetAsync<engine::Asset>(sprite.Key());
  co_await engine::Await::Completion(handle.AsTask());
  // Checked before held is written, since by now held may belong to a newer load. An outdated
  // failure also leaves no error in the log.
  if (!generation.IsCurrent(ticket)) {
    handle.Release();
    co_return;
  }
  // Stored before the status check, so a failed load is also let go by the next Release.
  held = handle;
  if (handle.Status() != engine::AsyncStatus::Succeeded) {
    engine::Log::Error("Failed to load thumbnail for vehicle ID '" + vehicleId + "'.");
    co_return;
  }
  for (auto& img : images)
    if (img) img->sprite = sprite;
  if (group) group->alpha = 1.f;
}

// Handles both states of a load: one still running sees its ticket expire and releases itself,
// while a finished one is released here through the stored handle.
void Release(engine::AsyncHandle<std::shared_ptr<engine::Asset>>& handle, LoadGeneration& generation) {
  generation.Invalidate();
  if (handle.IsValid()) handle.Release();
}

// An interstitial needs both the request and an ads manager; then the hook receives the
// continuation. Otherwise it runs at once, so the button still leads on.
void OpenAfterInterstitial(bool mustShowInterstitial, std::function<void()> open) {
  hooks::PlayClickSfx();
  if (mustShowInterstitial && hooks::AdsManagerExists()) {
    hooks::ShowInterstitial(std::move(open));
    return;
  }
  open();
}
}  // namespace

// For levelIndex 5, previousUnlock 2 and nextUnlock 7, the fields become 3, 8 and 6 with a span of
// 5. The bar runs from (5 - 3) / 5 = 0.4 to (6 - 3) / 5 = 0.6 and the text goes from "2/5" to
// "3/5".
ProgressBar ProgressBarFor(int levelIndex, int previousUnlock, int nextUnlock) {
  ProgressBar b;
  b.previous = previousUnlock + 1;
  b.next = nextUnlock + 1;
  b.current = levelIndex + 1;
  const int span = b.next - b.previous;
  b.from = Share(levelIndex - b.previous, span);
  b.to = Share(b.current - b.previous, span);
  // At levelIndex 0 with previousUnlock 0 the difference is -1; the text is held at 0 just as
  // Share clamps the fill.
  b.textFrom = std::to_string(std::max(levelIndex - b.previous, 0)) + "/" + std::to_string(span);
  b.textTo = std::to_string(std::max(b.current - b.previous, 0)) + "/" + std::to_string(span);
  return b;
}

// Rows must be in ascending levelUnlock order. With unlocks 0, 4 and 9 and levelIndex 4, the
// result is previous 0, next 4, row 1. A row equal to the index counts as next, so its bar fills
// completely (3/4 to 4/4) on the win that reaches it.
EnvironmentStep EnvironmentStepFor(const std::vector<EnvironmentUnlockData>& rows, int levelIndex) {
  EnvironmentStep s;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].levelUnlock < levelIndex) {
      s.previousUnlock = rows[i].levelUnlock;
    } else if (s.nextUnlock < 0) {
      s.nextUnlock = rows[i].levelUnlock;
      s.rowIndex = int(i);
    }
  }
  return s;
}

// ---- progress bars

void UIProgressPopup::SetStepTexts(const std::string& text) {
  for (engine::Text* t : {txtCurrentStepOutline.get(), txtCurrentStepInline.get()})
    if (t) t->text = text;
}

void UIProgressPopup::ShowBar(const ProgressBar& bar) {
  // Stops a sequence left from an earlier entry, which would otherwise keep moving the sliders
  // after this reset and open the results too early.
  engine::Tweens::Kill(TweenId());
  bar_ = bar;
  previous = bar.previous;
  next = bar.next;
  current = bar.current;
  for (engine::Slider* s : {sliderMoto.get(), sliderBar.get()})
    if (s) s->SetValueWithoutNotify(bar.from);
  if (cgMoto) cgMoto->alpha = 0.f;
  SetStepTexts(bar.textFrom);
  for (auto& g : glowImgs)
    if (g) g->color.a = 0.f;
}

// Times are measured from the start of the sequence: glows fade in first, the fill ends at
// animationTime + fadeInTime, and the glows fade out from there. In the closing callback's time
// fadeOutTime cancels out, leaving fill + scaleTextTime + ferEndDelay. The callbacks hold Refs
// because widgets can be destroyed while it plays.
void UIProgressPopup::SliderAnimations() {
  engine::Tweens::Kill(TweenId());
  engine::Ref<UIProgressPopup> self(this);
  const float fill = animationTime + fadeInTime;
  engine::Sequence seq = engine::NewSequence();
  seq.SetId(TweenId());
  seq.SetUpdate(true);
  seq.InsertCallback(fadeInTime, [] { hooks::PlayClick(); });
  for (engine::Slider* s : {sliderMoto.get(), sliderBar.get()}) {
    if (!s) continue;
    engine::Ref<engine::Slider> ref(s);
    // Both sliders run the same fill, but just sliderBar's completion changes the step text, so
    // the change and its pop happen once.
    const bool isBar = s == sliderBar.get();
    seq.Insert(0.f,
               engine::TweenFromTo(
                   [ref](float v) {
                     if (ref) ref->SetValueWithoutNotify(v);
                   },
                   bar_.from, bar_.to, fill)
                   .OnComplete([self, isBar] {
                     if (!self || !isBar) return;
                     self->SetStepTexts(self->bar_.textTo);
                     for (engine::Text* t : {self->txtCurrentStepOutline.get(), self->txtCurrentStepInline.get()}) {
                       if (!t) continue;
                       engine::Ref<engine::Text> tr(t);
                       // This pop is a separate tween without the screen's id, so killing
                       // TweenId() does not stop it.
                       engine::TweenFromTo(
                           [tr](float k) {
                             if (tr) tr->transform().localScale = glm::vec3(k, k, 1.f);
                           },
                           0.5f, 1.f, self->scaleTextTime)
                           .SetEase(engine::Ease::OutBack)
                           .SetUpdate(true);
                     }
                   }));
  }
  for (auto& g : glowImgs) {
    if (!g) continue;
    engine::Ref<engine::UiImage> ref(g.get());
    auto setAlpha = [ref](float a) {
      if (ref) ref->color.a = a;
    };
    seq.Insert(0.f, engine::TweenFromTo(setAlpha, 0.f, 1.f, fadeInTime));
    seq.Insert(fill, engine::TweenFromTo(setAlpha, 1.f, 0.f, fadeOutTime));
  }
  // After the glows, a pause of scaleTextTime - fadeOutTime + ferEndDelay, then the results.
  seq.InsertCallback(fill + fadeOutTime + (scaleTextTime - fadeOutTime + ferEndDelay), [] {
    if (UI::UISystem* ui = UI::UISystem::Instance()) TaskTools::Forget(ui->SetScreen<UIResultsWin>());
  });
}

void UINextMotorbike::EnterScreen() {
  const int L = CareerIndex();
  const VehicleDatabase* db = Vehicles();
  const int prevUnlock = db ? db->GetLevelIndexOfPreviousUnlockeableMoto(L) : 0;
  const int nextUnlock = db ? db->GetLevelIndexOfNextUnlockeableMoto(L) : L;
  // A negative next unlock means none is left, so the current index stands in and the bar ends
  // full: index 6 after an unlock at 3 runs from 2/3 to 3/3.
  ShowBar(ProgressBarFor(L, prevUnlock, nextUnlock < 0 ? L : nextUnlock));
  // Started after ShowBar, which hides cgMoto; in the reverse order a load that finished at once
  // would have its picture hidden again.
  if (db) TaskTools::Forget(SetVehicleInfo(db->GetNextUnlockeableMotoId(L)));
  SliderAnimations();
}

void UINextMotorbike::ExitScreen() { generation_.Invalidate(); }

engine::Task<void> UINextMotorbike::SetVehicleInfo(std::string vehicleId) {
  const VehicleDatabase* db = Vehicles();
  const VehicleInfo* info = db ? db->TryGet(vehicleId) : nullptr;
  if (!info) co_return;
  if (txtMotoName) txtMotoName->text = info->name;
  if (!info->spThumbnailRef.RuntimeKeyIsValid()) co_return;
  // Release must come before Next, because it bumps the counter too and would make a ticket taken
  // earlier expire at once.
  Release(thumbnailHandle_, generation_);
  const uint64_t ticket = generation_.Next();
  std::vector<engine::Ref<engine::UiImage>> images;
  images.push_back(imgBgMoto);
  images.push_back(imgFgMoto);
  engine::Task<void> load =
      LoadThumbnail(this, info->spThumbnailRef, vehicleId, generation_, ticket, thumbnailHandle_, images, cgMoto);
  co_await std::move(load);
}

void UINextMap::EnterScreen() {
  const int L = CareerIndex();
  GameConfig* c = GameConfig::Instance();
  std::vector<EnvironmentUnlockData> rows;
  if (c && c->Initialized()) rows = c->GetEnvironmentUnlockData();
  const EnvironmentStep step = EnvironmentStepFor(rows, L);
  ShowBar(ProgressBarFor(L, step.previousUnlock, step.nextUnlock < 0 ? L : step.nextUnlock));
  if (step.rowIndex >= 0) {
    const EnvironmentUnlockData& row = rows[size_t(step.rowIndex)];
    if (txtMotoName) txtMotoName->text = row.environmentId + " (" + row.time + ")";
    // mapUnlockThumbnails runs parallel to the unlock rows, so one index serves both. A list
    // shorter than the rows leaves the present picture.
    if (size_t(step.rowIndex) < mapUnlockThumbnails.size())
      for (engine::UiImage* img : {imgBgMoto.get(), imgFgMoto.get()})
        if (img) img->sprite = mapUnlockThumbnails[size_t(step.rowIndex)];
  }
  // ShowBar hid the group, and with no late load here to reveal it, it is shown directly.
  if (cgMoto) cgMoto->alpha = 1.f;
  SliderAnimations();
}

// ---- unlocks

void UIUnlockMap::EnterScreen(int unlockMapIndex, bool mustShow) {
  mustShowInterstitial = mustShow;
  // An index outside the list keeps the sprite already on the image; the name below is bounded
  // separately by the row count.
  if (imgMoto && unlockMapIndex >= 0 && size_t(unlockMapIndex) < mapUnlockThumbnails.size())
    imgMoto->sprite = mapUnlockThumbnails[size_t(unlockMapIndex)];
  GameConfig* c = GameConfig::Instance();
  if (txtName && c && c->Initialized()) {
    const auto& rows = c->GetEnvironmentUnlockData();
    if (unlockMapIndex >= 0 && size_t(unlockMapIndex) < rows.size()) {
      const EnvironmentUnlockData& row = rows[size_t(unlockMapIndex)];
      txtName->text = row.environmentId + " (" + row.time + ")";
    }
  }
  SelectFirstButton(this);
}

void UIUnlockMap::Button_GoMenu() {
  OpenAfterInterstitial(mustShowInterstitial, [] {
    if (UI::UISystem* ui = UI::UISystem::Instance()) TaskTools::Forget(ui->SetScreen<UIMainMenu>());
  });
}

void UIUnlockMotorbike::EnterScreen(std::string motorbike, bool mustShow) {
  motorbikeShown = motorbike;
  mustShowInterstitial = mustShow;
  const VehicleDatabase* db = Vehicles();
  const VehicleInfo* info = db ? db->TryGet(motorbike) : nullptr;
  // An id missing from the database is shown as it is, so the title is not left stale.
  if (txtName) txtName->text = info ? info->name : motorbike;
  TaskTools::Forget(LoadVehicleThumbnail(motorbike));
  SelectFirstButton(this);
}

engine::Task<void> UIUnlockMotorbike::LoadVehicleThumbnail(std::string vehicleId) {
  const VehicleDatabase* db = Vehicles();
  const VehicleInfo* info = db ? db->TryGet(vehicleId) : nullptr;
  if (!info || !info->spThumbnailRef.RuntimeKeyIsValid()) co_return;
  Release(thumbnailHandle_, generation_);
  const uint64_t ticket = generation_.Next();
  std::vector<engine::Ref<engine::UiImage>> images;
  images.push_back(imgMoto);
  engine::Task<void> load =
      LoadThumbnail(this, info->spThumbnailRef, vehicleId, generation_, ticket, thumbnailHandle_, images, nullptr);
  co_await std::move(load);
}

// Drops the picture on leaving, and makes a load still under way discard its result.
void UIUnlockMotorbike::ExitScreen() { Release(thumbnailHandle_, generation_); }

void UIUnlockMotorbike::Button_GoToGarage() {
  // Copied so that the continuation does not depend on this screen, which may have changed or gone
  // by the time an interstitial ends.
  const std::string id = motorbikeShown;
  OpenAfterInterstitial(mustShowInterstitial, [id] { OpenGarageByName(id); });
}

}  // namespace game

/*
 * Runs the store, rate-us, ad-failed, download-failed and loading screens and the start-up ring.
 * Button handlers play a click, ask the hooks whether an outside manager exists, and then act or
 * fall back to the back action. Callbacks that can outlive a call hold a checked reference or a
 * copy, because switching screens can destroy the screen or clear its fields. The two ring
 * animations loop without end, so each is killed explicitly when its owner exits or is destroyed.
 */
#include "game/screens/small_screens.h"

#include "engine/anim/ease.h"
#include "engine/core/log.h"
#include "engine/core/task.h"
#include "game/core/progression_data.h"
#include "game/core/task_tools.h"
#include "game/core/torvel.h"
#include "game/race/game_category.h"
#include "game/race/manager_gameplay.h"
#include "game/screens/screen_hooks.h"
#include "game/screens/ui_keyboard.h"
#include "game/ui/ui_system.h"

namespace game {

namespace {

// The store's label and the actual grant both come from here, so the amount shown and the amount
// paid agree. Without race data it is 0.
int VideoReward() {
  const RaceData* data = RaceServices::Get().Data();
  return data ? data->ActionPhase().continueRewardMax : 0;
}

// The result starts as the fallback and is returned even when parsing fails, which relies on
// ParseEase leaving it alone for an unknown name.
engine::Ease EaseNamed(const std::string& name, engine::Ease fallback) {
  engine::Ease e = fallback;
  if (!engine::ParseEase(name, e))
    engine::Log::Warning("[UI] Unknown ease '{0}'; {1} is used", name, engine::EaseName(fallback));
  return e;
}

}  // namespace

// ---- store

void UIStore::EnterScreen() {
  if (txtSCVideoReward) txtSCVideoReward->text = Torvel::StringUtils::DotsFormat(VideoReward());
  // The video offer exists only while there is an ads manager to play the video.
  if (engine::Transform* offer = transform().Find("Panel/VideoButton")) {
    const bool offered = hooks::AdsManagerExists();
    if (offer->gameObject()->activeSelf() != offered) offer->gameObject()->SetActive(offered);
  }
  SelectFirstButton(this);
}

void UIStore::AddSC() {
  if (!hooks::AdsManagerExists()) {
    hooks::PlayClickErrorSfx();
    engine::Log::Error("Manager ads is null");
    return;
  }
  // On failure the store reopens itself with its own back action, so its back still leads where
  // it did.
  engine::Ref<UIStore> self(this);
  // Copied now because the failure callback may run after the store has been left, when the member
  // may no longer hold this action.
  const UI::BackAction back = backAction;
  const bool shown = hooks::ShowRewardedVideo(
      [self] {
        if (self) self->OnRewardedSC();
      },
      [self, back] {
        if (!self) return;
        if (UI::UISystem* ui = UI::UISystem::Instance())
          ui->SetScreen(static_cast<UI::UIScreenBack<>*>(self.get()), back);
      });
  if (shown)
    hooks::PlayClickSfx();
  else
    hooks::PlayClickErrorSfx();
}

void UIStore::OnRewardedSC() {
  ProgressionData* progression = RaceServices::Get().Progression();
  if (!progression) {
    engine::Log::Error("[UI] The store's reward has no player record to go to");
    return;
  }
  // Read before the change, since the event reports the amounts on both sides of it: with 500 held
  // and a reward of 200 it carries 200, 500 and 700.
  const int before = progression->Currency();
  const int reward = VideoReward();
  progression->SetCurrency(before + reward);
  if (hooks::AnalyticsManagerExists())
    hooks::LogEvent(analytics::CurrencyEarned(RaceReadings::Now(), reward, std::string("video_reward"), before,
                                              progression->Currency()));
  // Saving comes last so that the stored record already includes the reward.
  RaceServices::Get().SaveGame(false);
}

void UIStore::Button_Back() {
  hooks::PlayClickSfx();
  Back();
}

// ---- ad failed

void UIAdFailed::EnterScreen() { SelectFirstButton(this); }

// ---- rate us

void UIRateUs::EnterScreen() {
  UI::UIScreenBack<>::EnterScreen();
  once = false;
  SelectFirstButton(this);
}

// Gate shared by both buttons: the first press per showing sets the flag, logs the choice and
// returns true. Later presses still click but return false, so neither the event nor the back
// action can run twice. EnterScreen rearms it.
bool UIRateUs::Choose(const char* value) {
  hooks::PlayClickSfx();
  if (once) return false;
  once = true;
  hooks::LogEvent(analytics::RateUs(value));
  return true;
}

void UIRateUs::Button_Accept() {
  if (!Choose("rate_us")) return;
  UI::BackAction back = backAction;
  if (hooks::GamesServicesManagerExists()) {
    // The local copy is moved away, so the backAction member keeps its value.
    ScreenServices::Get().showInAppReview(std::move(back));
  } else if (back) {
    back();
  }
}

void UIRateUs::Button_Cancel() {
  if (!Choose("not_now")) return;
  UI::BackAction back = backAction;
  if (back) back();
}

// ---- download failed

void UIDownloadFailed::EnterScreen(UI::BackAction retry) {
  retryAction = std::move(retry);
  SelectFirstButton(this);
}

// Dropping the retry releases whatever it captured and keeps it from leaking into a later showing.
void UIDownloadFailed::ExitScreen() { retryAction = nullptr; }

namespace {
// Runs the retry once the back action's switch has left `screen`, or once no screen has been
// loading for a few frames (a switch that failed or was dropped).
engine::Task<void> RetryAfterBackSwitch(uint64_t screenId, UI::BackAction retry) {
  // Ends after four idle frames in a row: the count goes 0, 1, 2, 3, 4 and the loop stops at 4. A
  // frame that is still loading sets it back to 0, so a slow switch is waited out however long it
  // takes.
  for (int idleFrames = 0; idleFrames <= 3;) {
    co_await engine::Await::NextFrame();
    UI::UISystem* ui = UI::UISystem::Instance();
    // Compares ids, not pointers, so the pop-up may be destroyed during the wait. A missing
    // navigator or current screen also ends it, and the retry still runs.
    if (!ui || !ui->CurrentScreen() || ui->CurrentScreen()->InstanceId() != screenId) break;
    idleFrames = ui->IsLoading() ? 0 : idleFrames + 1;
  }
  retry();
}
}  // namespace

void UIDownloadFailed::Btn_Retry() {
  hooks::PlayClickSfx();
  // The switch the back action makes exits this screen, which clears both: keep copies.
  UI::BackAction retry = retryAction;
  UI::BackAction back = backAction;
  if (back) back();
  // Without a retry the button acts as a plain back.
  if (!retry) return;
  UI::UISystem* ui = UI::UISystem::Instance();
  if (!ui || ui->CurrentScreen() != this) {
    // The back action switched away at once: the screen it opened is on top, the retry may act.
    retry();
    return;
  }
  TaskTools::Forget(RetryAfterBackSwitch(InstanceId(), std::move(retry)));
}

// ---- loading

void UILoading::EnterScreen() {
  if (progressFill) progressFill->fillAmount = 0.f;
  const int id = int(InstanceId());
  // Clears a loop left from an earlier entry; otherwise two endless sequences would drive the same
  // rings.
  engine::Tweens::Kill(id);
  engine::Ref<engine::UiImage> in = sliderCircleBarIn, out = sliderCircleBarOut;
  auto show = [](const engine::Ref<engine::UiImage>& ring, bool on, float value) {
    if (!ring) return;
    ring->gameObject()->SetActive(on);
    ring->fillAmount = value;
  };
  auto setter = [](engine::Ref<engine::UiImage> ring) {
    return [ring](float v) {
      if (ring) ring->fillAmount = v;
    };
  };
  engine::Sequence seq = engine::NewSequence();
  seq.AppendCallback([=] {
    show(in, true, 0.f);
    show(out, false, 1.f);
  });
  seq.Append(
      engine::TweenFromTo(setter(in), 0.f, 1.f, animationInTime).SetEase(EaseNamed(easingIn, engine::Ease::InOutQuad)));
  // The swap happens while both rings are full, so it causes no visible jump. With the default
  // times one cycle lasts 0.7 + 0.7 = 1.4 s and ends empty, just where the next one begins.
  seq.AppendCallback([=] {
    show(in, false, 1.f);
    show(out, true, 1.f);
  });
  seq.Append(engine::TweenFromTo(setter(out), 1.f, 0.f, animationOutTime)
                 .SetEase(EaseNamed(easingOut, engine::Ease::InOutQuad)));
  seq.SetLoops(-1).SetId(id);
}

void UILoading::ExitScreen() {
  if (progressFill) progressFill->fillAmount = 0.f;
  engine::Tweens::Kill(int(InstanceId()));
}

void UILoading::SetProgress(float progress) {
  UI::UISystem* ui = UI::UISystem::Instance();
  if (!ui || ui->CurrentScreen() != this) return;
  // Out-of-range reports are clamped, so 1.3 shows as a full bar.
  if (progressFill) progressFill->fillAmount = std::clamp(progress, 0.f, 1.f);
}

// ---- start-up ring

void UIInitLoading::Start() {
  engine::Ref<engine::UiImage> fill = loadingIndicatorFill;
  auto set = [fill](float v) {
    if (fill) fill->fillAmount = v;
  };
  loadingSequence_ = engine::NewSequence();
  loadingSequence_.AppendCallback([fill] {
    if (fill) fill->fillClockwise = true;
  });
  loadingSequence_.Append(engine::TweenFromTo(set, 0.f, 1.f, 0.7f).SetEase(engine::Ease::InQuint));
  // The direction flips while the ring is full, where it cannot be seen. The first callback sets
  // it back at the start of each loop, because the previous pass left it anticlockwise.
  loadingSequence_.AppendCallback([fill] {
    if (fill) fill->fillClockwise = false;
  });
  loadingSequence_.Append(engine::TweenFromTo(set, 1.f, 0.f, 1.f).SetEase(engine::Ease::OutExpo));
  loadingSequence_.SetLoops(-1).SetId(std::string(kSequenceId));
}

void UIInitLoading::OnDestroy() { loadingSequence_.Kill(); }

}  // namespace game

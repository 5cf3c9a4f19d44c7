/*
 * Drives the race's on-screen markers: the stage label, the objective read-out and the police
 * light bar with its siren. StageDisplay rewrites its label once the configuration is loaded and
 * again on race resets. ObjectiveDistanceVisualizer chooses titles and handlers from the type of
 * the mode given to SetReference, then polls that mode from Update and plays tween pulses.
 * PoliceLights builds a paused light sequence that the gameplay status starts and stops. The event
 * handlers capture `this`, so each class drops its subscriptions in OnDestroy.
 */
#include "game/race/race_markers.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/content.h"
#include "engine/core/log.h"
#include "game/core/manager_audio.h"
#include "game/core/progression_data.h"
#include "game/core/torvel.h"
#include "game/race/game_category.h"
#include "game/race/game_modes.h"
#include "game/race/manager_gameplay.h"
#include "game/race/player_controller.h"
#include "game/race/world_label.h"

namespace game {

namespace {

void SetText(const engine::Ref<engine::Text>& label, const std::string& text) {
  // Writes only on a difference, so the periodic refresh leaves an unchanged label alone.
  if (label && label->text != text) label->text = text;
}

// Tweens of a label's alpha, a group's alpha, a transform's scale; each does nothing once its
// target is gone.
engine::Tween FadeText(engine::Ref<engine::Text> t, float to, float duration) {
  return engine::TweenFloat([t] { return t ? t->color.a : 0.f; },
                            [t](float a) {
                              if (t) t->color.a = a;
                            },
                            to, duration);
}

engine::Tween FadeGroup(engine::Ref<engine::CanvasGroup> g, float to, float duration) {
  return engine::TweenFloat([g] { return g ? g->alpha : 0.f; },
                            [g](float a) {
                              if (g) g->alpha = a;
                            },
                            to, duration);
}

// Only x and y go to `to`; z is always driven to 1.
engine::Tween ScaleTo(engine::Ref<engine::GameObject> go, float to, float duration) {
  return engine::TweenVec3([go] { return go ? go->transform().localScale : glm::vec3(1.f); },
                           [go](glm::vec3 s) {
                             if (go) go->transform().localScale = s;
                           },
                           glm::vec3(to, to, 1.f), duration);
}

// Alpha is part of the tweened value, so the target's alpha replaces the label's own.
engine::Tween ColorTo(engine::Ref<engine::Text> t, const engine::Color& to, float duration) {
  return engine::TweenColor(
      [t] { return t ? glm::vec4(t->color.r, t->color.g, t->color.b, t->color.a) : glm::vec4(1.f); },
      [t](glm::vec4 c) {
        if (t) t->color = engine::Color(c.r, c.g, c.b, c.a);
      },
      glm::vec4(to.r, to.g, to.b, to.a), duration);
}

engine::GameObject* ObjectOf(const engine::Component* c) { return c ? c->gameObject() : nullptr; }

// "+ t s": the time step rounded to a whole second (halves to even), never below 0.
std::string ExtraSecondsText(float timeStep) {
  double t = double(timeStep);
  if (!(t >= 0.0)) t = 0.0;  // negative or NaN
  // The cap keeps the rounding below within range, for infinity too.
  t = std::min(t, 2147483647.0);
  // llrint follows the current rounding mode, by default halves to even: 2.5 gives "+ 2 s" and 3.5
  // gives "+ 4 s".
  return "+ " + std::to_string(std::llrint(t)) + " s";
}

}  // namespace

// ------------------------------------------------------------------ StageDisplay

std::string StageDisplay::StageText(const GameCategory* category, const ProgressionData* progression) {
  // No category, or one whose name matches none of the cases, gives an empty text.
  if (!category) return "";
  const std::string kind = category->PlayListName();
  // Indices count from 0 and the label from 1, so index 4 reads "STAGE 5". Without a record the
  // label falls back to stage 1.
  if (kind == "CareerMode") return "STAGE " + std::to_string((progression ? progression->LevelIndex() : 0) + 1);
  if (kind == "EliteMode") return "ELITE " + std::to_string((progression ? progression->EliteLevelIndex() : 0) + 1);
  if (kind == "LeagueMode")
    return "<color=#C1FF32>BEST SCORE</color>\n" +
           Torvel::StringUtils::DotsFormat(progression ? progression->BestScore() : 0);
  if (kind == "BonusMode") return "BONUS";
  return "";
}

// An assigned `race` takes precedence over the global manager.
RaceEvents* StageDisplay::Race() const { return race ? race : ManagerGameplay::Instance(); }

void StageDisplay::SetStage() {
  RaceEvents* r = Race();
  const std::string text = StageText(r ? r->CurrentGameCategory() : nullptr, RaceServices::Get().Progression());
  if (txtStage) txtStage->text = text;
}

void StageDisplay::Start() {
  // Subscribed before the wait for the configuration, so a reset in the meantime still refreshes
  // the label. If there is no race at this point, only the coroutine sets it.
  if (RaceEvents* r = Race()) resetSubscription_ = r->GameReset().Subscribe([this] { SetStage(); });
  // The record and the category are read once the configuration is ready.
  StartCoroutine(SetStageWhenReady());
}

// Yields until Data() is available, then sets the label once; later changes arrive through the
// reset subscription.
engine::Coroutine StageDisplay::SetStageWhenReady() {
  while (!RaceServices::Get().Data()) co_yield nullptr;
  SetStage();
}

void StageDisplay::OnDestroy() { resetSubscription_.Reset(); }

// ------------------------------------------------------------------ ObjectiveDistanceVisualizer

void ObjectiveDistanceVisualizer::SetReference(GameMode* mode) {
  // Binding again replaces the league handlers of the previous binding.
  leagueSubscriptions_.Clear();
  gameMode_ = mode;
  // A null mode unbinds: the handlers are already gone, UpdateText returns early and the labels
  // keep their last text.
  if (!mode) return;
  auto* league = dynamic_cast<League*>(mode);
  // The two panels exclude each other: the league panel for League, the objective title for other
  // modes.
  if (goTitleObjectiveMode) goTitleObjectiveMode->SetActive(!league);
  if (goLeagueMode) goLeagueMode->SetActive(league != nullptr);

  if (dynamic_cast<TimeTrial*>(mode)) {
    SetText(txtObjective, "Finish line in");
  } else if (dynamic_cast<Checkpoint*>(mode)) {
    // Starts from the mode's present count, so the UpdateText call at the end of the binding
    // doesn't pulse for checkpoints already passed.
    previousCheckpointValue_ = mode->CurrentValue();
    // The value counts passed checkpoints and the title names the next: 2 passed of 5 reads
    // "Checkpoint 3/5 in".
    SetText(txtObjective,
            "Checkpoint " + std::to_string(mode->CurrentValue() + 1) + "/" + std::to_string(mode->Goal()) + " in");
  } else if (dynamic_cast<Overtakes*>(mode)) {
    SetText(txtObjective, "Overtakes left");
  } else if (dynamic_cast<ComboChain*>(mode)) {
    SetText(txtObjective, "Combos left");
  } else if (league) {
    RaceEvents* r = race ? race : ManagerGameplay::Instance();
    RiderEvents* p = rider ? rider : PlayerController::Instance();
    if (r) leagueSubscriptions_ += r->GameReset().Subscribe([this] { LeagueReset(); });
    if (p) {
      // An overtake on either side gives two flashes at 1.25 scale; a booster gives a single flash
      // at 1.75.
      leagueSubscriptions_ += p->OvertakeLeft().Subscribe([this] { ScorePulse(2, 1.25f); });
      leagueSubscriptions_ += p->OvertakeRight().Subscribe([this] { ScorePulse(2, 1.25f); });
      if (engine::Event<>* booster = p->BoosterOnActivate())
        leagueSubscriptions_ += booster->Subscribe([this] { ScorePulse(1, 1.75f); });
    }
    SetText(txtObjective, "");
  }
  // Fills the value right away instead of waiting for the next due frame.
  UpdateText();
}

void ObjectiveDistanceVisualizer::Update() {
  // Refreshes on every framesToUpdateText-th call, starting with the first: with 10, at counts 0,
  // 10, 20. The setting is a divisor and must not be 0.
  if (counter_ % framesToUpdateText == 0) UpdateText();
  ++counter_;
}

void ObjectiveDistanceVisualizer::UpdateText() {
  GameMode* mode = gameMode_;
  if (!mode) return;
  if (auto* tt = dynamic_cast<TimeTrial*>(mode)) {
    // The clamp keeps the text at 0 once the distance goes negative.
    SetText(txtCurrentValue, Torvel::StringUtils::DotsFormat(std::max(0, tt->GetDistanceToGoal())) + " m");
  } else if (auto* cp = dynamic_cast<Checkpoint*>(mode)) {
    SetText(txtCurrentValue, Torvel::StringUtils::DotsFormat(std::max(0, cp->GetDistanceToGoal())) + " m");
    // Checkpoints are noticed by polling, so a pulse can lag by a few frames, and two passed
    // between refreshes share one pulse.
    if (cp->CurrentValue() != previousCheckpointValue_)
      CheckpointPulse(cp->CurrentValue(), cp->Goal(), cp->GetTimeStep());
  } else if (dynamic_cast<Overtakes*>(mode) || dynamic_cast<ComboChain*>(mode)) {
    // Shows what is left: a goal of 10 with 7 done reads "3", and going past the goal stays at
    // "0".
    SetText(txtCurrentValue, std::to_string(std::max(0, mode->Goal() - mode->CurrentValue())));
  } else if (dynamic_cast<League*>(mode)) {
    SetText(txtScore, Torvel::StringUtils::DotsFormat(mode->CurrentValue()));
  } else if (dynamic_cast<Bonus*>(mode)) {
    SetText(txtCurrentValue, Torvel::StringUtils::DotsFormat(mode->CurrentValue()));
  }
}

void ObjectiveDistanceVisualizer::CheckpointPulse(int current, int goal, float timeStep) {
  // Stored first so that the next refresh sees no change and the pulse plays once per checkpoint.
  previousCheckpointValue_ = current;
  SetText(txtCheckpointsObjective, "Checkpoint " + std::to_string(current) + "/" + std::to_string(goal));
  SetText(txtObjective, "Checkpoint " + std::to_string(current + 1) + "/" + std::to_string(goal) + " in");
  // The finish counts as a checkpoint too and shows the time step like the others.
  SetText(txtExtraSeconds, ExtraSecondsText(timeStep));

  engine::Ref<engine::RectTransform> extraRect =
      txtExtraSeconds ? txtExtraSeconds->GetComponent<engine::RectTransform>() : nullptr;
  // Start of the upward slide; the tween below takes y from -100 to 100 in 1.5 s.
  if (extraRect) extraRect->anchoredPosition = {0.f, -100.f};
  engine::Ref<engine::GameObject> extraGo = ObjectOf(txtExtraSeconds.get());
  engine::Ref<engine::GameObject> groupGo = ObjectOf(canvasGroup_completedCheckpoints.get());
  if (extraGo) extraGo->SetActive(true);
  if (groupGo) {
    groupGo->SetActive(true);
    // An earlier pulse ends with the group at scale 2, so the size has to be put back.
    groupGo->transform().localScale = glm::vec3(1.f);
  }
  if (canvasGroup_completedCheckpoints) canvasGroup_completedCheckpoints->alpha = 0.f;

  // Ends an earlier pulse under this id, which would otherwise drive the same alphas and positions
  // as the new one.
  engine::Tweens::Kill(TweenId());
  engine::Sequence seq = engine::NewSequence();
  seq.SetId(TweenId());
  // The callbacks hold these copies and not `this`, so they don't depend on the component's
  // members.
  engine::Ref<engine::Text> value = txtCurrentValue, title = txtObjective, extra = txtExtraSeconds;
  engine::Ref<engine::CanvasGroup> group = canvasGroup_completedCheckpoints;
  // The value and title fade out by 0.5 s while the group fades in. The group stays until 1 s,
  // then grows and fades by 1.3 s as the value and title return by 1.5 s.
  seq.Insert(0.f, FadeText(value, 0.f, 0.5f));
  seq.Insert(0.f, FadeText(title, 0.f, 0.5f));
  // The previous pulse left this label at alpha 0.
  seq.InsertCallback(0.f, [extra] {
    if (extra) extra->color.a = 1.f;
  });
  seq.Insert(0.f, FadeGroup(group, 1.f, 0.5f));
  seq.Insert(0.f, engine::TweenFloat([extraRect] { return extraRect ? extraRect->anchoredPosition.y : 0.f; },
                                     [extraRect](float y) {
                                       if (extraRect) extraRect->anchoredPosition.y = y;
                                     },
                                     100.f, 1.5f));
  seq.Insert(1.f, FadeGroup(group, 0.f, 0.3f));
  seq.Insert(1.f, ScaleTo(groupGo, 2.f, 0.3f));
  seq.Insert(1.f, FadeText(value, 1.f, 0.5f));
  seq.Insert(1.f, FadeText(title, 1.f, 0.5f));
  seq.Insert(1.f, FadeText(extra, 0.f, 0.5f));
  seq.OnComplete([extraGo, groupGo] {
    if (extraGo) extraGo->SetActive(false);
    if (groupGo) groupGo->SetActive(false);
  });
}

// Removes the overtake and booster handlers along with the reset handler that called it, so score
// pulses return only when SetReference binds a league again.
void ObjectiveDistanceVisualizer::LeagueReset() { leagueSubscriptions_.Clear(); }

void ObjectiveDistanceVisualizer::ScorePulse(int flashes, float scale) {
  engine::Ref<engine::Text> score = txtScore;
  if (!score) return;
  engine::Ref<engine::GameObject> scoreGo = score->gameObject();
  engine::Sequence seq = engine::NewSequence();
  seq.SetId(TweenId());
  // A flash takes 0.5 s, 0.3 to the score colour and 0.2 back to white, so two last 1 s. The
  // scaling below runs once, within the first 0.5 s.
  for (int i = 0; i < flashes; ++i) {
    seq.Append(ColorTo(score, colorScore, 0.3f));
    seq.Append(ColorTo(score, engine::Color::White(), 0.2f));
  }
  seq.Insert(0.f, ScaleTo(scoreGo, scale, 0.3f).SetEase(engine::Ease::OutBack));
  seq.Insert(0.3f, ScaleTo(scoreGo, 1.f, 0.2f).SetEase(engine::Ease::OutQuint));
  // Restores size and colour, so a pulse killed midway doesn't leave the score enlarged or tinted.
  seq.OnKill([score, scoreGo] {
    if (scoreGo) scoreGo->transform().localScale = glm::vec3(1.f);
    if (score) score->color = engine::Color::White();
  });
}

void ObjectiveDistanceVisualizer::OnDestroy() {
  leagueSubscriptions_.Clear();
  // Both kinds of pulse carry this id, so one call ends them all.
  engine::Tweens::Kill(TweenId());
}

// ------------------------------------------------------------------ PoliceLights

void PoliceLights::Start() {
  LightsOff();
  // Built before subscribing, so the status handler finds the sequence ready.
  BuildSequence();
  RaceEvents* r = race ? race : ManagerGameplay::Instance();
  if (r) statusSubscription_ = r->GameplayStatusChange().Subscribe([this](bool on) { OnGameplayStatusChange(on); });
}

void PoliceLights::LightsOff() {
  for (auto& step : lightSteps)
    if (step.light) step.light->SetEnabled(false);
}

void PoliceLights::BuildSequence() {
  if (lightSeq_.IsActive()) lightSeq_.Kill();
  // With no steps the sequence stays unset, and a status change then affects only the siren.
  if (lightSteps.empty()) return;
  lightSeq_ = engine::NewSequence();
  lightSeq_.SetId(std::string(kSequenceId));
  for (auto& step : lightSteps) {
    // A step whose light is gone still takes its time, which keeps the rhythm of the others.
    engine::Ref<engine::Renderer> light = step.light;
    lightSeq_.AppendCallback([light] {
      if (light) light->SetEnabled(true);
    });
    // Steps run one after another: times of 0.2 and 0.3 make a 0.5 s loop with one light lit at a
    // time. Negative times count as 0.
    lightSeq_.AppendInterval(std::max(0.f, step.time));
    lightSeq_.AppendCallback([light] {
      if (light) light->SetEnabled(false);
    });
  }
  lightSeq_.SetLoops(-1);
  // The tween library would start it at once; the bar stays dark until the race runs.
  lightSeq_.Pause();
}

void PoliceLights::OnGameplayStatusChange(bool running) {
  if (running) {
    if (lightSeq_.IsActive() && !lightSeq_.IsPlaying()) lightSeq_.Play();
    SetSirenPlaying(true);
  } else {
    if (lightSeq_.IsPlaying()) {
      lightSeq_.Pause();
      // Pausing can stop the sequence in the middle of a step, with that step's light still on.
      LightsOff();
    }
    SetSirenPlaying(false);
  }
}

void PoliceLights::SetSirenPlaying(bool playing) {
  ManagerAudio* audio = ManagerAudio::Instance();
  if (!audio) return;
  engine::AudioSource* siren = siren_.get();
  if (!siren) {
    // The source is created on the first request to play, so stopping before that has nothing to
    // do.
    if (!playing) return;
    auto clip = engine::Content::LoadNow<engine::AudioClip>(kSirenClip);
    // siren_ stays empty when the clip can't be loaded, so the next start tries again.
    if (!clip) return;
    siren = gameObject()->AddComponent<engine::AudioSource>();
    siren->SetClip(clip);
    siren->SetLoop(true);
    siren->SetOutput(ManagerAudio::SoundMixerGroup());
    siren_ = siren;
  }
  if (!playing) {
    siren->Pause();
  } else if (siren->IsPaused()) {
    // A paused siren continues where it stopped; one already playing is left alone, so a repeated
    // start doesn't restart the sound.
    siren->UnPause();
  } else if (!siren->IsPlaying()) {
    siren->Play();
  }
}

void PoliceLights::OnDestroy() {
  statusSubscription_.Reset();
  // The sequence loops without end and would go on running after the component is gone.
  if (lightSeq_.IsActive()) lightSeq_.Kill();
}

}  // namespace game

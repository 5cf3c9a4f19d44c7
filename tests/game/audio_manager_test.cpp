// The audio manager on the game's own mixer and sounds: start-up, the toggles and their stored
// preferences, overrides and their recovery, music, one-shots and the screens' hooks.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/audio_system.h"
#include "engine/core/content.h"
#include "engine/core/object.h"
#include "game/core/game_config.h"
#include "game/core/manager_audio.h"
#include "game/race/race_markers.h"
#include "game/screens/screen_hooks.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

class AudioManagerTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    StartEngine();
  }

  // Creates the manager, sets its mixer and click sound before Init, and steps up to 30 frames
  // until InitSuccess. The subscriber checks that the callback has already run, and the counts
  // afterwards check that each came exactly once. These are non-fatal checks, so the manager is
  // returned even when one of them fails.
  ManagerAudio* Start(const std::string& mixer = "audio/mixer") {
    engine::GameObject* go = engine::GameObject::Create("ManagerAudio");
    auto* audio = go->AddComponent<ManagerAudio>();
    audio->audioMixerReference.address = mixer;
    audio->clipClickSfx = engine::Content::LoadNow<engine::AudioClip>("audio/ui/click");
    int callbacks = 0, successes = 0;
    auto token = audio->InitSuccess.Subscribe([&](ManagerBase*) {
      EXPECT_EQ(callbacks, 1) << "the callback comes before InitSuccess";
      ++successes;
    });
    audio->Init([&] { ++callbacks; });
    EXPECT_TRUE(StepUntil([&] { return successes > 0; }, 30));
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(successes, 1);
    return audio;
  }
};

TEST_F(AudioManagerTest, StartUpFindsTheGroupsAndAppliesTheStoredToggles) {
  // The stored choices are written before Start, because start-up is what reads them and sets the
  // mixer.
  GameConfig::SetMusicActive(false);
  GameConfig::SetSoundActive(true);
  ManagerAudio* audio = Start();
  ASSERT_EQ(ManagerAudio::Instance(), audio);
  for (auto [group, path] : {std::pair{ManagerAudio::MusicMixerGroup(), "Master/Music"},
                             {ManagerAudio::SoundMixerGroup(), "Master/Sound"},
                             {ManagerAudio::EngineMixerGroup(), "Master/Sound/Engine"},
                             {ManagerAudio::SfxMixerGroup(), "Master/Sound/Drivetrain/Sfx"},
                             {ManagerAudio::WindMixerGroup(), "Master/Sound/Drivetrain/Wind"}})
    EXPECT_EQ(audio->Mixer()->GroupPath(group), path);
  for (const char* name : {"Music", "Sound", "Engine", "LowPassFreqEngine", "LowPassFreqDrivetrain", "LowPassFreqMusic",
                           "MusicPitch", "SoundPitch"})
    EXPECT_TRUE(audio->Mixer()->HasParameter(name)) << name;
  // Off is -80 dB. Sound is on and stands at 0 dB after start-up, while switching music on further
  // down gives -6 dB, so "on" isn't one common level.
  EXPECT_FLOAT_EQ(audio->XposedParameterValue("Music"), -80.f);
  EXPECT_FLOAT_EQ(audio->XposedParameterValue("Sound"), 0.f);
  EXPECT_FALSE(ManagerAudio::MusicActive());
  EXPECT_TRUE(ManagerAudio::SoundActive());
  // Toggling on later sets -6 dB and stores the choice.
  audio->SetActiveMusic(true);
  EXPECT_FLOAT_EQ(audio->XposedParameterValue("Music"), -6.f);
  EXPECT_TRUE(GameConfig::MusicActive());
  audio->SetActiveSound(false);
  EXPECT_FLOAT_EQ(audio->XposedParameterValue("Sound"), -80.f);
  EXPECT_FALSE(GameConfig::SoundActive());
  // A second Init only reports success again.
  int again = 0;
  // No frame is stepped before the count is checked, so the second Init has to call back at once.
  audio->Init([&] { ++again; });
  EXPECT_EQ(again, 1);
}

TEST_F(AudioManagerTest, OverridesRememberTheValueBeforeTheFirstAndRecoverForgetsIt) {
  ManagerAudio* audio = Start();
  // The mixer's own level, read before any override; both recover steps for "Engine" must return
  // to it.
  const float engine = audio->XposedParameterValue("Engine");
  // This local type hides the fixture's Step inside the test. No frame passes between the steps
  // below, so each override and recover has to be readable at once.
  struct Step {
    const char* name;
    bool recover;
    float value;
    float expected;
  };
  // The steps run in order on one manager. "Engine" goes to -50 and then -16.5, and recover
  // returns to the level before -50, not to -50. The second recover finds nothing remembered and
  // changes nothing. An unknown name is ignored and reads back as NaN.
  const Step steps[] = {
      {"Engine", false, -50.f, -50.f},
      {"Engine", false, -16.5f, -16.5f},
      {"Engine", true, 0, engine},
      {"Engine", true, 0, engine},
      {"LowPassFreqMusic", false, 1200, 1200},
      {"LowPassFreqMusic", true, 0, 22000},
      // The toggle at start-up was the first override of "Music": a recover (the bullet time's
      // end) returns to the mixer's authored value, which is the toggle's "on" level.
      {"Music", false, -20.f, -20.f},
      {"Music", true, 0, -6.f},
      {"Music", false, -12.f, -12.f},
      {"Music", true, 0, -6.f},
      {"NoSuchParameter", false, 3.f, NAN},
  };
  for (const Step& s : steps) {
    if (s.recover)
      audio->RecoverXposedParameterValue(s.name);
    else
      audio->SetXposedParameterFloat(s.name, s.value);
    // NaN is unequal even to itself, so the unknown parameter needs its own check.
    if (std::isnan(s.expected))
      EXPECT_TRUE(std::isnan(audio->XposedParameterValue(s.name))) << s.name;
    else
      EXPECT_FLOAT_EQ(audio->XposedParameterValue(s.name), s.expected) << s.name << (s.recover ? " recovered" : "");
  }
}

TEST_F(AudioManagerTest, PlayMusicResumesTheSameClipAndRestartsOtherwise) {
  ManagerAudio* audio = Start();
  // Without a cross-fade a restart leaves no second voice fading out, so the cases below see a
  // single piece of music.
  audio->musicCrossFadeSeconds = 0.f;
  const auto race = engine::Content::LoadNow<engine::AudioClip>("audio/music/race_1");
  const auto menu = engine::Content::LoadNow<engine::AudioClip>("audio/music/menu");
  ASSERT_TRUE(race && menu);
  engine::AudioSource* music = audio->MusicSource();
  audio->PlayMusic(race, true);
  Step(60);
  const double playing = music->Time();
  EXPECT_GT(playing, 0.5);
  struct Case {
    // The three flags say whether to pause first, what to pass for resume, and whether to ask for
    // the other clip. Only the same clip with resume set goes on from its place; a different clip
    // starts from the beginning even with resume.
    const char* what;
    bool pause, resume, other;
    bool restarts;
  };
  const Case cases[] = {{"playing, resume", false, true, false, false},
                        {"paused, resume", true, true, false, false},
                        {"playing, no resume", false, false, false, true},
                        {"another clip, resume", false, true, true, true}};
  for (const Case& c : cases) {
    Step(30);
    if (c.pause) audio->PauseMusic();
    Step(c.pause ? 30 : 0);
    // Read after the pause and its 30 frames, right before PlayMusic, so it is the place a resume
    // has to continue from.
    const double before = music->Time();
    audio->PlayMusic(c.other ? menu : race, c.resume);
    Step(1);
    EXPECT_TRUE(music->IsPlaying()) << c.what;
    // Thirty frames have played since the last restart, so the position is well past 0.1 and a
    // restart can't be mistaken for a resume.
    if (c.restarts)
      EXPECT_LT(music->Time(), 0.1) << c.what;
    else
      EXPECT_NEAR(music->Time(), before, 0.1) << c.what;
    // Puts the race music back at its start and playing, so every case begins from the same state.
    audio->PlayMusic(race, false);
  }
  // With a cross-fade the new clip starts while the old one fades out.
  audio->musicCrossFadeSeconds = 0.5f;
  Step(1);  // the last restart's old voice has gone
  const int voices = engine::AudioSystem::ActiveVoiceCount();
  audio->PlayMusic(menu, false);
  EXPECT_EQ(engine::AudioSystem::ActiveVoiceCount(), voices + 1);
  // Long enough for the half-second fade to finish; the old clip's voice must then be released and
  // only the new one remain.
  Step(45);
  EXPECT_EQ(engine::AudioSystem::ActiveVoiceCount(), voices);
  EXPECT_EQ(music->Clip(), menu);
}

TEST_F(AudioManagerTest, HooksAndOneShotsPlayThroughTheManagerWhenItExists) {
  // No manager: the hooks do nothing.
  hooks::PlayClick();
  hooks::SetMixerParameter("Engine", -50.f);
  EXPECT_EQ(engine::AudioSystem::ActiveVoiceCount(), 0);
  ManagerAudio* audio = Start();
  hooks::PlayClick();
  hooks::PlayOneShot("audio/ui/coin_tick");
  hooks::PlaySound(AudioClipRef{"audio/race/overtake", {}});
  // Three different routes, the click, a sound by address and a clip reference, each have to take
  // a voice of their own.
  EXPECT_EQ(engine::AudioSystem::ActiveVoiceCount(), 3);
  Step(90);  // every one of them has ended
  EXPECT_EQ(engine::AudioSystem::ActiveVoiceCount(), 0);
  hooks::SetMixerParameter("Engine", -50.f);
  EXPECT_FLOAT_EQ(audio->XposedParameterValue("Engine"), -50.f);
  hooks::RecoverMixerParameter("Engine");
  // The mixer's own level for "Engine", remembered when the hook set the override.
  EXPECT_FLOAT_EQ(audio->XposedParameterValue("Engine"), -4.f);
}

TEST_F(AudioManagerTest, ThePoliceSirenPlaysWhileTheRaceRunsOnTheSoundGroup) {
  engine::GameObject* bar = engine::GameObject::Create("PoliceBar");
  auto* lights = bar->AddComponent<PoliceLights>();
  engine::World::Activate(bar);
  // Without an audio manager the siren stays silent.
  lights->OnGameplayStatusChange(true);
  EXPECT_FALSE(bar->GetComponent<engine::AudioSource>());
  // Back to stopped, so that the next call with true is a new start, this time with a manager
  // present.
  lights->OnGameplayStatusChange(false);
  Start();
  lights->OnGameplayStatusChange(true);
  // The source is looked up only now because PoliceLights adds it on the first start that finds an
  // audio manager.
  auto* siren = bar->GetComponent<engine::AudioSource>();
  ASSERT_TRUE(siren);
  EXPECT_TRUE(siren->IsPlaying());
  EXPECT_TRUE(siren->Loop());
  EXPECT_EQ(siren->Output(), ManagerAudio::SoundMixerGroup());
  Step(30);
  lights->OnGameplayStatusChange(false);
  EXPECT_TRUE(siren->IsPaused());
  // Taken while the siren is paused; the second start must continue from here and not from the
  // beginning of the clip.
  const double at = siren->Time();
  lights->OnGameplayStatusChange(true);
  EXPECT_TRUE(siren->IsPlaying());
  EXPECT_NEAR(siren->Time(), at, 0.02) << "the siren goes on where it stopped";
}

TEST_F(AudioManagerTest, AMixerThatDoesNotLoadIsReplacedBySilenceAndStartUpCompletes) {
  // Start's own checks apply here too: the callback and InitSuccess must arrive in the usual order
  // although the mixer's address leads nowhere.
  ManagerAudio* audio = Start("audio/no_such_mixer");
  ASSERT_TRUE(audio->Mixer());
  // The replacement has the same groups and parameters as a real mixer, so code that routes sounds
  // or sets a filter still finds its target.
  EXPECT_TRUE(ManagerAudio::EngineMixerGroup().IsValid());
  EXPECT_TRUE(audio->Mixer()->HasParameter("LowPassFreqDrivetrain"));
  EXPECT_TRUE(log_.Contains("[AUDIO] Playing through a silent mixer."));
}

}  // namespace

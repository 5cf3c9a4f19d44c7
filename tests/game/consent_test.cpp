// The consent step on the consent SDK stand-in: when the first-layer dialog shows, what each
// answer stores, an SDK that fails or never answers, and the dialog's own buttons and keys.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "engine/core/object.h"
#include "engine/platform/prefs.h"
#include "engine/ui/ui.h"
#include "game/core/custom_prefs.h"
#include "game/services/cmp_launcher.h"
#include "sdk/consent.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/scripted_keys.h"

using namespace game;

namespace {

// Drives the launcher's consent step from Init to its callback, with an SDK whose status, errors
// and silence are set per test. Make puts both components on one object, Run starts the step and
// counts callbacks, and stepping the engine brings up the dialog or ends the step. The tests then
// compare how often the callback ran, the launcher's initialized flag and the answer stored under
// this key, which is read from the live preferences and in one test also from disk.
constexpr const char* kStoredKey = "KT1_0CMP_RESPONSE_KEY";

class ConsentTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // Switched off before StartEngine, because these tests count on finding no stored answer that
    // they did not put there themselves.
    presetStartupAnswers_ = false;
    StartEngine();
  }
  // A launcher with its SDK on one object, the SDK's answers as given.
  CMPLauncher* Make(sdk::ConsentSdk::Options options, float timeout = 10.f) {
    auto* go = engine::GameObject::Create("CMP");
    sdk_ = go->AddComponent<sdk::ConsentSdk>();
    // The options go in before Init runs, so the SDK already knows how to behave when the launcher
    // turns to it.
    sdk_->SetOptions(options);
    auto* launcher = go->AddComponent<CMPLauncher>();
    launcher->consentSdk = sdk_;
    launcher->readyTimeoutSeconds = timeout;
    return launcher;
  }
  // Runs Init; counts the callbacks.
  void Run(CMPLauncher* launcher) {
    // Counting instead of setting a flag lets the tests catch a step that ends twice.
    launcher->Init([this] { ++callbacks_; });
  }
  // The answer in the preferences file on disk.
  std::string SavedAnswer() const {
    // Exceptions are off, so malformed text gives a discarded value that fails is_object and leads
    // to an empty result. The checks run in this order because reading a missing key or a
    // non-string value as text would be an error.
    nlohmann::json j = nlohmann::json::parse(testing_support::ReadFile(data_.Join("prefs.json")), nullptr, false);
    return j.is_object() && j.contains(kStoredKey) && j[kStoredKey].is_string() ? j[kStoredKey].get<std::string>() : "";
  }
  // The wait is bounded, so a dialog that fails to appear fails the caller's assertion and does
  // not hang the run.
  bool DialogUp() {
    return StepUntil([&] { return sdk_->dialog() != nullptr; }, 30);
  }
  // Sets just the two status flags. Callers that need an error, silence or a scripted answer
  // change the returned options before passing them to Make.
  static sdk::ConsentSdk::Options Status(bool banner, bool collect) {
    sdk::ConsentSdk::Options o;
    o.status.bannerRequiredAtLocation = banner;
    o.status.shouldCollectConsent = collect;
    return o;
  }

  // Points at the SDK from the latest Make, so it is empty until a test has called that.
  engine::Ref<sdk::ConsentSdk> sdk_;
  int callbacks_ = 0;
};

struct DecisionCase {
  std::string name;
  bool banner, collect;
  // No value means the key is not written at all, which the test keeps apart from a stored text.
  std::optional<std::string> stored;
  bool shown;
};

class ConsentDecision : public ConsentTest, public ::testing::WithParamInterface<DecisionCase> {};

// The table amounts to this rule: the dialog shows when the banner is required and either consent
// is to be collected or the stored text is not exactly "AcceptAll". So a stored "DenyAll" or
// "Granular" asks again, while "AcceptAll" is asked again only when collect is set.
TEST_P(ConsentDecision, TheDialogShowsOnlyWhereTheBannerIsRequiredAndConsentIsAskedOrMissing) {
  const DecisionCase& c = GetParam();
  // Written before the launcher starts, since the step decides from what is stored at that point.
  if (c.stored) engine::Prefs().SetString(kStoredKey, *c.stored);
  CMPLauncher* launcher = Make(Status(c.banner, c.collect));
  Run(launcher);
  // A fixed number of steps, not a wait for the dialog, because some cases must prove that it
  // stays away.
  Step(10);
  EXPECT_EQ(sdk_->DialogShowing(), c.shown);
  EXPECT_EQ(sdk_->dialog() != nullptr, c.shown);
  EXPECT_EQ(callbacks_, c.shown ? 0 : 1) << "the step ends at once when no dialog shows";
  EXPECT_EQ(launcher->initialized, !c.shown);
  if (!c.shown) {
    // The "<absent>" default tells a missing key from a stored text. Skipping the dialog must
    // leave the store as it was, even when it holds junk such as "0".
    EXPECT_EQ(engine::Prefs().GetString(kStoredKey, "<absent>"), c.stored.value_or("<absent>"));
  }
}

// Stored answers: none, the two the launcher writes, and junk a lax parse would misread ("0" is
// AcceptAll's number, "acceptall" its name in other case).
INSTANTIATE_TEST_SUITE_P(Table, ConsentDecision,
                         ::testing::Values(DecisionCase{"NoBanner_Collect_None", false, true, std::nullopt, false},
                                           DecisionCase{"NoBanner_NoCollect_Granular", false, false, "Granular", false},
                                           DecisionCase{"NoBanner_Collect_Junk", false, true, "0", false},
                                           DecisionCase{"Banner_NoCollect_None", true, false, std::nullopt, true},
                                           DecisionCase{"Banner_NoCollect_AcceptAll", true, false, "AcceptAll", false},
                                           DecisionCase{"Banner_NoCollect_Granular", true, false, "Granular", true},
                                           DecisionCase{"Banner_NoCollect_Zero", true, false, "0", true},
                                           DecisionCase{"Banner_NoCollect_LowerCase", true, false, "acceptall", true},
                                           DecisionCase{"Banner_NoCollect_DenyAll", true, false, "DenyAll", true},
                                           DecisionCase{"Banner_Collect_AcceptAll", true, true, "AcceptAll", true},
                                           DecisionCase{"Banner_Collect_None", true, true, std::nullopt, true}),
                         testing_support::CaseName());

TEST_F(ConsentTest, EachWayOfDismissingTheDialogStoresItsTextOnceAndEndsTheStep) {
  struct Case {
    const char* button;
    const char* stored;
  };
  // Only the accept button stores its own name. Denying, customising and closing all end up as
  // "Granular".
  const Case cases[] = {{"Button_AcceptAll", "AcceptAll"},
                        {"Button_DenyAll", "Granular"},
                        {"Button_Customise", "Granular"},
                        {"Button_Close", "Granular"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // Without this, the "AcceptAll" stored in the first round would keep the dialog from showing
    // in the second.
    engine::Prefs().DeleteAll();
    callbacks_ = 0;
    CMPLauncher* launcher = Make(Status(true, false));
    Run(launcher);
    ASSERT_TRUE(DialogUp());
    // Kept in a local because the second press below needs the object after the first press has
    // begun to close it. No step runs between the two presses.
    engine::GameObject* dialog = sdk_->dialog()->gameObject();
    ASSERT_TRUE(engine::UiHandlers::Invoke(dialog, c.button));
    EXPECT_EQ(callbacks_, 1);
    EXPECT_TRUE(launcher->initialized);
    EXPECT_EQ(engine::Prefs().GetString(kStoredKey), c.stored);
    // A second press on the closing dialog changes nothing.
    engine::UiHandlers::Invoke(dialog, "Button_AcceptAll");
    // The dialog is expected to be gone, and the answer to be on disk, only after these steps.
    Step(2);
    EXPECT_EQ(callbacks_, 1);
    EXPECT_EQ(engine::Prefs().GetString(kStoredKey), c.stored);
    EXPECT_EQ(sdk_->dialog(), nullptr) << "the dialog is gone";
    EXPECT_EQ(SavedAnswer(), c.stored) << "the answer is saved to disk";
    // Removes the launcher together with its SDK, and the step after it lets the destruction
    // finish before the next round builds a new pair.
    engine::Destroy(launcher->gameObject());
    Step();
  }
}

TEST_F(ConsentTest, TheKeyboardAcceptsAllFromTheFirstButtonAndEscapeClosesWithoutConsent) {
  // Declared outside the loop so that both rounds share one scripted device.
  std::optional<engine::ScriptedDevice> keyboard;
  auto step = [this] { Step(); };
  // Return is sent without choosing a button first, so it proves that the accept button is the one
  // selected at the start. Escape must store the same text as the close button.
  for (auto [key, stored] : {std::pair{SDLK_RETURN, "AcceptAll"}, std::pair{SDLK_ESCAPE, "Granular"}}) {
    engine::Prefs().DeleteAll();
    callbacks_ = 0;
    CMPLauncher* launcher = Make(Status(true, false));
    Run(launcher);
    ASSERT_TRUE(DialogUp());
    Step(2);
    testing_support::TapKey(keyboard, key, step);
    EXPECT_EQ(callbacks_, 1) << stored;
    EXPECT_EQ(engine::Prefs().GetString(kStoredKey), stored);
    engine::Destroy(launcher->gameObject());
    Step();
  }
}

TEST_F(ConsentTest, AnInitialisationErrorEndsTheStepWithNothingStored) {
  // With both flags true the dialog would normally show, so its absence here comes from the error
  // alone.
  sdk::ConsentSdk::Options o = Status(true, true);
  o.initError = true;
  CMPLauncher* launcher = Make(o);
  Run(launcher);
  Step(10);
  EXPECT_EQ(callbacks_, 1);
  EXPECT_TRUE(launcher->initialized);
  EXPECT_FALSE(sdk_->DialogShowing());
  // Nothing stored means the question stays open: by the decision table, a missing answer shows
  // the dialog again where the banner is required.
  EXPECT_FALSE(engine::Prefs().HasKey(kStoredKey));
  EXPECT_TRUE(log_.Mentions("[CMP] The consent SDK could not start"));
}

TEST_F(ConsentTest, AnSdkThatNeverAnswersIsGivenUpAfterTheTimeOut) {
  sdk::ConsentSdk::Options o = Status(true, true);
  o.answers = false;
  // Half a second replaces the ten that Make uses by default, which keeps the wait short.
  CMPLauncher* launcher = Make(o, 0.5f);
  Run(launcher);
  ASSERT_TRUE(StepUntil([&] { return callbacks_ > 0; }, 600));
  // Runs on after the callback to show that the time-out does not end the step a second time.
  Step(60);
  EXPECT_EQ(callbacks_, 1);
  EXPECT_TRUE(launcher->initialized);
  EXPECT_FALSE(sdk_->DialogShowing());
  EXPECT_FALSE(engine::Prefs().HasKey(kStoredKey));
  EXPECT_TRUE(log_.Mentions("[CMP] The consent SDK did not answer within"));
}

TEST_F(ConsentTest, ThePlayerMayTakeLongerThanTheTimeOutToAnswer) {
  CMPLauncher* launcher = Make(Status(true, false), 0.5f);
  Run(launcher);
  ASSERT_TRUE(DialogUp());
  // Meant to outlast the half-second limit while the dialog is up and nobody answers.
  Step(120);
  EXPECT_EQ(callbacks_, 0) << "the time-out covers the SDK's start, not the player";
  ASSERT_TRUE(engine::UiHandlers::Invoke(sdk_->dialog()->gameObject(), "Button_AcceptAll"));
  EXPECT_EQ(callbacks_, 1);
  EXPECT_EQ(engine::Prefs().GetString(kStoredKey), "AcceptAll");
  EXPECT_FALSE(log_.Mentions("did not answer"));
}

TEST_F(ConsentTest, AScriptedAnswerDismissesTheDialogByItself) {
  sdk::ConsentSdk::Options o = Status(true, false);
  // Goes through the same mapping as the deny button, so the stored text is "Granular" although
  // the script says "DenyAll". No button is invoked here.
  o.scriptedAnswer = "DenyAll";
  Run(Make(o));
  ASSERT_TRUE(StepUntil([&] { return callbacks_ > 0; }, 30));
  EXPECT_EQ(engine::Prefs().GetString(kStoredKey), "Granular");
}

TEST(ConsentInteractionNames, OnlyTheExactNamesParse) {
  sdk::ConsentInteraction i;
  // A round trip: each name is parsed to a value, and the value must give back the same name.
  for (const char* name : {"AcceptAll", "DenyAll", "Granular", "NoInteraction"}) {
    ASSERT_TRUE(sdk::ParseInteraction(name, i)) << name;
    EXPECT_STREQ(sdk::InteractionName(i), name);
  }
  // Numbers, another letter case and stray spaces are refused, so a damaged preference cannot pass
  // for a real answer.
  for (const char* junk : {"", "0", "2", "acceptall", "AcceptAll ", " Granular", "None"})
    EXPECT_FALSE(sdk::ParseInteraction(junk, i)) << "'" << junk << "'";
}

}  // namespace

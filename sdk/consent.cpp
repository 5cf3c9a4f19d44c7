/*
 * Plays the part of a consent-management SDK: it reports whether consent must be collected, shows
 * a dialog and hands the player's choice to the caller. Options come from SetOptions or, failing
 * that, from the settings at first use. Initialize answers later through the main-thread queue,
 * while ShowFirstLayer loads the dialog and keeps the caller's callback. Button presses, scripted
 * answers and load failures all end in Dismiss, which closes the dialog and reports once.
 * Destroying the component drops the answers still pending.
 */
#include "sdk/consent.h"

#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/reflect.h"
#include "engine/platform/settings.h"
#include "engine/ui/handlers.h"

namespace sdk {

namespace {
constexpr ConsentInteraction kAll[] = {ConsentInteraction::AcceptAll, ConsentInteraction::DenyAll,
                                       ConsentInteraction::Granular, ConsentInteraction::NoInteraction};
}

const char* InteractionName(ConsentInteraction interaction) {
  switch (interaction) {
    case ConsentInteraction::AcceptAll:
      return "AcceptAll";
    case ConsentInteraction::DenyAll:
      return "DenyAll";
    case ConsentInteraction::Granular:
      return "Granular";
    case ConsentInteraction::NoInteraction:
      return "NoInteraction";
  }
  return "NoInteraction";
}

// Matches the exact, case-sensitive names InteractionName gives. On false, out is left untouched;
// empty text matches nothing, which is how an unset scripted answer means none.
bool ParseInteraction(const std::string& text, ConsentInteraction& out) {
  for (ConsentInteraction i : kAll)
    if (text == InteractionName(i)) {
      out = i;
      return true;
    }
  return false;
}

ConsentSdk::Options ConsentSdk::FromSettings() {
  const engine::Settings& s = engine::Settings::Main();
  Options o;
  o.initError = s.GetBool("consent.initError", false);
  o.answers = s.GetBool("consent.answers", true);
  o.status.shouldCollectConsent = s.GetBool("consent.shouldCollectConsent", false);
  o.status.bannerRequiredAtLocation = s.GetBool("consent.bannerRequired", true);
  o.scriptedAnswer = s.GetString("consent.answer");
  ConsentInteraction unused;
  if (!o.scriptedAnswer.empty() && !ParseInteraction(o.scriptedAnswer, unused)) {
    engine::Log::Warning("[CMP] The setting consent.answer names no interaction: the dialog waits for the player");
    // Cleared, so a misspelt answer behaves like an unset one.
    o.scriptedAnswer.clear();
  }
  return o;
}

void ConsentSdk::SetOptions(Options options) {
  options_ = std::move(options);
  optionsSet_ = true;
}

void ConsentSdk::OptionsFromSettingsOnce() {
  // Options set beforehand win over the settings, and the settings are read at most once because
  // SetOptions raises the flag.
  if (!optionsSet_) SetOptions(FromSettings());
}

void ConsentSdk::Initialize(std::function<void(ConsentReadyStatus)> onReady,
                            std::function<void(const std::string&)> onError) {
  OptionsFromSettingsOnce();
  if (!options_.answers) return;  // a hung SDK: neither answer ever comes
  // The weak pointer lets the posted task notice that OnDestroy has reset life_, and return
  // without calling anyone. The options are copied, so a later SetOptions doesn't change an answer
  // already on its way.
  std::weak_ptr<int> life = life_;
  const Options o = options_;
  engine::MainThread::Post([life, o, onReady = std::move(onReady), onError = std::move(onError)] {
    if (life.expired()) return;
    if (o.initError) {
      if (onError) onError("the consent settings could not be loaded");
    } else if (onReady) {
      onReady(o.status);
    }
  });
}

void ConsentSdk::ShowFirstLayer(std::function<void(ConsentInteraction)> onDismiss) {
  OptionsFromSettingsOnce();
  // One dialog at a time: the second caller's onDismiss is dropped uncalled, and the first one
  // stays in place.
  if (showing_) {
    engine::Log::Warning("[CMP] The consent dialog is already open");
    return;
  }
  showing_ = true;
  onDismiss_ = std::move(onDismiss);
  dialogHandle_ = engine::Content::InstantiateAsync(dialogTemplate, &transform(), false);
  std::weak_ptr<int> life = life_;
  engine::Ref<ConsentSdk> self(this);
  // The load may finish after the component was destroyed, so both life and self are checked
  // before anything is used.
  dialogHandle_.OnCompleted([self, life] {
    if (life.expired() || !self) return;
    ConsentSdk* sdk = self.get();
    engine::GameObject* go = sdk->dialogHandle_.IsValid() ? sdk->dialogHandle_.Result().get() : nullptr;
    ConsentDialog* dialog = go ? go->GetComponent<ConsentDialog>() : nullptr;
    if (!dialog) {
      engine::Log::Error("[CMP] The consent dialog '{0}' could not be shown", sdk->dialogTemplate);
      // A dialog that failed to load, or whose object lacks a ConsentDialog, still gives the
      // caller an answer instead of leaving it waiting.
      sdk->Dismiss(ConsentInteraction::NoInteraction);
      return;
    }
    // The owner is set before the object is activated, so a button press finds where to send its
    // answer.
    dialog->owner = sdk;
    sdk->dialog_ = dialog;
    go->SetActive(true);
    ConsentInteraction scripted;
    if (ParseInteraction(sdk->options_.scriptedAnswer, scripted))
      engine::MainThread::Post([self, scripted] {
        if (self) self->Dismiss(scripted);
      });
  });
}

void ConsentSdk::Dismiss(ConsentInteraction interaction) {
  // The first answer wins: a second press or a late scripted answer returns here, so onDismiss
  // runs at most once per dialog.
  if (!showing_) return;
  showing_ = false;
  dialog_ = nullptr;
  if (dialogHandle_.IsValid()) dialogHandle_.Release();
  // Moved to a local and cleared before the call, with showing_ already false, so the callback may
  // itself call ShowFirstLayer without its new callback being overwritten.
  auto done = std::move(onDismiss_);
  onDismiss_ = nullptr;
  engine::Log::Info("[CMP] The consent dialog was dismissed: {0}", InteractionName(interaction));
  if (done) done(interaction);
}

// Closes without reporting: the waiting onDismiss is discarded, not called. Resetting life_ makes
// a pending Initialize answer or dialog load return early.
void ConsentSdk::OnDestroy() {
  life_.reset();
  showing_ = false;
  onDismiss_ = nullptr;
  if (dialogHandle_.IsValid()) dialogHandle_.Release();
}

void ConsentDialog::Answer(ConsentInteraction interaction) {
  // Without an owner the press does nothing.
  if (ConsentSdk* sdk = owner.get()) sdk->Dismiss(interaction);
}

void ConsentDialog::Button_AcceptAll() { Answer(ConsentInteraction::AcceptAll); }
void ConsentDialog::Button_DenyAll() { Answer(ConsentInteraction::DenyAll); }
// Ends the dialog like the other buttons; the caller learns only that the choice was Granular,
// with no details of it.
void ConsentDialog::Button_Customise() { Answer(ConsentInteraction::Granular); }
void ConsentDialog::Button_Close() { Answer(ConsentInteraction::NoInteraction); }

// The registered strings stand apart from the C++ names: renaming a method or field here leaves
// its registered name unchanged until the string is edited too.
void RegisterConsentTypes() {
  using engine::Reflect;
  using engine::UiHandlers;
  Reflect::Component<ConsentSdk>("ConsentSdk").Field("dialogTemplate", &ConsentSdk::dialogTemplate);
  Reflect::Component<ConsentDialog>("ConsentDialog").Base<StandInDialog>();
  UiHandlers::Register<ConsentDialog>("Button_AcceptAll", &ConsentDialog::Button_AcceptAll);
  UiHandlers::Register<ConsentDialog>("Button_DenyAll", &ConsentDialog::Button_DenyAll);
  UiHandlers::Register<ConsentDialog>("Button_Customise", &ConsentDialog::Button_Customise);
  UiHandlers::Register<ConsentDialog>("Button_Close", &ConsentDialog::Button_Close);
}

}  // namespace sdk

#pragma once
// A stand-in for the consent-management SDK: initialisation with a ready or an error answer,
// the ready status, and the first-layer consent dialog drawn in the window.
//
// ConsentSdk is a component of the boot scene. Initialize answers once, at a later frame on the
// main thread: the error answer when the "consent.initError" setting is on, else the ready
// status, whose fields come from the settings "consent.shouldCollectConsent" (false by default)
// and "consent.bannerRequired" (true by default: the desktop build treats every location as one
// that requires the banner, so a first start asks once). With "consent.answers" set to false it
// never answers at all, as a hung SDK would (tests of the caller's time-out).
//
// ShowFirstLayer makes the dialog from its template (`dialogTemplate`, a ConsentDialog with its
// own canvas and event system) under the SDK's object and answers with the interaction that
// dismissed it: accept all, deny all, customise (Granular: the desktop stand-in has no second
// layer) or close (NoInteraction, also Escape and the gamepad's B). The dialog is gone before the
// answer runs. A "consent.answer" setting naming an interaction makes the dialog answer itself
// with it one frame after it shows (headless runs). A dialog that cannot be made answers
// NoInteraction with an error, so its caller is never left waiting. One dialog at a time: a
// second request while one is open is refused with a warning and never answered.
#include <functional>
#include <string>

#include "engine/core/content.h"
#include "engine/core/object.h"
#include "sdk/stand_in_dialog.h"

namespace sdk {

enum class ConsentInteraction { AcceptAll = 0, DenyAll = 1, Granular = 2, NoInteraction = 3 };
const char* InteractionName(ConsentInteraction interaction);
// Exactly one of the four names, case and all; anything else (a number too) is no interaction.
bool ParseInteraction(const std::string& text, ConsentInteraction& out);

struct ConsentReadyStatus {
  bool shouldCollectConsent = false;
  bool bannerRequiredAtLocation = true;
};

class ConsentDialog;

class ConsentSdk : public engine::Component {
 public:
  struct Options {
    bool initError = false;
    bool answers = true;
    ConsentReadyStatus status;
    std::string scriptedAnswer;  // an interaction name, or empty
  };
  static Options FromSettings();

  std::string dialogTemplate = "ui/consent_dialog";

  // The settings are read on the first Initialize unless the options were set before.
  void SetOptions(Options options);
  const Options& options() const { return options_; }

  void Initialize(std::function<void(ConsentReadyStatus)> onReady, std::function<void(const std::string&)> onError);
  void ShowFirstLayer(std::function<void(ConsentInteraction)> onDismiss);
  // The open dialog, or null.
  ConsentDialog* dialog() const { return dialog_.get(); }
  bool DialogShowing() const { return showing_; }

  // The open dialog's answer (its buttons call this).
  void Dismiss(ConsentInteraction interaction);

 protected:
  void OnDestroy() override;

 private:
  void OptionsFromSettingsOnce();
  bool optionsSet_ = false;
  Options options_;
  bool showing_ = false;
  engine::Ref<ConsentDialog> dialog_;
  engine::AsyncHandle<engine::Ref<engine::GameObject>> dialogHandle_;
  std::function<void(ConsentInteraction)> onDismiss_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

// The first-layer dialog's root component; its buttons call these handlers.
class ConsentDialog : public StandInDialog {
 public:
  void Button_AcceptAll();
  void Button_DenyAll();
  void Button_Customise();
  void Button_Close();
  void Cancel() override { Button_Close(); }

  engine::Ref<ConsentSdk> owner;

 private:
  void Answer(ConsentInteraction interaction);
};

void RegisterConsentTypes();

}  // namespace sdk

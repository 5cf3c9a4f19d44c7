/*
 * Draws a tester's cheat window and carries out its commands. Update flips shown_ on F4 or a
 * four-finger touch, and OnGUI draws the window while it is set, calling the handler of the button
 * pressed. A handler first fetches the objects it needs and gives up before changing anything if
 * one is missing. The stage commands write the progression record and then reset the race back to
 * the main menu, while a forced win or loss is posted to run later. The screen decides which
 * buttons are greyed out, but the handlers themselves do not check it.
 */
#include "game/devtools/chetos.h"

#include <imgui.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/input/input.h"
#include "game/core/game_config.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/core/task_tools.h"
#include "game/devtools/dev_tools.h"
#include "game/race/game_category.h"
#include "game/race/manager_gameplay.h"
#include "game/screens/race_booster.h"
#include "game/screens/ui_gameplay.h"
#include "game/screens/ui_start_countdown.h"
#include "game/ui/ui_system.h"

namespace game {

namespace {
// Slots are looked up by name, touch0 to touch9; a finger in a higher slot would not be counted.
constexpr int kTouchSlots = 10;

// A stage number typed into a field, or false when it is empty or not a whole number.
bool ParseStage(const std::string& text, int& out) {
  // Only spaces are trimmed, and the rest must be one whole number: " 12 " passes, "12.5" and
  // "+12" fail. For "12.5" the 12 is already in out when false is returned, so out counts only on
  // success.
  const char* b = text.data();
  const char* e = b + text.size();
  while (b < e && *b == ' ') ++b;
  while (e > b && e[-1] == ' ') --e;
  if (b == e) return false;
  auto [p, ec] = std::from_chars(b, e, out);
  return ec == std::errc() && p == e;
}

void Missing(const char* what) { engine::Log::Warning("[Chetos] {0}", what); }
}  // namespace

void Chetos::Awake() { engine::DontDestroyOnLoad(gameObject()); }

// Compares the count with that of the last call, so it belongs in one place, once a frame. Going
// from 3 fingers to 4 gives true, from 4 to 5 false, and it can fire again only after dropping
// below 4. Without a touchscreen the remembered state stays as it was.
bool Chetos::FourFingerTouchStartedThisFrame() {
  engine::InputDevice* touch = engine::Input::Current(engine::DeviceKind::Touchscreen);
  if (!touch) return false;
  int down = 0;
  for (int i = 0; i < kTouchSlots; ++i) down += touch->IsPressed("touch" + std::to_string(i) + "/press") ? 1 : 0;
  const bool started = down >= 4 && !wasFourFingersTouching_;
  wasFourFingersTouching_ = down >= 4;
  return started;
}

// The touch test stands left of || because the short circuit would otherwise skip it whenever F4
// is pressed. Both in one frame flip the panel once.
void Chetos::Update() {
  bool f4 = false;
  if (engine::InputDevice* keyboard = engine::Input::Current(engine::DeviceKind::Keyboard))
    f4 = keyboard->WasPressedThisFrame("f4");
  // Both are read every frame, so the four-finger edge stays current.
  if (FourFingerTouchStartedThisFrame() || f4) shown_ = !shown_;
}

// Without a UI system the current screen is null, both casts give null and the buttons stay
// disabled.
bool Chetos::InstaButtonsInteractable() const {
  UI::UISystem* ui = UI::UISystem::Instance();
  UI::BaseUIScreen* current = ui ? ui->CurrentScreen() : nullptr;
  return dynamic_cast<UIGameplay*>(current) || dynamic_cast<UIStartCountdown*>(current);
}

// Unlike the win and lose test, a missing UI system allows the command here.
bool Chetos::LoadLevelInteractable() const {
  UI::UISystem* ui = UI::UISystem::Instance();
  return !ui || ui->GetCurrentScreenStr() != "Garage";
}

// With 30 levels, index 44 becomes 29 and -1 becomes 0. The empty check matters because std::clamp
// needs an upper bound not below the lower one, and an empty list would make it -1.
int Chetos::ClampLevelIndex(int levelIndex) {
  GameConfig* config = GameConfig::Instance();
  if (config && !config->GetLevelData().empty())
    return std::clamp(levelIndex, 0, int(config->GetLevelData().size()) - 1);
  return std::max(0, levelIndex);
}

bool Chetos::TryGetProgressionData(std::shared_ptr<ProgressionData>& out) const {
  if (!ManagerSave::Instance()) {
    Missing("ManagerSave is not ready");
    return false;
  }
  out = ManagerSave::Instance()->GetData<ProgressionData>();
  if (!out) Missing("ProgressionData not found");
  return out != nullptr;
}

bool Chetos::TryGetBooster(RaceBooster*& out) const {
  // The rider publishes its booster while it has one.
  out = RaceBoosterLink::Current();
  if (!out) Missing("Player booster is not ready");
  return out != nullptr;
}

bool Chetos::TryGetGameplay(ManagerGameplay*& out) const {
  out = ManagerGameplay::Instance();
  if (!out) Missing("ManagerGameplay is not ready");
  return out != nullptr;
}

void Chetos::AddCurrency(int amount) {
  std::shared_ptr<ProgressionData> data;
  if (!TryGetProgressionData(data)) return;
  // Widening before the addition keeps it from overflowing 32 bits: 2147480000 + 10000 ends at
  // 2147483647, and 500 - 10000 at 0.
  const int64_t sum = std::clamp<int64_t>(int64_t(data->Currency()) + amount, 0, std::numeric_limits<int32_t>::max());
  data->SetCurrency(int32_t(sum));
  engine::Log::Info("[Chetos] Currency set to {0}", data->Currency());
}

// gameplay must not be null; callers get it from TryGetGameplay. The main menu is opened from the
// callback given to ResetGameplay, and neither result is awaited here.
void Chetos::ResetToMainMenu(ManagerGameplay* gameplay) {
  TaskTools::Forget(gameplay->ResetGameplay([] { TaskTools::Forget(RaceServices::Get().Screens().MainMenu()); }));
}

void Chetos::Button_SetLevel() {
  int stage = 0;
  if (!ParseStage(inputField_level, stage)) return;
  std::shared_ptr<ProgressionData> data;
  ManagerGameplay* gameplay = nullptr;
  if (!TryGetProgressionData(data) || !TryGetGameplay(gameplay)) return;
  // The field counts stages from 1 and the record from 0, so stage 1 is index 0.
  data->SetLevelIndex(ClampLevelIndex(stage - 1));
  ResetToMainMenu(gameplay);
  engine::Log::Info("[Chetos] Level index set to {0}", data->LevelIndex());
}

void Chetos::Button_SetEliteLevel() {
  int stage = 0;
  if (!ParseStage(inputField_levelElite, stage)) return;
  std::shared_ptr<ProgressionData> data;
  ManagerGameplay* gameplay = nullptr;
  if (!TryGetProgressionData(data) || !TryGetGameplay(gameplay)) return;
  // Clamped to the career first, then to the elite list if it has entries: with 40 career and 12
  // elite levels, stage 20 gives 19, then 11.
  int index = ClampLevelIndex(stage - 1);
  // The elite ladder may be shorter than the career: never point past its end.
  if (GameConfig* config = GameConfig::Instance(); config && !config->GetEliteLevelData().empty())
    index = std::min(index, int(config->GetEliteLevelData().size()) - 1);
  data->SetEliteLevelIndex(index);
  ResetToMainMenu(gameplay);
  engine::Log::Info("[Chetos] Level index set to {0}", data->EliteLevelIndex());
}

void Chetos::Button_UnlockAllVehicles() {
  std::shared_ptr<ProgressionData> data;
  if (!TryGetProgressionData(data)) return;
  GameConfig* config = GameConfig::Instance();
  if (!config) {
    Missing("GameConfig or VehicleDatabase is not ready");
    return;
  }
  for (const auto& [id, info] : config->GetVehicleDatabase().vehicles())
    if (info.enabled) data->AddOwnedVehicle(id);
  engine::Log::Info("[Chetos] All vehicles unlocked");
}

void Chetos::Button_FillBooster() {
  RaceBooster* booster = nullptr;
  if (!TryGetBooster(booster)) return;
  booster->SetMaxFill();
  engine::Log::Info("[Chetos] Booster filled");
}

void Chetos::Button_ForceWin() {
  ManagerGameplay* gameplay = nullptr;
  if (!TryGetGameplay(gameplay)) return;
  // The posted call runs after this function has returned, so it holds a Ref instead of the raw
  // pointer and tests it again in case the manager is gone by then.
  engine::Ref<ManagerGameplay> ref(gameplay);
  // Run as a delayed call: at the start of the next frame, like any other.
  engine::MainThread::Post([ref] {
    if (ManagerGameplay* g = ref.get()) g->WinCondition();
  });
  // Logged when the win is queued, not when it takes effect.
  engine::Log::Info("[Chetos] Forced win");
}

void Chetos::Button_ForceLose() {
  ManagerGameplay* gameplay = nullptr;
  if (!TryGetGameplay(gameplay)) return;
  engine::Ref<ManagerGameplay> ref(gameplay);
  engine::MainThread::Post([ref] {
    if (ManagerGameplay* g = ref.get()) g->LoseCondition();
  });
  engine::Log::Info("[Chetos] Forced lose");
}

void Chetos::Button_DeleteCloud() {
  std::shared_ptr<ProgressionData> data;
  ManagerGameplay* gameplay = nullptr;
  if (!TryGetProgressionData(data) || !TryGetGameplay(gameplay)) return;
  data->SetDefaults();
  // Set after SetDefaults, which could otherwise overwrite it.
  data->SetFtueCompleted(true);
  // The instance needs no null test, as TryGetProgressionData has already failed without it.
  ManagerSave::Instance()->SaveGame(true);
  ResetToMainMenu(gameplay);
}

void Chetos::OnGUI() {
  if (!shown_ || !ImGui::GetCurrentContext()) return;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // The scale is 1 at a height of 720; at 1080 it is 1.5, which makes the panel 630 wide.
  const float scale = OverlayScale(display.y, 720.f);
  // Left of the middle, clear of the log window (bottom right) and the HUD's top panels.
  ImGui::SetNextWindowPos(ImVec2(display.x * 0.23f, display.y * 0.58f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(420.f * scale, 0.f), ImGuiCond_Always);
  bool open = true;
  if (ImGui::Begin("Cheats (F4)", &open,
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove)) {
    ImGui::SetWindowFontScale(scale);
    const ImVec2 wide(-1.f, 0.f);
    const std::string add = "Add " + std::to_string(currencyAmount) + " coins";
    if (ImGui::Button(add.c_str(), wide)) Button_AddCurrency();
    if (ImGui::Button("Own every bike", wide)) Button_UnlockAllVehicles();
    if (ImGui::Button("Fill the booster", wide)) Button_FillBooster();
    ImGui::BeginDisabled(!InstaButtonsInteractable());
    // Half the row less a small gap; the next button's width of -1 then takes what is left.
    if (ImGui::Button("Win this race", ImVec2(ImGui::GetContentRegionAvail().x * 0.5f - 4.f, 0.f))) Button_ForceWin();
    ImGui::SameLine();
    if (ImGui::Button("Lose this race", wide)) Button_ForceLose();
    ImGui::EndDisabled();
    auto field = [](const char* label, std::string& text) {
      char buffer[16] = {};
      // copy adds no terminator; the zeroed buffer supplies it, with at most 15 characters copied.
      // The decimal filter still lets signs and points through, so ParseStage has the final say.
      text.copy(buffer, sizeof buffer - 1);
      ImGui::SetNextItemWidth(120.f * ImGui::GetIO().FontGlobalScale * 1.f);
      if (ImGui::InputText(label, buffer, sizeof buffer, ImGuiInputTextFlags_CharsDecimal)) text = buffer;
    };
    ImGui::BeginDisabled(!LoadLevelInteractable());
    field("##stage", inputField_level);
    ImGui::SameLine();
    if (ImGui::Button("Go to stage")) Button_SetLevel();
    field("##elite", inputField_levelElite);
    ImGui::SameLine();
    if (ImGui::Button("Go to elite stage")) Button_SetEliteLevel();
    ImGui::EndDisabled();
    ImGui::Separator();
    if (ImGui::Button("Reset all progress (cloud too)", wide)) Button_DeleteCloud();
    if (ImGui::Button("Close", wide)) Button_Close();
  }
  // ImGui requires End after Begin even when Begin returned false.
  ImGui::End();
  if (!open) Button_Close();
}

}  // namespace game

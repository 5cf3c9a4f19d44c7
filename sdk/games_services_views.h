#pragma once
// The games services' own screens in the window: the leaderboard and the in-app review dialog.
//
// Both are UI templates (content/ui/games_leaderboard.json, games_review.json) with their own
// canvas and event system (stand_in_dialog.h), made at the root of the active scene over the
// game's screens. The leaderboard view shows the best entries of one leaderboard, highest score
// first (ties by name), one per row it has, the local player's row in lime; with no entries it
// says so. It closes on its close button, a click outside its panel, Escape or the gamepad's B.
// The review dialog offers one to five stars and "not now"; any of them closes it. Closing
// calls `onClosed` once; the view then destroys itself.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/ui/ui.h"
#include "sdk/stand_in_dialog.h"

namespace sdk {

class GamesLeaderboardView : public StandInDialog {
 public:
  std::vector<engine::Ref<engine::GameObject>> rows;  // each with children Rank, Name, Score
  engine::Ref<engine::Text> txtTitle;
  engine::Ref<engine::Text> txtEmpty;
  std::function<void()> onClosed;

  // Fills the rows; `entries` in any order.
  void Show(const std::string& title, std::vector<std::pair<std::string, int64_t>> entries,
            const std::string& localPlayer);
  // The names shown, top row first.
  std::vector<std::string> ShownNames() const;
  void Button_Close();
  void Cancel() override { Button_Close(); }

 private:
  bool closed_ = false;
};

class GamesReviewView : public StandInDialog {
 public:
  std::function<void(int stars)> onClosed;  // 0: not now

  void Button_Rate(int stars);
  void Button_NotNow() { Button_Rate(0); }
  void Cancel() override { Button_Rate(0); }

 private:
  bool closed_ = false;
};

void RegisterGamesServicesViewTypes();

}  // namespace sdk

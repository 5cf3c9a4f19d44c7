/*
 * Fills and closes the two games-services screens. Show sorts the entries and spreads them over
 * the fixed rows the template supplies. Closing runs once per view: it moves the callback out,
 * asks for the object's destruction and then reports. The registration at the end ties fields and
 * button handlers to names that UI content can refer to.
 */
#include "sdk/games_services_views.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/ui/handlers.h"

namespace sdk {

namespace {
// Null for a null row, a missing child or a child without a Text, so callers can skip a column the
// row lacks.
engine::Text* TextOf(engine::GameObject* row, const char* child) {
  engine::Transform* t = row ? row->transform().Find(child) : nullptr;
  return t ? t->gameObject()->GetComponent<engine::Text>() : nullptr;
}

constexpr engine::Color kLime{0.757f, 1.f, 0.196f, 1.f};
}  // namespace

void GamesLeaderboardView::Show(const std::string& title, std::vector<std::pair<std::string, int64_t>> entries,
                                const std::string& localPlayer) {
  // Highest score first, then name: A 50, C 70, B 50 becomes C, A, B, whatever order the entries
  // came in.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  if (txtTitle) txtTitle->text = title;
  if (txtEmpty) txtEmpty->gameObject()->SetActive(entries.empty());
  for (size_t i = 0; i < rows.size(); ++i) {
    engine::GameObject* row = rows[i].get();
    if (!row) continue;
    // With 3 entries and 5 rows the last two rows are hidden; with more entries than rows the
    // lowest ranked are left out, the local player included.
    const bool used = i < entries.size();
    row->SetActive(used);
    if (!used) continue;
    const bool mine = entries[i].first == localPlayer;
    if (engine::Text* rank = TextOf(row, "Rank")) rank->text = std::to_string(i + 1);
    if (engine::Text* name = TextOf(row, "Name")) {
      name->text = entries[i].first;
      name->color = mine ? kLime : engine::Color::White();
    }
    if (engine::Text* score = TextOf(row, "Score")) {
      score->text = std::to_string(entries[i].second);
      score->color = mine ? kLime : engine::Color::White();
    }
  }
}

std::vector<std::string> GamesLeaderboardView::ShownNames() const {
  std::vector<std::string> out;
  for (const auto& row : rows)
    if (row && row->activeSelf())
      if (engine::Text* name = TextOf(row.get(), "Name")) out.push_back(name->text);
  return out;
}

void GamesLeaderboardView::Button_Close() {
  if (closed_) return;
  closed_ = true;
  // The callback runs from a local, so it does not depend on a member of the object being
  // destroyed. closed_ keeps a second click from reporting again.
  auto done = std::move(onClosed);
  onClosed = nullptr;
  engine::Destroy(gameObject());
  if (done) done();
}

void GamesReviewView::Button_Rate(int stars) {
  if (closed_) return;
  closed_ = true;
  if (stars > 0)
    engine::Log::Info("[SOCIAL] The review dialog was answered with {0} stars", stars);
  else
    engine::Log::Info("[SOCIAL] The review dialog was put off");
  auto done = std::move(onClosed);
  onClosed = nullptr;
  engine::Destroy(gameObject());
  if (done) done(stars);
}

void RegisterGamesServicesViewTypes() {
  using engine::Reflect;
  using engine::UiHandlers;
  Reflect::Component<GamesLeaderboardView>("GamesLeaderboardView")
      .Base<StandInDialog>()
      .Field("rows", &GamesLeaderboardView::rows)
      .Field("txtTitle", &GamesLeaderboardView::txtTitle)
      .Field("txtEmpty", &GamesLeaderboardView::txtEmpty);
  Reflect::Component<GamesReviewView>("GamesReviewView").Base<StandInDialog>();
  UiHandlers::Register<GamesLeaderboardView>("Button_Close", &GamesLeaderboardView::Button_Close);
  UiHandlers::Register<GamesReviewView>("Button_Rate", &GamesReviewView::Button_Rate);
  UiHandlers::Register<GamesReviewView>("Button_NotNow", &GamesReviewView::Button_NotNow);
}

}  // namespace sdk

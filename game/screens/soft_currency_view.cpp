#include "game/screens/soft_currency_view.h"

#include "game/core/progression_data.h"
#include "game/core/torvel.h"
#include "game/race/game_category.h"

namespace game {

void SoftCurrencyView::OnEnable() {
  ProgressionData* p = RaceServices::Get().Progression();
  Show(p ? p->Currency() : 0);
  if (p) changed_ = p->OnSoftCurrencyChanged.Subscribe([this](int32_t from, int32_t to) { Roll(from, to); });
}

void SoftCurrencyView::OnDisable() {
  changed_.Reset();
  roll_.Kill();
  isAnimating_ = false;
  if (ProgressionData* p = RaceServices::Get().Progression()) Show(p->Currency());
}

void SoftCurrencyView::Show(int value) {
  shown_ = value;
  if (txtAmount) txtAmount->text = Torvel::StringUtils::DotsFormat(value);
}

void SoftCurrencyView::Roll(int from, int to) {
  roll_.Kill();
  isAnimating_ = true;
  Show(from);
  roll_ = engine::TweenFromTo([this](int v) { Show(v); }, from, to, animationTime)
              .SetUpdate(true)
              .OnComplete([this] { isAnimating_ = false; })
              .OnKill([this] { isAnimating_ = false; });
}

}  // namespace game

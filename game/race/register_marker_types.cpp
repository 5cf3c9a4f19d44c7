/*
 * Gives the marker components and their settable members string names, which tie the names used in
 * data to the C++ members. One call does it all, type by type, and each chain of Field calls adds
 * members to the type that opens it. Pointers meant for tests, such as race and rider, are left
 * out of the chains, so data cannot set them.
 */
#include "game/race/register_marker_types.h"

#include "engine/core/reflect.h"
#include "game/race/odometer_hud.h"
#include "game/race/race_markers.h"
#include "game/race/world_label.h"

namespace game {

void RegisterMarkerTypes() {
  using engine::Reflect;
  Reflect::Component<WorldLabel>("WorldLabel")
      .Field("text", &WorldLabel::text)
      .Field("fontSize", &WorldLabel::fontSize)
      .Field("color", &WorldLabel::color)
      .Field("fontStyle", &WorldLabel::fontStyle)
      .Field("alignment", &WorldLabel::alignment)
      .Field("size", &WorldLabel::size)
      .Field("lineSpacing", &WorldLabel::lineSpacing)
      .Field("maxDistance", &WorldLabel::maxDistance)
      .Field("sortingOrder", &WorldLabel::sortingOrder);
  // Only the label is bound here. The race pointer stays null unless code sets it, and null
  // selects ManagerGameplay::Instance().
  Reflect::Component<StageDisplay>("StageDisplay").Field("txtStage", &StageDisplay::txtStage);
  using O = ObjectiveDistanceVisualizer;
  // The strings are the keys by which data reaches the members, so renaming a member must leave
  // its string as it is.
  Reflect::Component<O>("ObjectiveDistanceVisualizer")
      .Field("txtObjective", &O::txtObjective)
      .Field("txtCurrentValue", &O::txtCurrentValue)
      .Field("goTitleObjectiveMode", &O::goTitleObjectiveMode)
      .Field("goLeagueMode", &O::goLeagueMode)
      .Field("canvasGroup_completedCheckpoints", &O::canvasGroup_completedCheckpoints)
      .Field("txtCheckpointsObjective", &O::txtCheckpointsObjective)
      .Field("txtExtraSeconds", &O::txtExtraSeconds)
      .Field("txtScore", &O::txtScore)
      .Field("colorScore", &O::colorScore);
  Reflect::Component<OdometerHUD>("OdometerHUD")
      .Field("lblSpeed", &OdometerHUD::lblSpeed)
      .Field("speedNeedle", &OdometerHUD::speedNeedle)
      .Field("speedAngleAmplitude", &OdometerHUD::speedAngleAmplitude)
      .Field("speedRange", &OdometerHUD::speedRange)
      .Field("lblGear", &OdometerHUD::lblGear)
      .Field("rpmNeedle", &OdometerHUD::rpmNeedle)
      .Field("rpmAngleAmplitude", &OdometerHUD::rpmAngleAmplitude)
      .Field("rpmRange", &OdometerHUD::rpmRange);
  // Base ties in the fields registered for engine::Graphic, so only the needle's own sprite is
  // added.
  Reflect::Component<GaugeNeedle>("GaugeNeedle").Base<engine::Graphic>().Field("sprite", &GaugeNeedle::sprite);
  Reflect::Component<GaugeDial>("GaugeDial")
      .Base<engine::Graphic>()
      .Field("sprite", &GaugeDial::sprite)
      .Field("ringColor", &GaugeDial::ringColor)
      .Field("accentColor", &GaugeDial::accentColor)
      .Field("startAngle", &GaugeDial::startAngle)
      .Field("sweep", &GaugeDial::sweep)
      .Field("ticks", &GaugeDial::ticks)
      .Field("accentFrom", &GaugeDial::accentFrom);
  // The step type is registered ahead of PoliceLights, whose lightSteps vector is made of it.
  Reflect::Struct<PoliceLights::LightStep>("PoliceLights.LightStep")
      .Field("light", &PoliceLights::LightStep::light)
      .Field("time", &PoliceLights::LightStep::time);
  Reflect::Component<PoliceLights>("PoliceLights").Field("lightSteps", &PoliceLights::lightSteps);
}

}  // namespace game

/*
 * Tells the reflection system which members of the road and traffic types can be loaded from data,
 * and under which keys. Most map straight to a member, while the traffic colours go through
 * ReadColor32, which accepts hex strings or byte arrays. RegisterWorldTypes also calls the
 * ambience registration, so one call covers both.
 */
#include "game/world/register_world_types.h"
#include "game/world/manager_ambience.h"

#include <cmath>

#include "engine/core/color.h"
#include "engine/core/reflect.h"
#include "game/world/manager_traffic.h"
#include "game/world/road_view.h"
#include "game/world/track.h"
#include "game/world/traffic_vehicle.h"
#include "game/world/world_generator.h"

namespace game {

namespace {
// "#RRGGBB", "#RRGGBBAA" or [r, g, b, a] in bytes.
Color32 ReadColor32(const engine::Json& j, engine::LoadContext& ctx) {
  if (j.is_string()) {
    auto c = engine::Color::FromHex(j.get<std::string>());
    // The code after each Fail relies on it not returning: here c is dereferenced next.
    if (!c) ctx.Fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
    // Clamps before scaling so the result fits a byte; 0.5 becomes 127.5 and rounds to 128.
    auto byte = [](float f) { return uint8_t(std::lround(std::clamp(f, 0.f, 1.f) * 255.f)); };
    return Color32{byte(c->r), byte(c->g), byte(c->b), byte(c->a)};
  }
  if (j.is_array() && j.size() == 4) {
    Color32 out;
    uint8_t* bytes[4] = {&out.r, &out.g, &out.b, &out.a};
    for (size_t i = 0; i < 4; ++i) {
      // The range is checked before the narrowing cast, which would otherwise wrap 256 to 0. A
      // number written as 1.0 is refused too, since it is not an integer.
      if (!j[i].is_number_integer() || !engine::NumberFits<uint8_t>(j[i])) ctx.Fail("expected bytes 0..255");
      *bytes[i] = uint8_t(j[i].get<int>());
    }
    return out;
  }
  ctx.Fail("expected a colour \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a]");
}
}  // namespace

void RegisterWorldTypes() {
  using engine::Reflect;
  RegisterAmbienceTypes();
  Reflect::Component<LightmappingData>("LightmappingData")
      .Field("lightmapIndex", &LightmappingData::lightmapIndex)
      .Field("lightmapScaleOffset", &LightmappingData::lightmapScaleOffset);
  Reflect::Component<Track>("Track")
      .Field("endPoint", &Track::endPoint)
      .Field("forwardDecals", &Track::forwardDecals)
      .Field("twoWayDecals", &Track::twoWayDecals);
  Reflect::Component<WorldGenerator>("WorldGenerator").Field("target", &WorldGenerator::target);
  // No fields to load: the camera is found on the component's own object.
  Reflect::Component<RoadView>("RoadView");
  Reflect::Component<TrafficVehicle>("TrafficVehicle")
      .Field("wheels", &TrafficVehicle::wheels)
      .Field("leftBlinker", &TrafficVehicle::leftBlinker)
      .Field("rightBlinker", &TrafficVehicle::rightBlinker)
      .Field("meshesToPaint", &TrafficVehicle::meshesToPaint);
  Reflect::Asset<TrafficData>("TrafficData")
      .Field("trafficVehicles", &TrafficData::trafficVehicles)
      .Custom("trafficColorPool", [](TrafficData& d, const engine::Json& j, engine::LoadContext& ctx) {
        if (!j.is_array()) ctx.Fail("expected an array of colours");
        // Loaded colours replace those already in the data instead of adding to them.
        d.trafficColorPool.clear();
        for (size_t i = 0; i < j.size(); ++i) {
          // Names the element being read, such as trafficColorPool[2], for the load context; each
          // push needs its matching pop.
          ctx.PushField("trafficColorPool[" + std::to_string(i) + "]");
          d.trafficColorPool.push_back(ReadColor32(j[i], ctx));
          ctx.PopField();
        }
      });
  // Only the scene tuning is loadable; running state such as densityTimer and trafficEnabled is
  // left out.
  Reflect::Component<ManagerTraffic>("ManagerTraffic")
      .Field("trafficData", &ManagerTraffic::trafficData)
      .Field("laneCount", &ManagerTraffic::laneCount)
      .Field("laneWidth", &ManagerTraffic::laneWidth)
      .Field("initDistance", &ManagerTraffic::initDistance)
      .Field("playerMinOffset", &ManagerTraffic::playerMinOffset)
      .Field("generationDistance", &ManagerTraffic::generationDistance)
      .Field("variability", &ManagerTraffic::variability)
      .Field("playerClearance", &ManagerTraffic::playerClearance)
      .Field("player", &ManagerTraffic::player);
}

}  // namespace game

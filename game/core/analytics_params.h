#pragma once
// The parameters of an analytics event: named, typed values in the order the sender adds them.
//
// Every layer that sends an event builds one of these; the analytics manager
// (game/services/manager_analytics.h) hands them on to both services in this order. A missing
// value (std::monostate) is what the services receive as "QORN_NONE"; an empty text stays an
// empty text.
#include <cstdint>
#include <string>
#include <variant>

#include "game/core/config/insertion_ordered_map.h"

namespace game {

// An enumeration value, sent as its name.
struct AnalyticsEnum {
  std::string name;
};
// A parameter's value; std::monostate is a missing value.
using AnalyticsValue = std::variant<std::monostate, std::string, bool, int32_t, int64_t, float, double, AnalyticsEnum>;
using AnalyticsParams = InsertionOrderedMap<AnalyticsValue>;

}  // namespace game

#pragma once
// Registers the road and traffic types (road pieces, lightmap data, the road generator, the
// traffic manager, its data and the traffic vehicles) for loading from templates and data files.

namespace game {

void RegisterWorldTypes();

}  // namespace game

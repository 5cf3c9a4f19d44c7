#pragma once
// Connects the road and the traffic to the renderer: road renderers take their baked lightmap
// slot, traffic paint goes into each vehicle's own copy of its meshes, and vehicles are measured
// from what they draw. The shade's "_LightExposure" stays on the vehicle component for now.

namespace game {

void ConnectWorldToRenderer();

}  // namespace game

#pragma once
// Connects the road and the traffic to the renderer: road renderers take their baked lightmap
// slot, traffic paint goes into each vehicle's own copy of its meshes, and vehicles are measured
// from what they draw, and each vehicle's shade ("_LightExposure") reaches its renderers through
// one reused property block (no allocation per frame once every vehicle has been seen).

namespace game {

void ConnectWorldToRenderer();

}  // namespace game

#pragma once
// The start of the in-world ads, for the ads manager's Init.
//
// StartInworldAds() starts the in-world ads service on a machine that can carry it: the
// graphics device's name does not contain "adreno" (in any case) and its memory in MB divided
// by 1024 (as a float) is more than 3. It then subscribes the impression handler (once for the
// run: a second start or a retry never subscribes it again), which sends "gadsme_callback"
// (gadsme_events.h) for every impression, and makes the tap handler (InmersiveAdsInput) when
// there is none. When the service reports ready, the rider's camera is handed to the service
// and to the tap handler (SetInmersiveAdsCamera).
#include <string>

namespace engine {
class Camera;
}

namespace game {

// The capability rule alone.
bool InworldAdsCapable(const std::string& gpuName, int memoryMB);
// Starts with the machine's own figures (the current GL context's renderer, empty without one;
// SystemInfo::MemoryMB). Returns whether the machine is capable (the service is then started).
bool StartInworldAds();
bool StartInworldAds(const std::string& gpuName, int memoryMB);
// Hands `camera` to the service and to the tap handler (when it exists); null: the rider's
// player camera (VehicleEffects::playerCamera), else its world camera (the chase camera, which
// draws the rider in the main scene), when there is a rider's effects component.
void SetInmersiveAdsCamera(engine::Camera* camera = nullptr);
// Tests: forgets the impression handler's subscription and the service's state.
void ResetInworldAdsStart();

}  // namespace game

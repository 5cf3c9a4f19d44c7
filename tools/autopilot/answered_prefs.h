#pragma once
// The preferences of a player who has accepted the age gate and answered the consent dialog
// (accept all): the scripted riders and the benchmarks start from a fresh data folder, and a
// start-up that waits for a player's answer would never reach the race.

namespace game {

constexpr const char* kAnsweredStartupPrefsJson = R"({"KT1_0CMP_RESPONSE_KEY": "AcceptAll", "KT1_0COPPA_ACCEPTED": 1})";

}  // namespace game

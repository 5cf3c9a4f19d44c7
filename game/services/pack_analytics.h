#pragma once
// Sends the content packs' download reports to analytics, when the analytics manager exists:
// "asset_packs_download_start" ("packs": the names joined with ";") when a batch starts, and
// "asset_pack_download_completed" or "asset_pack_download_failed" ("pack", "status", "error" as
// texts, "download_time" as a 64-bit float) when one pack's download ends.
namespace game {

void ConnectPackAnalytics();

}  // namespace game

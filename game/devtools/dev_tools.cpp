/*
 * Decides whether the development tools are switched on, and gives their overlays shared text
 * drawing. DevToolsSwitch activates the tools object at Awake if the setting or flag allows it.
 * Rich text goes through ParseColorTags, which cuts it into coloured runs, and DrawRichText then
 * places those runs line by line.
 */
#include "game/devtools/dev_tools.h"

#include <imgui.h>

#include <cstdlib>

#include "engine/app/app.h"
#include "engine/core/log.h"
#include "engine/platform/settings.h"

namespace game {

bool DevToolsEnabled() {
  return engine::App::Options().devTools || engine::Settings::Main().GetBool("devTools", false);
}

void DevToolsSwitch::Awake() {
  engine::GameObject* go = tools.get();
  if (!go || !DevToolsEnabled()) return;
  // The tools that outlive their scene say so themselves.
  go->SetActive(true);
  engine::Log::Info("[DEV] Development tools on (F4: cheats)");
}

namespace {
// Reads the digits from the left, so "ff8000" gives 0xFF8000. Eight digits fill the result; the
// caller admits only 6 or 8.
uint32_t ParseHex(std::string_view hex, bool& ok) {
  uint32_t v = 0;
  for (char c : hex) {
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0) {
      ok = false;
      return 0;
    }
    v = v * 16 + uint32_t(d);
  }
  return v;
}
}  // namespace

// The runs are views into text, so text must outlive them. Nested colours work as a stack: a
// closing tag brings back the colour outside it.
std::vector<RichRun> ParseColorTags(std::string_view text, uint32_t defaultRgba) {
  std::vector<RichRun> runs;
  std::vector<uint32_t> stack{defaultRgba};
  size_t start = 0, i = 0;
  auto flush = [&](size_t end) {
    if (end > start) runs.push_back({text.substr(start, end - start), stack.back()});
  };
  while (i < text.size()) {
    if (text[i] == '<') {
      std::string_view rest = text.substr(i);
      // The default colour at the bottom is never popped, so stack.back() stays valid; a closing
      // tag with nothing open is kept as text.
      if (rest.starts_with("</color>") && stack.size() > 1) {
        flush(i);
        stack.pop_back();
        i += 8;
        start = i;
        continue;
      }
      if (rest.starts_with("<color=#")) {
        size_t close = rest.find('>');
        std::string_view hex = close == std::string_view::npos ? std::string_view() : rest.substr(8, close - 8);
        bool ok = hex.size() == 6 || hex.size() == 8;
        uint32_t v = ok ? ParseHex(hex, ok) : 0;
        if (ok) {
          flush(i);
          // Six digits get full opacity: ff0000 becomes 0xFF0000FF.
          stack.push_back(hex.size() == 6 ? (v << 8) | 0xFFu : v);
          i += close + 1;
          start = i;
          continue;
        }
      }
    }
    ++i;
  }
  flush(text.size());
  return runs;
}

void DrawRichText(ImDrawList* list, float x, float y, float pixelSize, std::string_view text, uint32_t defaultRgba) {
  if (!list) return;
  ImFont* font = ImGui::GetFont();
  const float lineStart = x;
  for (const RichRun& run : ParseColorTags(text, defaultRgba)) {
    const ImU32 col = IM_COL32(run.rgba >> 24, (run.rgba >> 16) & 0xFF, (run.rgba >> 8) & 0xFF, run.rgba & 0xFF);
    std::string_view rest = run.text;
    while (!rest.empty()) {
      size_t nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      list->AddText(font, pixelSize, ImVec2(x, y), col, line.data(), line.data() + line.size());
      // The next run continues where this one ended, so a colour change does not break the line.
      x += font->CalcTextSizeA(pixelSize, 1e9f, 0.f, line.data(), line.data() + line.size()).x;
      if (nl == std::string_view::npos) break;
      rest.remove_prefix(nl + 1);
      x = lineStart;
      y += pixelSize;
    }
  }
}

float OverlayScale(float screenHeight, float factor) { return factor > 0.f ? screenHeight / factor : 1.f; }

}  // namespace game

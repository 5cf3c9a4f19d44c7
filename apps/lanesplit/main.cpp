// lanesplit: an arcade motorbike racing game.
#include <cstdio>
#include <string>

#include "engine/app/app.h"
#include "game/register_types.h"

int main(int argc, char** argv) {
  engine::AppOptions options;
  // Also the data folder's name ($XDG_DATA_HOME/lanesplit) and the window's title.
  options.name = "lanesplit";
  // Drawn by tools/icon from the game's own bike and rider.
  options.windowIcon = "ui/icon.png";
  std::string error;
  if (!engine::ParseArgs(argc, argv, options, error)) {
    std::fprintf(stderr, "%s\n%s", error.c_str(), engine::UsageText(options.name).c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(engine::UsageText(options.name).c_str(), stdout);
    return 0;
  }
  return engine::App::Run(options, game::RegisterGameTypes);
}

// The game's window as a desktop program under Xvfb (a 1280x720 screen): --fullscreen opens it
// in desktop full screen and the choice is remembered across a restart; F11 and Alt+Enter toggle
// it (through the same handler the frame loop uses) and the next start opens as it was left.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "engine/app/app.h"
#include "engine/app/desktop_window.h"
#include "engine/platform/image.h"
#include "engine/platform/prefs.h"
#include "engine/platform/window.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/xvfb.h"

namespace {

SDL_Event Key(SDL_Keycode key, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.repeat = repeat;
  e.key.keysym.sym = key;
  e.key.keysym.mod = mod;
  return e;
}

class DesktopWindowTest : public testsupport::XvfbTest {
 protected:
  // The game at --size 800x600 for a few frames; the size of the picture it drew.
  glm::ivec2 RunGame(const std::string& name, bool fullscreenFlag) {
    std::string shot = testsupport::ArtifactsDir("visual") + "/desktop_" + name + ".png";
    testsupport::RunOptions run;
    run.outputPath = data.Join(name + ".txt");
    std::vector<std::string> argv = {LANESPLIT_BINARY, "--size", "800x600",    "--frames", "20",
                                     "--screenshot",   shot,     "--data-dir", data.path()};
    if (fullscreenFlag) argv.push_back("--fullscreen");
    int code = RunCommand(argv, run);
    EXPECT_EQ(code, 0) << "see " << run.outputPath;
    engine::Image img;
    if (!engine::LoadPng(shot, img)) return {0, 0};
    return {img.width, img.height};
  }
  int StoredFullscreen() {
    std::string text = testing_support::ReadFile(data.Join("prefs.json"));
    if (text.empty()) return -1;
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object() || !doc.contains(engine::desktop::kFullscreenPref)) return -1;
    const auto& v = doc[engine::desktop::kFullscreenPref];
    return v.is_object() && v.contains("value") ? v["value"].get<int>() : v.is_number() ? v.get<int>() : -1;
  }

  testing_support::TempDir data;
};

TEST_F(DesktopWindowTest, FullScreenIsRememberedAcrossRestartsAndTogglesWithF11AndAltEnter) {
  testing_support::PrepareDataFolder(data);
  EXPECT_EQ(RunGame("windowed", false), glm::ivec2(800, 600)) << "a first start opens windowed";
  EXPECT_EQ(RunGame("fullscreen_flag", true), glm::ivec2(1280, 720)) << "--fullscreen covers the screen";
  EXPECT_EQ(StoredFullscreen(), 1);
  EXPECT_EQ(RunGame("fullscreen_remembered", false), glm::ivec2(1280, 720)) << "the next start is full screen too";

  // In between, the player toggles it, through the frame loop's own handler.
  {
    engine::OpenPrefs(data.path());
    engine::AppOptions options;
    ASSERT_TRUE(engine::desktop::StartsFullscreen(options)) << "remembered";
    engine::WindowOptions wo;
    wo.width = 800;
    wo.height = 600;
    wo.fullscreen = engine::desktop::StartsFullscreen(options);
    engine::Window window;
    ASSERT_TRUE(window.Open(wo));
    EXPECT_TRUE(window.IsFullscreen());
    EXPECT_FALSE(engine::desktop::HandleEvent(window, Key(SDLK_RETURN))) << "Enter alone is the game's";
    EXPECT_FALSE(engine::desktop::HandleEvent(window, Key(SDLK_F11, KMOD_NONE, 1))) << "a key repeat";
    EXPECT_TRUE(window.IsFullscreen());
    EXPECT_TRUE(engine::desktop::HandleEvent(window, Key(SDLK_F11)));
    EXPECT_FALSE(window.IsFullscreen());
    EXPECT_EQ(StoredFullscreen(), 0) << "saved at once";
    EXPECT_TRUE(engine::desktop::HandleEvent(window, Key(SDLK_RETURN, KMOD_LALT)));
    EXPECT_TRUE(window.IsFullscreen());
    EXPECT_EQ(StoredFullscreen(), 1);
    EXPECT_TRUE(engine::desktop::HandleEvent(window, Key(SDLK_KP_ENTER, KMOD_RALT)));
    EXPECT_FALSE(window.IsFullscreen());
    EXPECT_EQ(StoredFullscreen(), 0);
    window.Close();
    engine::OpenPrefs("");
  }
  EXPECT_EQ(RunGame("windowed_again", false), glm::ivec2(800, 600)) << "left windowed, it starts windowed";
}

}  // namespace

// Renderer benchmark: a race view (550 m of road ahead, 60 traffic vehicles, the bike) drawn at
// 1280x720 with this machine's OpenGL (Mesa's software rasteriser under Xvfb when there is no
// display). Prints frames per second (median and 1st percentile) and draws per frame for a
// few quality settings. Not a test: nothing is asserted.
//
//   bench_render_bench [--frames N] [--size WxH]
// With no DISPLAY it starts its own Xvfb (1280x720x24) and stops it at the end.
#include <SDL.h>
#include <epoxy/gl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/platform/window.h"
#include "engine/render/render_system.h"
#include "game/core/manager_quality.h"
#include "tests/visual/render_test_scene.h"

using namespace engine;

namespace {

// Stays -1 unless this program started a server itself, so StopXvfb leaves a display that was
// already there alone.
pid_t gXvfb = -1;

// Starts Xvfb on a free display it picks itself; returns ":N" or empty.
std::string StartXvfb() {
  int fds[2];
  if (pipe(fds) != 0) return "";
  pid_t pid = fork();
  if (pid < 0) return "";
  if (pid == 0) {
    close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    // With -displayfd the server picks the display number and writes it to the inherited pipe end
    // once it is ready, so the parent's read doubles as the wait for start-up.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "+extension", "GLX", "-nolisten",
           "tcp", "-noreset", (char*)nullptr);
    // Reached only when exec fails. _exit skips the exit handlers and the stdio buffers the child
    // copied from its parent.
    _exit(127);
  }
  // The parent must drop its own write end. Otherwise a child that dies without writing would
  // leave the read below waiting forever instead of returning 0.
  close(fds[1]);
  char buf[32] = {0};
  ssize_t n = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  if (n <= 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return "";
  }
  gXvfb = pid;
  std::string display = ':' + std::string(buf, size_t(n));
  while (!display.empty() && (display.back() == '\n' || display.back() == ' ')) display.pop_back();
  return display;
}

// Does nothing when no server was started here. waitpid reaps the child, and resetting the id
// makes a second call harmless.
void StopXvfb() {
  if (gXvfb > 0) {
    kill(gXvfb, SIGTERM);
    waitpid(gXvfb, nullptr, 0);
    gXvfb = -1;
  }
}

// The millisecond figures are medians over the measured frames, while the counts come from the
// last frame alone.
struct Result {
  double medianFps, p1Fps, renderMs, presentMs;
  int drawCalls, instances;
  int64_t triangles;
};

// Draws with whatever global quality settings and shader keywords the caller has set. The traffic
// is not moved back afterwards: at 300 frames a run shifts it by 320 * 0.05 = 16 units, and the
// next run starts from there.
Result Run(Window& window, rendertest::Scene& scene, int frames) {
  std::vector<double> times, render, present;
  times.reserve(size_t(frames));
  RenderStats stats;
  // The first 20 frames are drawn but not recorded, which keeps one-off costs after a change of
  // settings out of the figures.
  for (int i = 0; i < frames + 20; ++i) {
    // The traffic drives on, so every frame reads moved transforms as a race does.
    for (GameObject* v : scene.traffic) v->transform().localPosition.z += 0.05f;
    window.PumpEvents();
    auto t0 = std::chrono::steady_clock::now();
    window.BeginFrame();
    RenderSystem::RenderFrame();
    // Waits until the GL work is complete. Without it the clock would be read while commands were
    // still queued, and drawing time would be counted as presenting time.
    glFinish();
    auto tr = std::chrono::steady_clock::now();
    window.EndFrame();
    glFinish();
    auto t1 = std::chrono::steady_clock::now();
    if (i >= 20) {
      times.push_back(std::chrono::duration<double>(t1 - t0).count());
      render.push_back(std::chrono::duration<double>(tr - t0).count() * 1000.0);
      present.push_back(std::chrono::duration<double>(t1 - tr).count() * 1000.0);
    }
    stats = RenderSystem::stats();
  }
  std::sort(times.begin(), times.end());
  double median = times[times.size() / 2];
  // The 99th percentile of frame time becomes the 1st percentile of frame rate once inverted. With
  // 300 frames this is index 297, so two sorted entries lie beyond it.
  double p99 = times[std::min(times.size() - 1, size_t(double(times.size()) * 0.99))];
  std::sort(render.begin(), render.end());
  std::sort(present.begin(), present.end());
  return {1.0 / median,    1.0 / p99,      render[render.size() / 2], present[present.size() / 2], stats.drawCalls,
          stats.instances, stats.triangles};
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 300, width = 1280, height = 720;
  for (int i = 1; i + 1 < argc; ++i) {
    // atoi gives 0 for text that is not a number, so such input ends up at the minimum of 10
    // frames.
    if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(10, std::atoi(argv[i + 1]));
    // A lone number such as "800" has already overwritten width when sscanf returns 1, so both
    // values go back to the default.
    if (std::strcmp(argv[i], "--size") == 0 && std::sscanf(argv[i + 1], "%dx%d", &width, &height) != 2)
      width = 1280, height = 720;
  }
  Log::SetStdoutLevel(LogLevel::Warning);
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
    std::string d = StartXvfb();
    if (d.empty()) {
      std::fprintf(stderr, "No DISPLAY and Xvfb would not start\n");
      return 1;
    }
    // Both variables must be set before window.Open, because SDL reads them when it starts its
    // video driver.
    setenv("DISPLAY", d.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  Layers::SetName(8, "Prop");
  Layers::SetName(9, "Player");
  int code = 0;
  {
    // The enclosing block destroys the window and the scene before StopXvfb runs, so the server
    // outlives its client.
    Window window;
    WindowOptions wo;
    // With vsync on, the display's refresh rate would cap the measured frame rate.
    wo.vsync = false;
    wo.resizable = false;
    wo.width = width;
    wo.height = height;
    if (!window.Open(wo)) {
      StopXvfb();
      return 1;
    }
    std::printf("renderer: %s / %s\n", (const char*)glGetString(GL_RENDERER), (const char*)glGetString(GL_VERSION));
    RenderSystem::Init();
    rendertest::SceneOptions o;
    o.lengthAhead = 550.f;
    o.traffic = 60;
    rendertest::Scene scene = rendertest::Build(o);
    std::printf(
        "scene: 550 m of road ahead, %zu traffic vehicles, the bike; %zu renderers; %d frames per run at %dx%d\n",
        scene.traffic.size(), RenderSystem::renderers().size(), frames, window.DrawableWidth(),
        window.DrawableHeight());

    {
      auto t0 = std::chrono::steady_clock::now();
      size_t n = 0;
      // Nothing moves between the 50 passes, so dividing the summed count by 50 gives the count of
      // one pass.
      for (int i = 0; i < 50; ++i) n += RenderSystem::Cull(*scene.camera).size();
      auto t1 = std::chrono::steady_clock::now();
      std::printf("culling alone: %.2f ms per camera (%zu renderers pass)\n",
                  std::chrono::duration<double>(t1 - t0).count() * 1000.0 / 50.0, n / 50);
    }
    struct Config {
      const char* name;
      bool lut;
      int msaa;
      float scale;
    };
    const Config configs[] = {
        {"plain (no LUT, no MSAA, scale 1)", false, 0, 1.f},
        {"race look (LUT pass)", true, 0, 1.f},
        {"high quality (LUT, MSAA 4)", true, 4, 1.f},
        {"low quality (LUT, render scale 0.75)", true, 0, 0.75f},
    };
    auto lut = RenderSystem::NeutralLut(16);
    for (const Config& c : configs) {
      // Keywords are global and outlast a run, so a configuration without the LUT has to switch it
      // off explicitly.
      if (c.lut) {
        Shader::EnableKeyword("LUT");
        Shader::SetGlobalTexture("_LUT", lut);
      } else {
        Shader::DisableKeyword("LUT");
      }
      QualitySettings::antiAliasing = c.msaa;
      QualitySettings::renderScale = c.scale;
      Result r = Run(window, scene, frames);
      std::printf(
          "%-38s median %6.1f fps  1st percentile %6.1f fps  %d draw calls/frame  %d instances  %lld triangles"
          "  (drawing %.1f ms, presenting %.1f ms)\n",
          c.name, r.medianFps, r.p1Fps, r.drawCalls, r.instances, (long long)r.triangles, r.renderMs, r.presentMs);
    }
    // The game's own quality levels, as the boot scene sets them, with the race look.
    Shader::EnableKeyword("LUT");
    Shader::SetGlobalTexture("_LUT", lut);
    for (const game::QualityLevelProperties& level :
         game::ManagerQuality::LevelsInScene(std::string(LANESPLIT_CONTENT_DIR) + "/scenes/boot.json")) {
      game::ManagerQuality::ApplyToRenderer(level, {width, height});
      // Comes after ApplyToRenderer so that this value stands whatever the level set.
      QualitySettings::targetFrameRate = -1;  // measured uncapped
      Result r = Run(window, scene, frames);
      std::printf("quality level %-24s median %6.1f fps  1st percentile %6.1f fps  (render scale %.2f, MSAA %d)\n",
                  ("\"" + level.name + "\"").c_str(), r.medianFps, r.p1Fps, QualitySettings::renderScale,
                  QualitySettings::antiAliasing);
    }
    QualitySettings::Reset();
    World::Clear();
    RenderSystem::Shutdown();
    window.Close();
  }
  StopXvfb();
  return code;
}

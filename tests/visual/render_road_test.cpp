// The renderer on a real GL context under Xvfb: a stretch of procedural road in each look
// (day, sunset, night) with traffic and the bike, checked where a person would look: the sky,
// the road surface, the car ahead and the rider. Then the colour-grading pass, lightmaps with
// shadow masks, projectors and a camera drawing into a render texture. Screenshots are kept in
// <build>/artifacts/visual/.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <set>

#include "engine/core/layers.h"
#include "engine/core/object.h"
#include "engine/platform/image.h"
#include "engine/platform/window.h"
#include "engine/render/render_system.h"
#include "tests/support/xvfb.h"
#include "tests/visual/render_test_scene.h"
#include "tests/visual/screen_probe.h"

using namespace engine;

namespace {

using screen_probe::At;
using screen_probe::ScreenOf;

using screen_probe::Px;

class RenderVisualTest : public testsupport::XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped()) return;
    Layers::SetName(8, "Prop");
    Layers::SetName(9, "Player");
    WindowOptions wo;
    wo.vsync = false;
    ASSERT_TRUE(window_.Open(wo));
    RenderSystem::Init();
    ASSERT_TRUE(RenderSystem::HasGL());
  }
  void TearDown() override {
    World::Clear();
    RenderSystem::Shutdown();
    window_.Close();
    RenderSettings::Reset();
    QualitySettings::Reset();
    Shader::ResetGlobals();
  }

  Image Shoot(
      const std::string& name, const std::function<void()>& draw = [] { RenderSystem::RenderFrame(); }) {
    window_.PumpEvents();
    window_.BeginFrame();
    draw();
    std::string path = testsupport::ArtifactsDir("visual") + "/" + name + ".png";
    std::cout << "[ screenshot ] " << path << std::endl;
    EXPECT_TRUE(window_.SaveScreenshot(path));
    window_.EndFrame();
    Image im;
    EXPECT_TRUE(LoadPng(path, im));
    return im;
  }

  static int Distance(Px a, glm::vec3 b) {
    return std::max({std::abs(a.r - int(b.r * 255.f + 0.5f)), std::abs(a.g - int(b.g * 255.f + 0.5f)),
                     std::abs(a.b - int(b.b * 255.f + 0.5f))});
  }
  static glm::vec3 V(const Color& c) { return {c.r, c.g, c.b}; }

  Window window_;
};

TEST_F(RenderVisualTest, RoadInEveryLookShowsSkyRoadTrafficAndTheBike) {
  const std::pair<rendertest::Look, const char*> looks[] = {
      {rendertest::Look::Day, "day"}, {rendertest::Look::Sunset, "sunset"}, {rendertest::Look::Night, "night"}};
  for (auto [look, name] : looks) {
    SCOPED_TRACE(name);
    World::Clear();
    RenderSettings::Reset();
    rendertest::SceneOptions o;
    o.look = look;
    rendertest::Scene s = rendertest::Build(o);
    rendertest::Palette pal = rendertest::PaletteFor(look);
    Image im = Shoot(std::string("render_road_") + name);
    ASSERT_EQ(im.width, 1280);
    const glm::vec3 eye = s.camera->transform().position();

    // The sky: exactly the gradient for the direction of that pixel.
    glm::vec3 skyPoint = eye + glm::vec3(0, 180, 600);
    glm::ivec2 skyAt = ScreenOf(*s.camera, skyPoint, im);
    ASSERT_GT(skyAt.y, 0);
    float y = glm::normalize(skyPoint - eye).y;
    glm::vec3 expectSky = glm::mix(V(pal.horizon), V(pal.sky), std::pow(y, 0.6f));
    EXPECT_LE(Distance(At(im, skyAt), expectSky), 10) << "sky at " << skyAt.x << "," << skyAt.y;

    // The road surface in the empty right-hand lane near the bike: neutral grey, darker than
    // the sky.
    float laneX = -s.laneWidth * float(s.lanes) / 2 + s.laneWidth * 3.5f;
    Px road = At(im, ScreenOf(*s.camera, {laneX, 0.f, 8.f}, im));
    EXPECT_LT(std::abs(road.r - road.g) + std::abs(road.g - road.b), 40) << road.r << " " << road.g << " " << road.b;
    Px sky = At(im, skyAt);
    EXPECT_LT(road.r + road.g + road.b, sky.r + sky.g + sky.b);

    // The red car ahead in the bike's lane: its rear shows red.
    glm::vec3 rear = s.leadCar->transform().position() + glm::vec3(0, 0.7f, -2.11f);
    Px car = At(im, ScreenOf(*s.camera, rear, im));
    EXPECT_GT(car.r, car.g * 2 + 10) << car.r << " " << car.g << " " << car.b;
    EXPECT_GT(car.r, car.b * 2 + 10);

    // The rider's yellow helmet and the bike's cyan frame.
    glm::vec3 bikeAt = s.bike->transform().position();
    Px helmet = At(im, ScreenOf(*s.camera, bikeAt + glm::vec3(0, 1.78f, -0.05f), im));
    EXPECT_GT(helmet.r, helmet.b + 40) << helmet.r << " " << helmet.g << " " << helmet.b;
    EXPECT_GT(helmet.g, helmet.b + 30);
    Px frame = At(im, ScreenOf(*s.camera, bikeAt + glm::vec3(0, 0.65f, -0.76f), im));
    EXPECT_GT(frame.b, frame.r + 30) << frame.r << " " << frame.g << " " << frame.b;

    // A full picture, not a flat fill: many distinct colours.
    std::set<int> colours;
    for (size_t i = 0; i < im.pixels.size(); i += 3 * 97)
      colours.insert(im.pixels[i] << 16 | im.pixels[i + 1] << 8 | im.pixels[i + 2]);
    EXPECT_GT(colours.size(), 100u);
    // Batching keeps the whole view to a few dozen draws.
    EXPECT_LT(RenderSystem::stats().drawCalls, 40);
    EXPECT_GT(RenderSystem::stats().instances, 500);
  }
}

TEST_F(RenderVisualTest, ColourGradingPassAppliesTheLutToTheWholeFrame) {
  rendertest::Scene s = rendertest::Build({});
  Image plain = Shoot("render_lut_off");
  // A warm grade: red up, blue down, green left alone.
  auto warm = RenderSystem::NeutralLut(16);
  for (size_t i = 0; i < warm->image.pixels.size(); i += 4) {
    warm->image.pixels[i] = uint8_t(std::min(255, warm->image.pixels[i] * 5 / 4 + 20));
    warm->image.pixels[i + 2] = uint8_t(warm->image.pixels[i + 2] * 3 / 5);
  }
  Shader::EnableKeyword("LUT");
  Shader::SetGlobalTexture("_LUT", warm);
  Image graded = Shoot("render_lut_warm");
  for (glm::vec3 world :
       {glm::vec3(0, 180, 600), glm::vec3(8, 0, 8), s.leadCar->transform().position() + glm::vec3(0, 0.7f, -2.11f)}) {
    glm::ivec2 at = ScreenOf(*s.camera, world, plain);
    Px a = At(plain, at), b = At(graded, at);
    glm::vec3 expect = RenderSystem::GradeWithLut(*warm, glm::vec3(a.r, a.g, a.b) / 255.f);
    EXPECT_LE(Distance(b, expect), 8) << "at " << at.x << "," << at.y << ": " << a.r << " " << a.g << " " << a.b
                                      << " -> " << b.r << " " << b.g << " " << b.b;
  }
  // Off again: the frame is as before.
  Shader::DisableKeyword("LUT");
  Image again = Shoot("render_lut_off_again");
  glm::ivec2 at = ScreenOf(*s.camera, {0, 180, 600}, plain);
  EXPECT_LE(Distance(At(again, at), glm::vec3(At(plain, at).r, At(plain, at).g, At(plain, at).b) / 255.f), 2);
}

TEST_F(RenderVisualTest, LightmapsShadowMasksExposureAndProjectors) {
  RenderSettings::fog = false;
  RenderSettings::ambientLight = Color(0.3f, 0.3f, 0.3f);
  GameObject* sunGo = GameObject::Create("Sun");
  sunGo->transform().localRotation = EulerDegrees({90.f, 0, 0});  // straight down
  auto* sun = sunGo->AddComponent<Light>();
  sun->intensity = 1.f;
  GameObject* camGo = GameObject::Create("Cam");
  camGo->transform().localPosition = {0, 6, 0};
  camGo->transform().localRotation = EulerDegrees({90.f, 0, 0});  // looking down
  auto* cam = camGo->AddComponent<Camera>();
  cam->clearFlags = CameraClearFlags::SolidColor;
  cam->backgroundColor = Color::Black();
  cam->fieldOfView = 70.f;
  // The mask: black (shade) on its left half, white on its right; the colour lightmap red.
  Image mask;
  mask.width = 2;
  mask.height = 1;
  mask.channels = 4;
  mask.pixels = {0, 0, 0, 255, 255, 255, 255, 255};
  auto maskTex = Texture::FromImage(mask);
  maskTex->linear = false;
  maskTex->mipmaps = false;
  maskTex->clamp = true;
  LightmapSettings::lightmaps = {LightmapData{nullptr, maskTex},
                                 LightmapData{Texture::Solid(Color(0.5f, 0.1f, 0.1f)), Texture::Solid(Color::Black())}};
  auto grey = rendertest::Mat(Color(0.8f, 0.8f, 0.8f));
  auto quad = [&](float x, float z, int index, glm::vec4 so) {
    GameObject* go = rendertest::Part(nullptr, "Plane", {x, 0, z}, {0.15f, 1, 0.15f}, grey);
    auto* r = go->GetComponent<MeshRenderer>();
    r->lightmapIndex = index;
    r->lightmapScaleOffset = so;
    return r;
  };
  quad(-2.f, 1.5f, 0, {0.01f, 0.01f, 0.2f, 0.5f});  // samples the shade half
  quad(0.f, 1.5f, 0, {0.01f, 0.01f, 0.7f, 0.5f});   // samples the sunlit half
  quad(2.f, 1.5f, -1, {1, 1, 0, 0});                // no lightmap: ambient + sun
  quad(-2.f, -1.5f, 1, {1, 1, 0, 0});               // red baked light in baked shade
  MeshRenderer* dim = quad(0.f, -1.5f, -1, {1, 1, 0, 0});
  MaterialPropertyBlock block;
  block.SetFloat("_LightExposure", 0.f);  // in the shade of something
  dim->SetPropertyBlock(block);
  MeshRenderer* projected = quad(2.f, -1.5f, -1, {1, 1, 0, 0});
  (void)projected;

  Image im = Shoot("render_lightmaps");
  auto px = [&](float x, float z) { return At(im, ScreenOf(*cam, {x, 0, z}, im)); };
  Px shade = px(-2, 1.5f), lit = px(0, 1.5f), plain = px(2, 1.5f), baked = px(-2, -1.5f), dark = px(0, -1.5f);
  // 0.8 x 0.3 ambient in the shade; 0.8 x (0.3 + 1) in the sun.
  EXPECT_NEAR(shade.g, int(0.8f * 0.3f * 255.f), 12);
  EXPECT_NEAR(lit.g, 255, 6);
  EXPECT_NEAR(plain.g, lit.g, 6);
  // Baked red light replaces the ambient term (stored at half scale); the mask keeps the sun off.
  EXPECT_NEAR(baked.r, int(0.8f * 1.f * 255.f), 10);
  EXPECT_NEAR(baked.g, int(0.8f * 0.2f * 255.f), 10);
  EXPECT_NEAR(dark.g, shade.g, 10) << "exposure 0 leaves only the ambient light";

  // Projectors: a white projector texture from the camera adds the albedo again.
  Shader::EnableKeyword("PROJECTORS");
  Shader::SetGlobalTexture("_ProjTex", Texture::Solid(Color(0.5f, 0.5f, 0.5f)));
  Shader::SetGlobalMatrix("_ProjectorMatrix",
                          cam->projectionMatrix(float(im.width) / float(im.height)) * cam->worldToCameraMatrix());
  Image withProj = Shoot("render_projectors");
  Px shadeProj = At(withProj, ScreenOf(*cam, {-2, 0, 1.5f}, withProj));
  EXPECT_NEAR(shadeProj.g, shade.g + int(0.8f * 0.5f * 255.f), 14);
  Shader::DisableKeyword("PROJECTORS");

  // Shadows off in the quality settings: the mask no longer darkens.
  QualitySettings::shadows = ShadowQuality::Disable;
  Image noShadows = Shoot("render_lightmaps_no_shadows");
  EXPECT_NEAR(At(noShadows, ScreenOf(*cam, {-2, 0, 1.5f}, noShadows)).g, lit.g, 6);
}

TEST_F(RenderVisualTest, SkyDomeCoversTheSkyboxAndFadeCutoutDissolvesTheFarEnd) {
  rendertest::Scene s = rendertest::Build({});
  // A dome around the camera with its own gradient: it hides the skybox but never the world.
  auto domeMat = rendertest::Mat(Color::White(), ShaderKind::Dome);
  domeMat->colors["_SkyColor"] = Color(0.6f, 0.2f, 0.6f);
  domeMat->colors["_HorizonColor"] = Color(0.9f, 0.5f, 0.7f);
  GameObject* dome = rendertest::Part(nullptr, "Dome", s.camera->transform().position(), glm::vec3(1200.f), domeMat);
  Image im = Shoot("render_dome");
  const glm::vec3 eye = s.camera->transform().position();
  glm::vec3 skyPoint = eye + glm::vec3(0, 180, 600);
  float y = glm::normalize(skyPoint - eye).y;
  glm::vec3 expect = glm::mix(glm::vec3(0.9f, 0.5f, 0.7f), glm::vec3(0.6f, 0.2f, 0.6f), std::pow(y, 0.6f));
  EXPECT_LE(Distance(At(im, ScreenOf(*s.camera, skyPoint, im)), expect), 12);
  Px car = At(im, ScreenOf(*s.camera, s.leadCar->transform().position() + glm::vec3(0, 0.7f, -2.11f), im));
  EXPECT_GT(car.r, car.g * 2 + 10) << "the dome stays behind the traffic";
  World::Destroy(dome);

  // Fade cut-out: with half the far distance fading, a wall at 90% of the far plane is mostly
  // gone (dithered away) and one at 20% is whole.
  auto wallMat = rendertest::Mat(Color(1.f, 0.f, 1.f), ShaderKind::Unlit);
  const float farPlane = s.camera->farClipPlane;
  rendertest::Part(nullptr, "Cube", eye + glm::vec3(-30, 0, farPlane * 0.9f), {40, 400, 1}, wallMat);
  rendertest::Part(nullptr, "Cube", eye + glm::vec3(4, 8, farPlane * 0.2f), {4, 4, 1}, wallMat);
  RenderSettings::fog = false;
  Shader::EnableKeyword("FADE_CUTOUT");
  Shader::SetGlobalFloat("_FadePercentage", 0.5f);
  Image faded = Shoot("render_fade_cutout");
  auto magentaShare = [&](glm::vec3 centre, int half) {
    glm::ivec2 c = ScreenOf(*s.camera, centre, faded);
    int hits = 0, n = 0;
    for (int dy = -half; dy <= half; ++dy)
      for (int dx = -half; dx <= half; ++dx, ++n) {
        const uint8_t* p = &faded.pixels[faded.Offset(std::clamp(c.x + dx, 0, faded.width - 1),
                                                      std::clamp(c.y + dy, 0, faded.height - 1))];
        if (p[0] > 200 && p[1] < 60 && p[2] > 200) ++hits;
      }
    return float(hits) / float(n);
  };
  EXPECT_LT(magentaShare(eye + glm::vec3(-30, 60, farPlane * 0.9f), 6), 0.4f);
  EXPECT_GT(magentaShare(eye + glm::vec3(4, 8, farPlane * 0.2f), 6), 0.95f);
  // "_CustomFarPlane" (1 / far) moves the fade: with a far plane of 2000 m nothing is faded.
  Shader::SetGlobalFloat("_CustomFarPlane", 1.f / 2000.f);
  faded = Shoot("render_fade_custom_far");
  EXPECT_GT(magentaShare(eye + glm::vec3(-30, 60, farPlane * 0.9f), 6), 0.95f);
}

TEST_F(RenderVisualTest, QualityKnobsMultisamplingMipLimitAndRenderScale) {
  GameObject* camGo = GameObject::Create("Cam");
  camGo->transform().localPosition = {0, 0, -5};
  auto* cam = camGo->AddComponent<Camera>();
  cam->clearFlags = CameraClearFlags::SolidColor;
  cam->backgroundColor = Color::Black();
  // A tilted white card (hard edges) and a far checkerboard card (fine detail).
  rendertest::Part(nullptr, "Quad", {-1.2f, 0, 0}, {2, 2, 1}, rendertest::Mat(Color::White(), ShaderKind::Unlit),
                   {0, 0, 20});
  Image checker;
  checker.width = checker.height = 64;
  checker.channels = 4;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t v = ((x + y) & 1) ? 255 : 0;
      checker.pixels.insert(checker.pixels.end(), {v, v, v, 255});
    }
  auto checkerMat = rendertest::Mat(Color::White(), ShaderKind::Unlit);
  checkerMat->mainTexture = Texture::FromImage(checker);
  checkerMat->mainTexture->linear = false;
  rendertest::Part(nullptr, "Quad", {1.5f, 0, 0}, {2, 2, 1}, checkerMat);

  // The card's edge: without multisampling only black and white; with 4 samples, greys.
  auto edgeGreys = [&](const Image& im) {
    int greys = 0;
    glm::ivec2 c = ScreenOf(*cam, {-1.2f, 0, 0}, im);
    for (int y = c.y - 150; y < c.y + 150; ++y)
      for (int x = c.x - 200; x < c.x + 200; ++x) {
        int v = im.pixels[im.Offset(std::clamp(x, 0, im.width - 1), std::clamp(y, 0, im.height - 1))];
        if (v > 40 && v < 215) ++greys;
      }
    return greys;
  };
  Image hard = Shoot("render_msaa_off");
  QualitySettings::antiAliasing = 4;
  Image smooth = Shoot("render_msaa_4");
  EXPECT_EQ(edgeGreys(hard), 0);
  EXPECT_GT(edgeGreys(smooth), 200);
  QualitySettings::antiAliasing = 0;

  // Checkerboard texels: full size shows both black and white; with the top mipmap levels
  // dropped the card reads as an even grey.
  auto spread = [&](const Image& im) {
    glm::ivec2 c = ScreenOf(*cam, {1.5f, 0, 0}, im);
    int lo = 255, hi = 0;
    for (int y = c.y - 20; y < c.y + 20; ++y)
      for (int x = c.x - 20; x < c.x + 20; ++x) {
        int v = im.pixels[im.Offset(x, y)];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    return hi - lo;
  };
  EXPECT_GT(spread(hard), 200);
  QualitySettings::globalTextureMipmapLimit = 6;
  Image limited = Shoot("render_mip_limit");
  EXPECT_LT(spread(limited), 20);
  EXPECT_NEAR(
      limited.pixels[limited.Offset(ScreenOf(*cam, {1.5f, 0, 0}, limited).x, ScreenOf(*cam, {1.5f, 0, 0}, limited).y)],
      128, 20);
  QualitySettings::globalTextureMipmapLimit = 0;

  // Render scale: the scene image is smaller but still covers the whole screen.
  QualitySettings::renderScale = 0.5f;
  Image half = Shoot("render_scale_half");
  EXPECT_EQ(half.width, 1280);
  glm::ivec2 c = ScreenOf(*cam, {-1.2f, 0, 0}, half);
  EXPECT_GT(half.pixels[half.Offset(c.x, c.y)], 240);
  EXPECT_LT(half.pixels[half.Offset(10, 10)], 10);
  EXPECT_LT(half.pixels[half.Offset(1270, 710)], 10);
}

TEST_F(RenderVisualTest, CameraDrawsOnlyThePlayerLayerIntoARenderTexture) {
  rendertest::Scene s = rendertest::Build({});
  GameObject* rig = GameObject::Create("GarageCam");
  rig->transform().localPosition = s.bike->transform().position() + glm::vec3(3.5f, 1.2f, 0.f);
  rig->transform().localRotation = EulerDegrees({8.f, -90.f, 0});  // looking at the bike from its right
  auto* cam = rig->AddComponent<Camera>();
  cam->cullingMask = 1u << Layers::NameToLayer("Player");
  cam->clearFlags = CameraClearFlags::SolidColor;
  cam->backgroundColor = Color(0.f, 0.f, 0.f);
  cam->fieldOfView = 40.f;
  cam->targetTexture = std::make_shared<RenderTexture>(1024, 512, 16);
  cam->targetTexture->name = "GarageBikeRenderTexture";
  Shoot("render_with_offscreen_camera");
  ASSERT_TRUE(cam->targetTexture->ReadPixels());
  Image& rt = cam->targetTexture->image;
  ASSERT_TRUE(SavePng(testsupport::ArtifactsDir("visual") + "/render_texture_bike.png", rt));
  // Black background around the bike, the bike in the middle, nothing of the road.
  long black = 0, coloured = 0;
  for (int y = 0; y < rt.height; ++y)
    for (int x = 0; x < rt.width; ++x) {
      const uint8_t* p = &rt.pixels[rt.Offset(x, y)];
      if (p[0] + p[1] + p[2] < 6)
        ++black;
      else
        ++coloured;
    }
  EXPECT_GT(black, long(rt.width) * rt.height / 2);
  EXPECT_GT(coloured, 5000);
  const uint8_t* corner = &rt.pixels[rt.Offset(5, rt.height - 5)];
  EXPECT_LT(corner[0] + corner[1] + corner[2], 6) << "no road under the bike in the preview";
}

}  // namespace

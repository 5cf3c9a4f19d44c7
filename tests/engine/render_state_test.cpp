// The renderer without GL: culling by camera, layer and distance, batching into instanced
// draws, camera matrices, per-instance mesh copies, shader level-of-detail fallbacks, the
// colour-grading LUT, particles, render-texture cameras and loading render components from
// templates.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/content.h"
#include "engine/core/layers.h"
#include "engine/core/object.h"
#include "engine/core/template_loader.h"
#include "engine/render/render_system.h"
#include "tests/support/engine_fixture.h"

using namespace engine;

namespace {

// Gives each test one camera at the origin looking along +z and a clean set of render globals.
// Those globals are static and outlive a test, so they are reset both before it and after it.
// Objects are cleared before the renderer shuts down.
class RenderStateTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // The tests use these layers both as bits (1u << 9) and by name in templates, so the numbers
    // here must match the masks below.
    Layers::SetName(8, "Prop");
    Layers::SetName(9, "Player");
    RegisterRenderTypes();
    RenderSystem::Init();  // headless: no GL context in this process
    RenderSettings::Reset();
    QualitySettings::Reset();
    Shader::ResetGlobals();
    cam_ = GameObject::Create("Camera")->AddComponent<Camera>();
  }
  void TearDown() override {
    World::Clear();
    RenderSystem::Shutdown();
    RenderSettings::Reset();
    QualitySettings::Reset();
    Shader::ResetGlobals();
    EngineFixture::TearDown();
  }

  // Without a material argument a box uses the shared material_, so default boxes have the same
  // mesh and material and can share one draw. Passing a layer is what makes masks and layer
  // distances apply to it.
  MeshRenderer* Box(const glm::vec3& at, int layer = 0, std::shared_ptr<Material> mat = nullptr,
                    const std::string& prim = "Cube") {
    GameObject* go = GameObject::Create("Box");
    go->layer = layer;
    go->transform().localPosition = at;
    go->AddComponent<MeshFilter>()->SetPrimitive(prim);
    auto* r = go->AddComponent<MeshRenderer>();
    r->SetSharedMaterial(mat ? mat : material_);
    return r;
  }
  // Culls afresh on each call, so it reflects the scene as it is now and needs no rendered frame.
  // Renderer::isVisible, by contrast, is checked after RenderFrame.
  bool Visible(Renderer* r) {
    auto v = RenderSystem::Cull(*cam_);
    return std::find(v.begin(), v.end(), r) != v.end();
  }

  Camera* cam_ = nullptr;
  std::shared_ptr<Material> material_ = std::make_shared<Material>(ShaderKind::Lit);
};

TEST_F(RenderStateTest, CullingFollowsViewMaskFarPlaneAndLayerDistances) {
  struct Case {
    const char* what;
    glm::vec3 at;
    int layer;
    bool visible;
  };
  cam_->farClipPlane = 500.f;
  cam_->cullingMask = ~(1u << 9);  // everything but "Player"
  // Entries left at 0 set no limit of their own: the layer 0 box at 495 m stays visible, bounded
  // by the far plane alone.
  std::array<float, 32> d{};
  d[8] = 100.f;  // props only within 100 m
  cam_->SetLayerCullDistances(d);
  // Order matters: the checks below pick boxes by index, 0 for the one ahead, 1 for the one behind
  // and 5 for the near prop.
  const Case cases[] = {
      {"ahead", {0, 0, 20}, 0, true},
      {"behind", {0, 0, -20}, 0, false},
      {"far to the side", {200, 0, 20}, 0, false},
      {"beyond the far plane", {0, 0, 520}, 0, false},
      {"just inside the far plane", {0, 0, 495}, 0, true},
      {"prop within its distance", {0, 0, 90}, 8, true},
      {"prop beyond its distance", {0, 0, 130}, 8, false},
      {"layer not in the mask", {0, 0, 20}, 9, false},
  };
  std::vector<std::pair<const Case*, MeshRenderer*>> made;
  for (auto& c : cases) made.emplace_back(&c, Box(c.at, c.layer));
  for (auto& [c, r] : made) EXPECT_EQ(Visible(r), c->visible) << c->what;

  // A lower detail level (LOD bias) brings the prop distance in; a disabled or inactive
  // renderer is never drawn.
  QualitySettings::lodBias = 0.5f;
  // The bias scales the layer distance: 100 m x 0.5 is 50 m, so the prop at 90 m drops out.
  EXPECT_FALSE(Visible(made[5].second)) << "prop at 90 m with bias 0.5";
  // Back to 1 before the frame is counted, otherwise the prop at 90 m would be dropped by distance
  // as well.
  QualitySettings::lodBias = 1.f;
  made[0].second->SetEnabled(false);
  EXPECT_FALSE(Visible(made[0].second));
  made[0].second->SetEnabled(true);
  made[0].second->gameObject()->SetActive(false);
  EXPECT_FALSE(Visible(made[0].second));
  made[0].second->gameObject()->SetActive(true);
  EXPECT_TRUE(Visible(made[0].second));

  // Frame statistics count what the distance dropped, and mark what was drawn.
  RenderSystem::RenderFrame();
  // Only the prop at 130 m counts. Boxes rejected by the view, the far plane or the mask are not
  // part of this number.
  EXPECT_EQ(RenderSystem::stats().culledByDistance, 1);
  EXPECT_TRUE(made[0].second->isVisible());
  EXPECT_FALSE(made[1].second->isVisible());
}

TEST_F(RenderStateTest, SameMeshAndMaterialBatchIntoOneDrawAndPaintedCopiesSplit) {
  std::vector<MeshRenderer*> cars;
  // Six columns 3 m apart from x = -7 to 8, and ten rows 8 m apart from z = 10 to 82. All of them
  // must be in view for the instance count to be 60.
  for (int i = 0; i < 60; ++i) cars.push_back(Box({float(i % 6) * 3.f - 7.f, 0, 10.f + float(i / 6) * 8.f}));
  RenderSystem::RenderFrame();
  EXPECT_EQ(RenderSystem::stats().instances, 60);
  EXPECT_EQ(RenderSystem::stats().drawCalls, 1);
  // A cube has six faces of two triangles each.
  EXPECT_EQ(RenderSystem::stats().triangles, 60 * 12);

  // Painting one car gives it its own mesh: one more draw, and the others keep theirs.
  auto painted = cars[3]->GetComponent<MeshFilter>()->mesh();
  painted->SetColor(Color(1, 0, 0));
  // mesh() gave this filter a private copy. Had it returned the shared primitive, the colour would
  // have spread to every cube that uses it.
  EXPECT_NE(painted.get(), Mesh::Primitive("Cube").get());
  EXPECT_TRUE(Mesh::Primitive("Cube")->colors.empty());
  EXPECT_EQ(cars[4]->GetComponent<MeshFilter>()->sharedMesh, Mesh::Primitive("Cube"));
  // A second mesh() call returns the same copy.
  EXPECT_EQ(cars[3]->GetComponent<MeshFilter>()->mesh(), painted);
  // A lightmap entry and a per-renderer material copy split batches too; a property block
  // colour does not.
  LightmapSettings::lightmaps = {LightmapData{Texture::Solid(Color::Grey()), nullptr}};
  cars[5]->lightmapIndex = 0;
  // material() copies the shared material for this renderer alone, just as mesh() does for the
  // mesh.
  cars[6]->material()->color = Color(0, 0, 1);
  EXPECT_EQ(material_->color, Color::White()) << "the shared material is untouched";
  MaterialPropertyBlock block;
  block.SetColor("_Color", Color(0, 1, 0));
  block.SetFloat("_LightExposure", 0.2f);
  cars[7]->SetPropertyBlock(block);
  RenderSystem::RenderFrame();
  // Cars 3, 5 and 6 each need their own draw, for mesh, lightmap and material. The other 57, car 7
  // with its property block included, stay in the fourth.
  EXPECT_EQ(RenderSystem::stats().drawCalls, 4);
  EXPECT_EQ(RenderSystem::stats().instances, 60);
  MaterialPropertyBlock back;
  cars[7]->GetPropertyBlock(back);
  EXPECT_FLOAT_EQ(back.GetFloat("_LightExposure"), 0.2f);
}

TEST_F(RenderStateTest, CameraMatricesLookAlongForwardInTheGlConvention) {
  // The points tested below share this x and height where they should land in the centre: {0, 2,
  // 20} is 25 m straight ahead.
  cam_->transform().localPosition = {0, 2, -5};
  // The screen size must be set before the projection is read, because a camera without a target
  // texture takes its aspect from it.
  RenderSystem::SetScreenSize(1280, 720);
  glm::mat4 vp = cam_->projectionMatrix() * cam_->worldToCameraMatrix();
  // Divides by w but also returns the original w, since its sign tells front from behind and the
  // division would lose that.
  auto ndc = [&](glm::vec3 p) {
    glm::vec4 c = vp * glm::vec4(p, 1);
    return glm::vec4(glm::vec3(c) / c.w, c.w);
  };
  glm::vec4 ahead = ndc({0, 2, 20});
  EXPECT_GT(ahead.w, 0.f);
  EXPECT_NEAR(ahead.x, 0.f, 1e-4f);
  EXPECT_NEAR(ahead.y, 0.f, 1e-4f);
  EXPECT_GT(ndc({3, 2, 20}).x, 0.f) << "+x is to the right";
  EXPECT_GT(ndc({0, 5, 20}).y, 0.f) << "+y is up";
  EXPECT_LT(ndc({0, 2, 10}).z, ndc({0, 2, 50}).z) << "nearer is smaller depth";
  EXPECT_LT(ndc({0, 2, -20}).w, 0.f) << "behind the camera";
  // Turned 90 degrees to the right (about y), it looks along +x.
  cam_->transform().localRotation = EulerDegrees({0, 90, 0});
  glm::mat4 vp2 = cam_->projectionMatrix() * cam_->worldToCameraMatrix();
  // The camera stands at {0, 2, -5}, so this point is exactly 20 m from it along +x and must land
  // in the middle after the turn.
  glm::vec4 c = vp2 * glm::vec4(20, 2, -5, 1);
  EXPECT_GT(c.w, 0.f);
  EXPECT_NEAR(c.x / c.w, 0.f, 1e-4f);
  EXPECT_FLOAT_EQ(cam_->aspect(), 1280.f / 720.f);
}

TEST_F(RenderStateTest, ShaderLevelOfDetailFallsBack) {
  struct Case {
    ShaderKind shader;
    int maxLod;
    ShaderKind effective;
    bool simple;
  };
  // Lit steps down in stages: full at 300, the simple variant at 200, Unlit at 100. Transparent
  // drops to its own unlit form and so stays transparent, while Unlit and Dome remain themselves
  // even at 50.
  const Case cases[] = {
      {ShaderKind::Lit, INT_MAX, ShaderKind::Lit, false},
      {ShaderKind::Lit, 300, ShaderKind::Lit, false},
      {ShaderKind::Lit, 200, ShaderKind::Lit, true},
      {ShaderKind::Lit, 100, ShaderKind::Unlit, false},
      {ShaderKind::Transparent, 100, ShaderKind::UnlitTransparent, false},
      {ShaderKind::Unlit, 50, ShaderKind::Unlit, false},
      {ShaderKind::Dome, 50, ShaderKind::Dome, false},
  };
  for (auto& c : cases) {
    Shader::globalMaximumLOD = c.maxLod;
    Material m(c.shader);
    // Starts as true, so the cases expecting false pass only if the call writes the flag.
    bool simple = true;
    EXPECT_EQ(m.EffectiveShader(&simple), c.effective) << ShaderName(c.shader) << " at " << c.maxLod;
    EXPECT_EQ(simple, c.simple) << ShaderName(c.shader) << " at " << c.maxLod;
  }
}

TEST_F(RenderStateTest, LutGradingAndTheFinalPass) {
  auto neutral = RenderSystem::NeutralLut(16);
  // The strip is 16 slices of 16 x 16 pixels laid side by side, hence 256 x 16.
  ASSERT_EQ(neutral->width(), 256);
  ASSERT_EQ(neutral->height(), 16);
  for (glm::vec3 c : {glm::vec3(0.f), glm::vec3(1.f), glm::vec3(0.2f, 0.5f, 0.9f), glm::vec3(0.7f, 0.1f, 0.33f)}) {
    glm::vec3 g = RenderSystem::GradeWithLut(*neutral, c);
    // The tolerance demands blending between entries. With 16 steps, 0.5 falls at 7.5, midway
    // between two, and taking the nearest entry would be off by about 0.033.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(g[i], c[i], 0.01f);
  }
  // A grade that swaps red and blue.
  auto swap = RenderSystem::NeutralLut(16);
  // Pixels are four bytes each, so the loop swaps the first and third byte of every pixel and
  // leaves green and alpha alone.
  for (size_t i = 0; i < swap->image.pixels.size(); i += 4) std::swap(swap->image.pixels[i], swap->image.pixels[i + 2]);
  glm::vec3 g = RenderSystem::GradeWithLut(*swap, {0.9f, 0.2f, 0.1f});
  EXPECT_NEAR(g.r, 0.1f, 0.01f);
  EXPECT_NEAR(g.b, 0.9f, 0.01f);

  // The final pass runs only when something needs the scene image: the LUT alone does not (the
  // surfaces grade their own colour as they draw onto the screen), a render scale does.
  Box({0, 0, 10});
  RenderSystem::RenderFrame();
  // The baseline for the comparisons that follow; nothing is added to the scene after this, so any
  // extra draw comes from a setting.
  int plain = RenderSystem::stats().drawCalls;
  Shader::EnableKeyword("LUT");
  Shader::SetGlobalTexture("_LUT", neutral);
  RenderSystem::RenderFrame();
  EXPECT_EQ(RenderSystem::stats().drawCalls, plain);
  // Checked while the valid strip is still set, so the warning found later can only come from the
  // 4 x 4 texture.
  EXPECT_FALSE(log_.Contains("not a strip"));
  // A texture that is not a strip turns grading off (with a warning), never breaks the frame.
  Shader::SetGlobalTexture("_LUT", Texture::Solid(Color::White(), 4, 4));
  RenderSystem::RenderFrame();
  EXPECT_EQ(RenderSystem::stats().drawCalls, plain);
  EXPECT_TRUE(log_.Contains("not a strip"));
  QualitySettings::renderScale = 0.75f;
  RenderSystem::RenderFrame();
  // The one extra draw is the final pass. The unusable LUT is still set, so the render scale alone
  // brings it in.
  EXPECT_EQ(RenderSystem::stats().drawCalls, plain + 1);
}

TEST_F(RenderStateTest, ParticlesPlayStopAndClear) {
  GameObject* go = GameObject::Create("Sparks");
  go->transform().localPosition = {0, 0, 10};
  auto* ps = go->AddComponent<ParticleSystem>();
  ps->rateOverTime = 100.f;
  ps->startLifetime = 0.5f;
  ps->maxParticles = 30;
  ps->startColor = Color(1, 0.5f, 0);
  EXPECT_FALSE(ps->isPlaying());
  // Time is advanced by hand in this test, which keeps the particle counts independent of the
  // frame loop.
  ps->Simulate(0.1f);
  EXPECT_EQ(ps->particleCount(), 0) << "nothing before Play";
  ps->Play();
  ps->Simulate(0.1f);
  // 100 per second for 0.1 s makes 10.
  EXPECT_EQ(ps->particleCount(), 10);
  EXPECT_EQ(ps->particles()[0].color, glm::vec4(1, 0.5f, 0, 1));
  ps->Simulate(0.2f);
  EXPECT_EQ(ps->particleCount(), 30) << "capped at maxParticles";
  // Stop: no new particles, the live ones finish their lives.
  ps->Stop();
  // Emission ended at 0.3 s on the system's clock and lives last 0.5 s. This step reaches 0.6 s,
  // where the early particles are gone and later ones remain; the next reaches 0.9 s, past the
  // last possible death at 0.8 s.
  ps->Simulate(0.3f);
  EXPECT_GT(ps->particleCount(), 0);
  ps->Simulate(0.3f);
  EXPECT_EQ(ps->particleCount(), 0);
  // Stop with clear, and Clear, empty at once; Emit adds at once.
  ps->Play();
  ps->Simulate(0.1f);
  ps->Stop(true);
  EXPECT_EQ(ps->particleCount(), 0);
  // The system is stopped here: Emit does not need Play.
  ps->Emit(5);
  EXPECT_EQ(ps->particleCount(), 5);
  RenderSystem::RenderFrame();
  EXPECT_EQ(RenderSystem::stats().drawCalls, 1);
  EXPECT_TRUE(ps->isVisible());
  ps->Clear();
  EXPECT_EQ(ps->particleCount(), 0);
  // A one-shot burst ends by itself.
  ps->looping = false;
  ps->duration = 0.2f;
  ps->Play();
  // Five steps reach 0.5 s, well past the 0.2 s duration, and with looping off emission does not
  // start over.
  for (int i = 0; i < 5; ++i) ps->Simulate(0.1f);
  EXPECT_FALSE(ps->isPlaying());
}

TEST_F(RenderStateTest, RenderTextureCamerasDrawFirstAndOnlyTheirLayers) {
  GameObject* rig = GameObject::Create("Rig");
  auto* offscreen = rig->AddComponent<Camera>();
  offscreen->depth = 5.f;
  offscreen->cullingMask = 1u << 9;
  offscreen->targetTexture = std::make_shared<RenderTexture>(1024, 512, 16);
  // 1024 / 512: a camera with a target texture takes its aspect from the texture, not from the
  // screen.
  EXPECT_FLOAT_EQ(offscreen->aspect(), 2.f);
  Box({0, 0, 10}, 9);
  Box({0, 0, 12}, 0);
  // The mask admits only the layer 9 box, while cam_, with its mask unchanged, sees both.
  EXPECT_EQ(RenderSystem::Cull(*offscreen).size(), 1u);
  EXPECT_EQ(RenderSystem::Cull(*cam_).size(), 2u);
  RenderSystem::RenderFrame();
  EXPECT_EQ(RenderSystem::stats().cameras, 2);
  EXPECT_TRUE(offscreen->targetTexture->HasBeenDrawn());
  EXPECT_EQ(Camera::main(), cam_) << "the camera drawing to the screen";
  offscreen->SetEnabled(false);
  RenderSystem::RenderFrame();
  EXPECT_EQ(RenderSystem::stats().cameras, 1);
  // A zero-size render texture is clamped with an error, not a crash.
  RenderTexture bad(0, -3);
  // The size is raised to a usable minimum, and the logged message still quotes the size that was
  // asked for.
  EXPECT_EQ(bad.width(), 1);
  EXPECT_TRUE(log_.Contains("Render texture of size 0x-3"));
}

TEST_F(RenderStateTest, TemplatesDeclareCompositeModelsCamerasAndLights) {
  testing_support::TempDir content;
  // The catalog ties each address to a type and a file. It and the files it names are written
  // before Content::Init is given the folder.
  content.Write("catalog.json", R"({"entries": [
    {"address": "mat/red", "type": "Material", "file": "red.json"},
    {"address": "mesh/car", "type": "Mesh", "file": "car.json"},
    {"address": "tex/lut", "type": "Texture", "file": "lut.json"},
    {"address": "mat/bad", "type": "Material", "file": "bad.json"}
  ]})");
  content.Write("red.json", R"({"type": "Material", "fields": {"shader": "Lit", "color": "#FF0000",
    "floats": {"_Glossiness": 0.3}}})");
  // Listing this entry does not make Init fail. The unknown shader only surfaces when the address
  // is loaded at the end of the test.
  content.Write("bad.json", R"({"type": "Material", "fields": {"shader": "Shiny"}})");
  content.Write("lut.json", R"({"color": "#808080", "width": 256, "height": 16})");
  // Two parts make one mesh: a body 1.8 wide and 4 long, and a wheel whose cylinder is turned 90
  // degrees about z so that its axis lies along x.
  content.Write("car.json", R"({"parts": [
    {"primitive": "Cube", "scale": [1.8, 0.6, 4], "color": "#FFFFFF"},
    {"primitive": "Cylinder", "position": [0.9, -0.3, 1.3], "rotation": [0, 0, 90], "scale": [0.6, 0.15, 0.6]}]})");
  ASSERT_TRUE(Content::Init(content.path()));
  Json doc = Json::parse(R"({"objects": [
    {"name": "Car", "layer": "Player", "components": [
      {"type": "MeshFilter", "fields": {"mesh": "mesh/car"}},
      {"type": "MeshRenderer", "fields": {"material": "mat/red", "lightmapIndex": 2, "lightmapScaleOffset": [0.5, 0.5, 0.25, 0]}}],
     "children": [{"name": "Roof", "position": [0, 0.6, 0], "components": [
      {"type": "MeshFilter", "fields": {"primitive": "Cube"}},
      {"type": "MeshRenderer", "fields": {"materials": ["mat/red"]}}]}]},
    {"name": "Cam", "components": [{"type": "Camera", "fields": {"fieldOfView": 40, "farClipPlane": 800,
      "cullingLayers": ["Default", "Player"], "layerCullDistances": [0, 0, 0, 0, 0, 0, 0, 0, 100], "clearFlags": "SolidColor"}}]},
    {"name": "Sun", "rotation": [50, 30, 0], "components": [{"type": "Light", "fields": {"color": "#FFF4E0", "intensity": 1.2}}]},
    {"name": "Sparks", "components": [{"type": "ParticleSystem", "fields": {"startColor": "#FFAA00", "rateOverTime": 40}}]}
  ]})");
  auto roots = Templates::Instantiate(doc, "test.json", nullptr);
  // Only top-level objects are returned: Roof is reached through its parent. The later indexing
  // relies on this count, hence the assert.
  ASSERT_EQ(roots.size(), 4u);
  auto* car = roots[0]->GetComponent<MeshRenderer>();
  ASSERT_TRUE(car && car->drawnMesh());
  EXPECT_EQ(car->sharedMaterial()->color, Color(1, 0, 0));
  EXPECT_FLOAT_EQ(car->sharedMaterial()->GetFloat("_Glossiness"), 0.3f);
  EXPECT_EQ(car->lightmapIndex, 2);
  EXPECT_EQ(car->lightmapScaleOffset, glm::vec4(0.5f, 0.5f, 0.25f, 0));
  Bounds b = car->drawnMesh()->bounds();
  // The length comes from the body, which reaches z = 2; the wheel, centred at 1.3 with radius
  // 0.3, ends at 1.6.
  EXPECT_NEAR(b.size().z, 4.f, 1e-4f);
  // The body ends at x = 0.9 and the wheel, centred there, adds half its 0.3 width, giving 1.05.
  // The bounds must therefore cover every part after its rotation and scale.
  EXPECT_NEAR(b.max.x, 0.9f + 0.15f, 1e-3f) << "the wheel (0.3 wide once turned) sticks out to the side";
  // Compares pointers: both objects name the same address and must get the same material instance,
  // not equal copies. It also shows that the materials list and the single material field lead to
  // the same slot.
  EXPECT_EQ(roots[0]->transform().GetChild(0)->gameObject()->GetComponent<MeshRenderer>()->sharedMaterial(),
            car->sharedMaterial());
  auto* c = roots[1]->GetComponent<Camera>();
  EXPECT_FLOAT_EQ(c->fieldOfView, 40.f);
  // Layer names become bits: Default is 0, and Player is 9 as named in SetUp.
  EXPECT_EQ(c->cullingMask, (1u << 0) | (1u << 9));
  // The template lists only nine distances for 32 layers, and the ninth belongs to layer 8.
  EXPECT_FLOAT_EQ(c->layerCullDistances()[8], 100.f);
  EXPECT_EQ(c->clearFlags, CameraClearFlags::SolidColor);
  EXPECT_EQ(RenderSettings::ActiveSun(), roots[2]->GetComponent<Light>());
  EXPECT_FLOAT_EQ(roots[3]->GetComponent<ParticleSystem>()->rateOverTime, 40.f);
  auto lut = Content::LoadNow<Texture>("tex/lut");
  ASSERT_TRUE(lut);
  EXPECT_EQ(lut->width(), 256);
  // An unknown shader is a load error naming the field.
  std::string error;
  // This form of LoadNow reports the failure through its result and the error string, so the test
  // can check that the text names the bad value.
  EXPECT_FALSE(Content::LoadNow("mat/bad", typeid(Material), error));
  EXPECT_NE(error.find("Shiny"), std::string::npos) << error;
}

// The frame loop drives the renderer in headless runs too: one render per frame, and the state
// game code reads (visibility, statistics) follows the scene.
class RenderHeadlessFrameTest : public testing_support::EngineFixture {
 protected:
  // The renderer was started by the test body, so it is shut down here before the base fixture
  // takes the engine apart.
  void TearDown() override {
    RenderSystem::Shutdown();
    EngineFixture::TearDown();
  }
};

TEST_F(RenderHeadlessFrameTest, FramesRenderOnceEachWithoutGl) {
  StartEngine();
  RegisterRenderTypes();
  RenderSystem::Init();
  ASSERT_FALSE(RenderSystem::HasGL());
  GameObject::Create("Camera")->AddComponent<Camera>();
  GameObject* box = GameObject::Create("Box");
  box->transform().localPosition = {0, 0, 10};
  box->AddComponent<MeshFilter>()->SetPrimitive("Cube");
  auto* r = box->AddComponent<MeshRenderer>();
  // The counter may already be above zero, so only the difference is checked.
  int64_t before = RenderSystem::frameCount();
  Step(3);
  EXPECT_EQ(RenderSystem::frameCount(), before + 3);
  EXPECT_TRUE(r->isVisible());
  EXPECT_EQ(RenderSystem::stats().instances, 1);
  box->transform().localPosition = {0, 0, -10};  // behind the camera
  // Moving the box changes nothing by itself: isVisible and the statistics are refreshed by the
  // render inside the next step.
  Step(1);
  EXPECT_FALSE(r->isVisible());
  EXPECT_EQ(RenderSystem::stats().instances, 0);
}

}  // namespace

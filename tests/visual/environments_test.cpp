// The shipped 3D content on a real GL context under Xvfb: for every environment a stretch of road
// built from its real road-piece templates (through engine::Content), lit as the race lights it
// (the configuration's time settings, the baked lightmaps and shadow masks, the sky dome, the
// LUT), with traffic vehicles and a bike with its rider seated as the race seats it, seen from
// the chase camera. Each screenshot is checked where a person would look: the sky above the
// road, the empty lane next to the bike, the red car ahead, the rider's helmet. Screenshots are
// kept in <build>/artifacts/visual/.
//
// A second test, without a display, loads every catalog entry the 3D content adds and checks the
// parts that game code finds by name (wheels, handlebar, sparks, phone pivot, blinkers, paint).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <iostream>
#include <set>

#include "engine/app/engine_types.h"
#include "engine/core/content.h"
#include "engine/core/layers.h"
#include "engine/core/object.h"
#include "engine/platform/image.h"
#include "engine/platform/window.h"
#include "engine/render/particles.h"
#include "engine/render/render_system.h"
#include "game/core/config/environment_config.h"
#include "game/race/vehicle_references.h"
#include "game/register_types.h"
#include "game/world/track.h"
#include "game/world/traffic_vehicle.h"
#include "game/world/world_links.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/xvfb.h"
#include "tests/visual/screen_probe.h"

using namespace game;

using namespace engine;
using Json = nlohmann::json;

namespace {

using screen_probe::At;
using screen_probe::ScreenOf;

// The repository's content with the game's types, and the catalog entries of the 3D content
// (added here too, so the test also runs before the main catalog includes them).
void StartContent() {
  static bool registered = false;
  ASSERT_TRUE(Content::Init(testing_support::RepoContentDir()));
  if (!registered) {
    RegisterEngineTypes();
    RegisterGameTypes();
    registered = true;
  }
  std::ifstream in(Content::ResolvePath("catalog/models.json"));
  ASSERT_TRUE(in) << "content/catalog/models.json is missing";
  Json doc = Json::parse(in);
  for (auto& e : doc["entries"])
    if (!Content::Find(e["address"].get<std::string>()))
      Content::AddEntry({e["address"], e.value("guid", ""), e["type"], e["file"]});
}

Json ReadJson(const std::string& rel) {
  std::ifstream in(Content::ResolvePath(rel));
  if (!in) return Json();
  return Json::parse(in);
}

Color Hex(const std::string& s) { return Color::FromHex(s).value_or(Color::White()); }

using screen_probe::Px;

const char* const kEnvironments[] = {"city", "suburbs", "coast", "desert", "mountain"};
const char* const kTraffic[] = {"sedan", "hatchback", "suv", "van", "pickup", "truck"};
const char* const kBikes[] = {"rookie", "courier", "streetfox", "tourer",  "scrambler",
                              "viper",  "thunder", "phantom",   "hyperion"};

// What the race does to light a road: the environment's time settings, the baked lightmaps
// (index 0 and 1 of the environment, no offset), the sky dome and skybox, fog, the LUT.
struct Lighting {
  Light* sun = nullptr;
  std::shared_ptr<Texture> lut;
  std::shared_ptr<Material> dome;
  Json bake;
};

Lighting ApplyTimeOfDay(const std::string& env, const std::string& time, const Camera& cam) {
  const glm::vec3 eye = cam.transform().position();
  Lighting out;
  out.bake = ReadJson("generated/bake.json")["times"][time];
  auto config = Content::LoadNow<EnvironmentConfig>("config/environments");
  EXPECT_TRUE(config);
  const EnvironmentConfig::TimeSettings* ts = nullptr;
  if (config)
    for (auto& e : config->environments)
      if (e.environmentId == env) ts = e.environmentData.FindTimeSettings(time);
  EXPECT_TRUE(ts) << env << " has no " << time;
  if (!ts) return out;

  GameObject* sunGo = GameObject::Create("Sun");
  auto rot = out.bake["sunRotation"];
  sunGo->transform().localRotation = EulerDegrees({rot[0].get<float>(), rot[1].get<float>(), rot[2].get<float>()});
  out.sun = sunGo->AddComponent<Light>();
  out.sun->color = ts->lightColor;
  out.sun->intensity = ts->lightIntensity;
  RenderSettings::sun = out.sun;
  RenderSettings::ambientLight = Hex(out.bake["ambientColor"]);
  RenderSettings::ambientIntensity = ts->ambientIntensity;
  RenderSettings::fog = true;
  RenderSettings::fogColor = ts->fogColor;
  RenderSettings::fogStartDistance = out.bake["fogStartDistance"];
  RenderSettings::fogEndDistance = out.bake["fogEndDistance"];
  RenderSettings::skybox = Content::LoadNow<Material>(ts->skyboxMaterialReference.Key());
  RenderSettings::customReflection = Content::LoadNow<Cubemap>(ts->reflectionCubemapReference.Key());
  EXPECT_TRUE(RenderSettings::skybox && RenderSettings::customReflection);

  LightmapSettings::lightmaps.clear();
  for (auto& pair : ts->lightmapTextures) {
    LightmapData d{Content::LoadNow<Texture>(pair.lightmap.Key()), Content::LoadNow<Texture>(pair.shadowmask.Key())};
    EXPECT_TRUE(d.lightmapColor && d.shadowMask) << pair.lightmap.Key();
    for (auto* t : {d.lightmapColor.get(), d.shadowMask.get()})
      if (t) {
        t->clamp = true;
        t->mipmaps = false;
      }
    LightmapSettings::lightmaps.push_back(d);
  }
  EXPECT_EQ(LightmapSettings::lightmaps.size(), 2u);

  out.lut = Content::LoadNow<Texture>(ts->lutTexture.Key());
  EXPECT_TRUE(out.lut) << ts->lutTexture.Key();
  if (out.lut) {
    Shader::EnableKeyword("LUT");
    Shader::SetGlobalTexture("_LUT", out.lut);
  }
  // At night the light projector shines from the world camera's view.
  if (ts->projectorTexture.RuntimeKeyIsValid()) {
    auto projector = Content::LoadNow<Texture>(ts->projectorTexture.Key());
    EXPECT_TRUE(projector) << ts->projectorTexture.Key();
    if (projector) {
      projector->clamp = true;
      Shader::EnableKeyword("PROJECTORS");
      Shader::SetGlobalTexture("_ProjTex", projector);
      Shader::SetGlobalMatrix("_ProjectorMatrix", cam.projectionMatrix() * cam.worldToCameraMatrix());
      Shader::SetGlobalVector("_ProjectorForward", glm::vec4(cam.transform().forward(), 0.f));
    }
  }

  out.dome = Content::LoadNow<Material>(ts->domeMaterialReference.Key());
  EXPECT_TRUE(out.dome && out.dome->mainTexture) << ts->domeMaterialReference.Key();
  GameObject* dome = GameObject::Create("SkyDome");
  dome->transform().localPosition = eye;
  dome->transform().localScale = glm::vec3(1500.f);
  dome->AddComponent<MeshFilter>()->SetPrimitive("Dome");
  dome->AddComponent<MeshRenderer>()->SetSharedMaterial(out.dome);
  return out;
}

// The renderer's side of the world links, as the race connects them.
void ConnectRendererLinks() {
  auto& links = WorldLinks::Get();
  links.applyLightmap = [](GameObject& go, int index, const glm::vec4& so) {
    if (auto* r = go.GetComponent<MeshRenderer>()) {
      r->lightmapIndex = index;
      r->lightmapScaleOffset = so;
    }
  };
  links.paintMesh = [](GameObject& go, Color32 c) {
    if (auto* f = go.GetComponent<MeshFilter>())
      if (f->sharedMesh) f->mesh()->SetColor(Color(c.r / 255.f, c.g / 255.f, c.b / 255.f, 1.f));
  };
}

void PaintVehicle(TrafficVehicle& v, const std::string& hex) {
  Color c = Hex(hex);
  Color32 c32{uint8_t(c.r * 255.f + 0.5f), uint8_t(c.g * 255.f + 0.5f), uint8_t(c.b * 255.f + 0.5f), 255};
  for (auto& m : v.meshesToPaint)
    if (m) WorldLinks::Get().paintMesh(*m, c32);
}

class EnvironmentsVisualTest : public testsupport::XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped()) return;
    StartContent();
    WindowOptions wo;
    wo.vsync = false;
    ASSERT_TRUE(window_.Open(wo));
    RenderSystem::Init();
    ASSERT_TRUE(RenderSystem::HasGL());
    ConnectRendererLinks();
  }
  void TearDown() override {
    World::Clear();
    RenderSystem::Shutdown();
    window_.Close();
    RenderSettings::Reset();
    QualitySettings::Reset();
    Shader::ResetGlobals();
    LightmapSettings::lightmaps.clear();
    WorldLinks::Get() = WorldLinks();
    Content::Reset();
  }

  Image Shoot(const std::string& name) {
    window_.PumpEvents();
    window_.BeginFrame();
    RenderSystem::RenderFrame();
    std::string path = testsupport::ArtifactsDir("visual") + "/" + name + ".png";
    std::cout << "[ screenshot ] " << path << std::endl;
    EXPECT_TRUE(window_.SaveScreenshot(path));
    window_.EndFrame();
    Image im;
    EXPECT_TRUE(LoadPng(path, im));
    return im;
  }

  Window window_;
};

struct Shot {
  const char* env;
  const char* time;
  const char* bike;
};

TEST_F(EnvironmentsVisualTest, EveryEnvironmentShowsSkyRoadTrafficAndTheBike) {
  const Shot shots[] = {{"city", "noon", "rookie"},       {"suburbs", "morning", "courier"},
                        {"coast", "sunset", "tourer"},    {"desert", "noon", "scrambler"},
                        {"mountain", "morning", "viper"}, {"city", "night", "hyperion"}};
  const float lane = 2.85f;
  for (const Shot& shot : shots) {
    const std::string name = std::string(shot.env) + "_" + shot.time;
    SCOPED_TRACE(name);
    World::Clear();
    RenderSettings::Reset();
    Shader::ResetGlobals();

    // The road: the starting piece, then the standard pieces and the transition, chained as
    // the road generator chains them, with the environment's lightmaps applied.
    const std::string env = shot.env;
    std::vector<std::string> order = {"start",      "standard_1", "standard_2", "standard_3",
                                      "transition", "standard_1", "standard_2"};
    Track* previous = nullptr;
    for (auto& piece : order) {
      GameObject* go = nullptr;
      try {
        go = Content::InstantiateNow("env/" + env + "/" + piece);
      } catch (const std::exception& e) {
        FAIL() << "env/" << env << "/" << piece << ": " << e.what();
      }
      ASSERT_TRUE(go);
      Track* track = go->GetComponent<Track>();
      ASSERT_TRUE(track);
      if (previous)
        previous->Cat(*track);
      else
        go->transform().SetPosition({0, 0, -30});
      track->Init(0, piece == "start");
      for (auto& d : track->lightmappingDatas) {
        auto* r = d->gameObject()->GetComponent<MeshRenderer>();
        ASSERT_TRUE(r) << piece << "/" << d->gameObject()->name << " has no renderer for its lightmap";
        EXPECT_EQ(r->lightmapIndex, d->lightmapIndex);
      }
      previous = track;
    }

    // Traffic: a red car ahead in the bike's lane, the others spread over the lanes.
    auto laneX = [&](int l) { return -2 * lane + lane * (float(l) + 0.5f); };
    const std::string pool[] = {"#1F4E9C", "#F2F2F2", "#2E6B3A", "#D9B44A", "#8E9499", "#1C1C1E"};
    GameObject* lead = nullptr;
    float leadHalfLength = 0.f;
    for (int i = 0; i < 12; ++i) {
      GameObject* car = Content::InstantiateNow(std::string("traffic/") + kTraffic[i % 6]);
      ASSERT_TRUE(car);
      int l = i == 0 ? 1 : (i * 3 + 2) % 4;
      float z = i == 0 ? 20.f : 34.f + 26.f * float(i);
      car->transform().SetPosition({laneX(l), 0, z});
      auto* v = car->GetComponent<TrafficVehicle>();
      ASSERT_TRUE(v);
      PaintVehicle(*v, i == 0 ? "#B3261E" : pool[size_t(i) % 6]);
      if (i == 0) {
        lead = car;
        leadHalfLength = v->HalfExtents().z;
      }
    }

    // The bike with its rider in lane 1, installed on a rig as the race installs it, and the
    // chase camera behind it.
    GameObject* rig = GameObject::Create("Rig");
    rig->transform().SetPosition({laneX(1), 0, 0});
    GameObject* bike = Content::InstantiateNow(std::string("vehicle/") + shot.bike + "/model", &rig->transform());
    ASSERT_TRUE(bike);
    GameObject* rider = InstallVehicleModel(*bike, "model/rider");
    ASSERT_TRUE(rider) << "no rider on " << shot.bike;

    GameObject* camGo = GameObject::Create("WorldCamera");
    camGo->tag = "MainCamera";
    camGo->transform().SetPosition({laneX(1), 2.4f, -5.2f});
    camGo->transform().localRotation = EulerDegrees({9.f, 0, 0});
    auto* cam = camGo->AddComponent<Camera>();
    cam->fieldOfView = 60.f;
    cam->farClipPlane = 1000.f;
    std::array<float, 32> cull{};
    cull[size_t(Layers::NameToLayer("Prop"))] = 100.f;  // as the ambience sets it for props
    cam->SetLayerCullDistances(cull);
    const glm::vec3 eye = camGo->transform().position();

    Lighting light = ApplyTimeOfDay(env, shot.time, *cam);
    ASSERT_TRUE(light.sun && light.lut && light.dome);
    const bool night = std::string(shot.time) == "night";

    Image im = Shoot("environment_" + name);
    ASSERT_EQ(im.width, 1280);

    // Not a blank or flat picture.
    std::set<int> colours;
    for (size_t i = 0; i < im.pixels.size(); i += 3 * 53)
      colours.insert(im.pixels[i] << 16 | im.pixels[i + 1] << 8 | im.pixels[i + 2]);
    EXPECT_GT(colours.size(), 400u);

    // The sky above the road, straight ahead: the dome's own picture for that direction
    // (through the LUT), blue by day, dark at night.
    glm::vec3 skyPoint = eye + glm::vec3(0, 220, 600);
    glm::ivec2 skyAt = ScreenOf(*cam, skyPoint, im);
    ASSERT_GT(skyAt.y, 5);
    Px sky = At(im, skyAt);
    glm::vec3 d = glm::normalize(skyPoint - eye);
    float u = std::atan2(d.z, d.x) / (2.f * 3.14159265f), v = 1.f - std::acos(d.y) / 3.14159265f;
    glm::vec3 domeColour = glm::vec3(light.dome->mainTexture->Sample(u < 0 ? u + 1 : u, v));
    glm::vec3 expect = RenderSystem::GradeWithLut(*light.lut, domeColour) * 255.f;
    EXPECT_LE(
        std::max({std::abs(sky.r - int(expect.r)), std::abs(sky.g - int(expect.g)), std::abs(sky.b - int(expect.b))}),
        16)
        << "sky " << sky << " expected " << expect.r << " " << expect.g << " " << expect.b;
    if (night)
      EXPECT_LT(sky.Sum(), 150) << "a night sky " << sky;
    else if (std::string(shot.time) == "sunset")
      EXPECT_GT(sky.r, sky.b) << "a warm evening sky " << sky;
    else
      EXPECT_GT(sky.b, sky.r + 40) << "a blue sky " << sky;

    // The empty lane to the right of the bike: asphalt, grey (little colour), darker than the
    // sky by day.
    Px road = At(im, ScreenOf(*cam, {laneX(3), 0.f, 9.f}, im));
    EXPECT_LT(road.Max() - road.Min(), std::max(28, road.Max() / 3)) << "grey road " << road;
    if (!night) {
      EXPECT_LT(road.Sum(), sky.Sum()) << road << " vs sky " << sky;
    }
    EXPECT_GT(road.Sum(), 30) << "the road is lit " << road;

    // The red car ahead: its painted rear reads red.
    glm::vec3 rear = lead->transform().position() + glm::vec3(0, 0.65f, -leadHalfLength + 0.02f);
    Px car = At(im, ScreenOf(*cam, rear, im));
    EXPECT_GT(car.r, car.g * 3 / 2 + 10) << "red car " << car;
    EXPECT_GT(car.r, car.b * 3 / 2 + 10) << "red car " << car;

    // The rider's yellow helmet above the bike.
    Px helmet = At(im, ScreenOf(*cam, rider->transform().TransformPoint({0.f, 1.58f, 0.02f}), im));
    EXPECT_GT(helmet.r, helmet.b + 40) << "helmet " << helmet;
    EXPECT_GT(helmet.g, helmet.b + 25) << "helmet " << helmet;

    // The bike below the rider: its dark tyre at the bottom of the picture, below the helmet.
    Px tyre = At(im, ScreenOf(*cam, bike->transform().position() + glm::vec3(0, 0.3f, -0.66f), im));
    EXPECT_LT(tyre.Sum(), road.Sum() + 60) << "rear tyre " << tyre;
  }
}

// The named parts game code looks up, on every model the content ships.
class ContentModels : public ::testing::Test {
 protected:
  void SetUp() override { StartContent(); }
  void TearDown() override {
    World::Clear();
    Content::Reset();
  }
  static GameObject* Child(GameObject* root, const std::string& path) {
    Transform* t = root->transform().Find(path);
    return t ? t->gameObject() : nullptr;
  }
  static bool Draws(GameObject* go) {
    if (!go) return false;
    std::vector<MeshRenderer*> rs;
    go->GetComponentsInChildren(rs, true);
    for (auto* r : rs)
      if (r->drawnMesh() && r->sharedMaterial()) return true;
    return false;
  }
};

TEST_F(ContentModels, EveryEntryLoadsAndModelsHaveTheirNamedParts) {
  Json doc = ReadJson("catalog/models.json");
  ASSERT_TRUE(doc.contains("entries"));
  int templates = 0;
  for (auto& e : doc["entries"]) {
    const std::string address = e["address"], type = e["type"];
    SCOPED_TRACE(address);
    if (type == "Template") {
      GameObject* go = nullptr;
      try {
        go = Content::InstantiateNow(address);
      } catch (const std::exception& ex) {
        ADD_FAILURE() << ex.what();
      }
      EXPECT_TRUE(Draws(go));
      if (go) World::Destroy(go);
      ++templates;
    } else {
      std::string error;
      EXPECT_TRUE(Content::LoadNow(address, typeid(Asset), error)) << error;
    }
  }
  EXPECT_GT(templates, 20);

  for (const char* id : kBikes) {
    SCOPED_TRACE(id);
    GameObject* model = Content::InstantiateNow(std::string("vehicle/") + id + "/model");
    for (const char* part : {"Body", "Handlebar", "Wheel_Front", "Wheel_Rear"})
      EXPECT_TRUE(Draws(Child(model, part))) << part;
    EXPECT_TRUE(Child(model, "Handlebar/PhonePivot")) << "phone pivot";
    for (const char* part : {"Sparks_Left", "Sparks_Right"}) {
      GameObject* s = Child(model, part);
      ASSERT_TRUE(s) << part;
      EXPECT_TRUE(s->GetComponent<ParticleSystem>()) << part;
    }
    // The sparks sit on their own side, the wheels on the centre line front and back.
    EXPECT_LT(Child(model, "Sparks_Left")->transform().localPosition.x, 0.f);
    EXPECT_GT(Child(model, "Sparks_Right")->transform().localPosition.x, 0.f);
    EXPECT_GT(Child(model, "Wheel_Front")->transform().localPosition.z, Child(model, "Wheel_Rear")->transform().localPosition.z);
    // What the rider and the effects find through the model's references.
    auto* refs = model->GetComponent<VehicleReferences>();
    ASSERT_TRUE(refs) << "no VehicleReferences";
    EXPECT_EQ(refs->riderSeat.get(), Child(model, "RiderSeat"));
    EXPECT_EQ(refs->handlebarGraphics.get(), Child(model, "Handlebar"));
    EXPECT_EQ(refs->phonePivot.get(), Child(model, "Handlebar/PhonePivot"));
    ASSERT_TRUE(refs->leftSparks && refs->rightSparks);
    EXPECT_EQ(refs->leftSparks->gameObject(), Child(model, "Sparks_Left"));
    ASSERT_EQ(refs->wheels.size(), 2u);
    EXPECT_EQ(refs->wheels[0].get(), Child(model, "Wheel_Front"));
    EXPECT_EQ(refs->wheels[1].get(), Child(model, "Wheel_Rear"));
    GameObject* garage = Content::InstantiateNow(std::string("vehicle/") + id + "/garage");
    for (const char* part : {"Body", "Handlebar", "Wheel_Front", "Wheel_Rear"}) EXPECT_TRUE(Draws(Child(garage, part))) << part;
    auto* garageRefs = garage->GetComponent<VehicleReferences>();
    ASSERT_TRUE(garageRefs && garageRefs->riderSeat) << "the garage model has no seat for the rider";
  }

  for (const char* kind : kTraffic) {
    SCOPED_TRACE(kind);
    GameObject* car = Content::InstantiateNow(std::string("traffic/") + kind);
    auto* v = car->GetComponent<TrafficVehicle>();
    ASSERT_TRUE(v);
    ASSERT_EQ(v->wheels.size(), 4u);
    for (auto& w : v->wheels) EXPECT_TRUE(w && Draws(w.get())) << "wheel";
    ASSERT_TRUE(v->leftBlinker && v->rightBlinker);
    EXPECT_TRUE(Draws(v->leftBlinker.get()) && Draws(v->rightBlinker.get()));
    EXPECT_FALSE(v->leftBlinker->activeSelf()) << "blinkers start off";
    ASSERT_EQ(v->meshesToPaint.size(), 2u);
    for (auto& m : v->meshesToPaint) {
      ASSERT_TRUE(m);
      auto* f = m->GetComponent<MeshFilter>();
      ASSERT_TRUE(f && f->sharedMesh) << m->name << " has a mesh to paint";
    }
  }

  for (const char* env : kEnvironments)
    for (const char* piece : {"start", "standard_1", "standard_2", "standard_3", "transition"}) {
      SCOPED_TRACE(std::string(env) + "/" + piece);
      GameObject* go = Content::InstantiateNow(std::string("env/") + env + "/" + piece);
      auto* track = go->GetComponent<Track>();
      ASSERT_TRUE(track);
      // Props are on the "Prop" layer (culled by the prop distance).
      std::vector<MeshRenderer*> rs;
      go->GetComponentsInChildren(rs, true);
      int props = 0;
      for (auto* r : rs) props += r->gameObject()->layer == Layers::NameToLayer("Prop");
      EXPECT_GT(props, 0);
      EXPECT_TRUE(Draws(Child(go, "Road")));
      EXPECT_TRUE(Draws(Child(go, "Sidewalks")));
      EXPECT_TRUE(Draws(Child(go, "ForwardDecals")));
      EXPECT_TRUE(Draws(Child(go, "TwoWayDecals")));
    }
}

}  // namespace

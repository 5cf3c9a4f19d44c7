#include "engine/core/scene_manager.h"

#include <fstream>

#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/template_loader.h"

namespace engine {

namespace {
std::vector<std::string>& Paths() {
  static std::vector<std::string> p;
  return p;
}
}  // namespace

bool SceneManager::Init(const std::string& contentDir) {
  Paths().clear();
  World::SetSceneLoader([](int index) { return LoadSceneNow(index); });
  std::ifstream in(contentDir + "/build.json");
  if (!in) {
    Log::Error("[SCENE] Build list not found: {0}/build.json", contentDir);
    return false;
  }
  try {
    Json doc = Json::parse(in);
    for (auto& s : doc.at("scenes")) Paths().push_back(s.get<std::string>());
  } catch (const std::exception& e) {
    Log::Error("[SCENE] Build list is broken: {0}", e.what());
    Paths().clear();
    return false;
  }
  return true;
}

int SceneManager::sceneCount() { return int(Paths().size()); }

const std::string& SceneManager::ScenePath(int buildIndex) {
  static const std::string none;
  return buildIndex >= 0 && buildIndex < sceneCount() ? Paths()[size_t(buildIndex)] : none;
}

void SceneManager::LoadScene(int buildIndex) { World::RequestSceneLoad(buildIndex); }

bool SceneManager::LoadSceneNow(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= sceneCount()) {
    Log::Error("[SCENE] No scene at build index {0} ({1} in the build list)", buildIndex, sceneCount());
    return false;
  }
  const std::string& path = Paths()[size_t(buildIndex)];
  World::UnloadScenes();
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (auto dot = name.rfind('.'); dot != std::string::npos) name = name.substr(0, dot);
  World::CreateScene(name, buildIndex);
  Log::Info("[SCENE] Loading scene {0} ({1})", buildIndex, name);
  try {
    Templates::InstantiateFile(path, nullptr, true);
  } catch (const LoadError& e) {
    Log::Error("[SCENE] {0}", e.what());
    return false;
  }
  return true;
}

}  // namespace engine

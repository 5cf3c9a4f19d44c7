/*
 * Keeps the ordered list of scene files from build.json and turns a build index into a loaded
 * scene. Init comes first: it fills the list and gives the world a loader that calls LoadSceneNow.
 * LoadScene only passes a request to the world, while LoadSceneNow replaces the scenes within the
 * call.
 */
#include "engine/core/scene_manager.h"

#include <fstream>
#include <sstream>

#include "engine/core/content.h"
#include "engine/core/json_text.h"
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
  // Installed before the file is read, so it stays in place when Init fails; the list is then
  // empty and every index is refused.
  World::SetSceneLoader([](int index) { return LoadSceneNow(index); });
  const std::string path = contentDir + "/build.json";
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Log::Error("[SCENE] Build list not found: {0}", path);
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  Json doc;
  std::string error;
  if (!ParseJson(text.str(), doc, &error)) {
    Log::Error("[SCENE] Build list {0} is broken: {1}", path, error);
    return false;
  }
  if (!doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array()) {
    Log::Error("[SCENE] Build list {0} is broken: it needs a \"scenes\" array", path);
    return false;
  }
  for (auto& s : doc["scenes"]) {
    if (!s.is_string()) {
      // Earlier entries were all pushed, so the list size is the index of the bad one.
      Log::Error("[SCENE] Build list {0} is broken: entry {1} of \"scenes\" is not a file name", path, Paths().size());
      Paths().clear();
      return false;
    }
    Paths().push_back(s.get<std::string>());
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
  // Checked before unloading, so a bad index leaves the current scenes alone.
  if (buildIndex < 0 || buildIndex >= sceneCount()) {
    Log::Error("[SCENE] No scene at build index {0} ({1} in the build list)", buildIndex, sceneCount());
    return false;
  }
  const std::string& path = Paths()[size_t(buildIndex)];
  World::UnloadScenes();
  // "scenes/boot.json" gives "boot"; without a slash, npos + 1 wraps to 0 and the search starts
  // from the whole path.
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (auto dot = name.rfind('.'); dot != std::string::npos) name = name.substr(0, dot);
  World::CreateScene(name, buildIndex);
  Log::Info("[SCENE] Loading scene {0} ({1})", buildIndex, name);
  try {
    Templates::InstantiateFile(path, nullptr, true);
  } catch (const LoadError& e) {
    // The old scenes are already unloaded here, and the scene created above stays.
    Log::Error("[SCENE] {0}", e.what());
    return false;
  }
  return true;
}

}  // namespace engine

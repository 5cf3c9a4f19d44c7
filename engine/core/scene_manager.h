#pragma once
// Scenes by build index.
//
// content/build.json lists the scene files in build order: {"scenes": ["scenes/boot.json", ...]}.
// Loading a scene replaces every loaded scene (objects moved to the persistent scene survive)
// and builds the new one from its file: all objects first, then their life cycle. LoadScene
// is deferred to the end of the current frame; LoadSceneNow runs at once (start-up, tests).
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace engine {

class SceneManager {
 public:
  // Reads <contentDir>/build.json and installs the world's scene loader.
  static bool Init(const std::string& contentDir);
  static int sceneCount();
  static const std::string& ScenePath(int buildIndex);
  static void LoadScene(int buildIndex);
  static bool LoadSceneNow(int buildIndex);
  static Scene* GetActiveScene() { return World::activeScene(); }
};

}  // namespace engine

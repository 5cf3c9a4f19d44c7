#pragma once
// Object templates and scene files: JSON documents of object trees.
//
//   {"objects": [ {"name": "Root", "active": true, "tag": "Untagged", "layer": "Default",
//                  "position": [0,0,0], "rotation": [0,0,0], "scale": [1,1,1],
//                  "components": [ {"type": "ManagerSave", "enabled": true, "fields": {...}} ],
//                  "children": [ ... ] },
//                { "instance": "address of another template", "name": "...", "position": ... } ] }
//
// Every key but "name" is optional. An "instance" entry builds that template in place (its
// root takes the entry's name, placement and active flag when given).
//
// Instantiate builds the whole document first, with no life-cycle call, fills every field,
// resolves references between objects of the document, and only then runs the life cycle
// (Awake, OnEnable) of the new trees. A LoadError leaves nothing behind.
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/reflect.h"

namespace engine {

class Templates {
 public:
  static std::vector<GameObject*> Instantiate(const Json& doc, const std::string& file, Transform* parent,
                                              bool activate = true);
  // Reads and instantiates a file (absolute path or relative to the content folder).
  static std::vector<GameObject*> InstantiateFile(const std::string& path, Transform* parent, bool activate = true);
};

}  // namespace engine

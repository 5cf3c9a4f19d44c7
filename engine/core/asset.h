#pragma once
// Assets: content loaded by address and shared by everyone who loaded it.
//
// An Asset is owned by shared pointers: the content system's cache and every handle or direct
// reference that holds it. A DataAsset is a record of tuning fields read from a JSON file
// {"type": "<registered name>", "fields": {...}}; its OnEnable runs once when it is loaded.
// Assets live outside scenes and are never destroyed by a scene load.
#include <string>

#include "engine/core/object.h"

namespace engine {

class Asset : public Object {
 public:
  ~Asset() override = default;
  // The address it was loaded from (empty for assets made in code).
  std::string address;
  virtual const char* TypeName() const;
};

class DataAsset : public Asset {
 public:
  // Runs once after the fields are filled.
  virtual void OnEnable() {}
};

// A text file loaded as an asset (CSV tabs, JSON texts such as the input action map).
class TextAsset : public Asset {
 public:
  std::string text;
};

}  // namespace engine

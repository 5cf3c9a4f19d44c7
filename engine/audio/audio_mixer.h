#pragma once
// The audio mixer: a tree of groups, each with a volume in dB, a low-pass filter with its
// cut-off in Hz and a pitch, and named exposed parameters that stand for one property of one
// group.
//
// A mixer is an asset of type "AudioMixer", a JSON file:
//   {"groups": [{"path": "Master"},
//               {"path": "Master/Music", "volume": -6, "lowPass": 22000, "pitch": 1}, ...],
//    "exposed": [{"name": "Music", "group": "Master/Music", "param": "volume"}, ...]}
// Paths name the parents first ("Master/Sound/Sfx" is a child of "Master/Sound"); the first
// group is the root, and a parent comes before its children. "param" is "volume" (dB),
// "lowPass" (Hz) or "pitch" (a factor). Volumes at or below -80 dB are silence; a cut-off at or
// above 20 kHz leaves the group unfiltered. A group's pitch resamples every voice routed to it
// or to its children (the factors multiply down the tree).
//
// Loading a mixer installs its groups in the audio system (audio_system.h), replacing the groups
// of any mixer installed before; the groups of a mixer that is no longer installed route to the
// root. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/asset.h"

namespace engine {

// A group of the installed mixer, as sources name their output. The default, invalid, group
// plays straight into the root.
struct AudioGroup {
  int id = -1;
  int install = 0;  // the mixer installation it belongs to
  bool IsValid() const { return id >= 0; }
  explicit operator bool() const { return IsValid(); }
  bool operator==(const AudioGroup&) const = default;
};

enum class AudioParam { Volume, LowPass, Pitch };

class AudioMixer : public Asset {
 public:
  struct GroupDesc {
    std::string path;
    float volumeDb = 0.f;
    float lowPassHz = 22000.f;
    float pitch = 1.f;
  };
  struct ExposedDesc {
    std::string name;
    std::string group;  // the group's path
    AudioParam param = AudioParam::Volume;
  };

  ~AudioMixer() override;
  const char* TypeName() const override { return "AudioMixer"; }

  // Builds a mixer from its description and installs it. False with `error` set when the
  // description is inconsistent (no groups, a parent missing, an exposed parameter on an unknown
  // group, too many groups).
  static std::shared_ptr<AudioMixer> Create(std::vector<GroupDesc> groups, std::vector<ExposedDesc> exposed,
                                            std::string& error);

  // The groups whose path contains `subPath` (for example "/Music"), in mixer order.
  std::vector<AudioGroup> FindMatchingGroups(const std::string& subPath) const;
  // The group with exactly this path; invalid if none.
  AudioGroup FindGroup(const std::string& path) const;
  // The group's path ("" for a group not of this mixer).
  std::string GroupPath(AudioGroup group) const;

  bool HasParameter(const std::string& name) const;
  // The exposed parameter's current value. False (value untouched) when there is no such name.
  bool GetFloat(const std::string& name, float& value) const;
  // Sets the exposed parameter. False when there is no such name.
  bool SetFloat(const std::string& name, float value);

  // Direct group properties (tests, tools).
  void SetGroupVolumeDb(AudioGroup group, float db);
  void SetGroupLowPassHz(AudioGroup group, float hz);
  void SetGroupPitch(AudioGroup group, float pitch);
  float GroupVolumeDb(AudioGroup group) const;
  float GroupLowPassHz(AudioGroup group) const;
  float GroupPitch(AudioGroup group) const;

  bool IsInstalled() const;

 private:
  void SetGroupParam(AudioGroup group, AudioParam param, float value);
  float GroupParam(AudioGroup group, AudioParam param) const;
  int LocalIndex(AudioGroup group) const;

  std::vector<GroupDesc> groups_;
  std::vector<ExposedDesc> exposed_;
  std::vector<int> exposedGroup_;  // local group index of each exposed parameter
  int installId_ = 0;              // the system's installation this mixer holds (0: none)
};

}  // namespace engine

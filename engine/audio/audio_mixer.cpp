/*
 * Holds a tree of mixer groups and passes their settings on to the audio system. Create checks the
 * description, installs the tree and sends each group's starting values. After that, named
 * parameters and the direct setters both end in SetGroupParam, which updates the mixer's own copy
 * and, while this mixer is the installed one, the audio system too. Group handles carry the
 * installation number, by which LocalIndex rejects those of other mixers.
 */
#include "engine/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_system.h"

namespace engine {

AudioMixer::~AudioMixer() = default;

std::shared_ptr<AudioMixer> AudioMixer::Create(std::vector<GroupDesc> groups, std::vector<ExposedDesc> exposed,
                                               std::string& error) {
  if (groups.empty()) {
    error = "the mixer has no groups";
    return nullptr;
  }
  if (int(groups.size()) > AudioSystem::kMaxGroups) {
    error = "the mixer has more than " + std::to_string(AudioSystem::kMaxGroups) + " groups";
    return nullptr;
  }
  auto mixer = std::make_shared<AudioMixer>();
  // Holds the index of each group's parent; the root keeps -1.
  std::vector<int> parents(groups.size(), -1);
  for (size_t i = 0; i < groups.size(); ++i) {
    const std::string& path = groups[i].path;
    if (path.empty()) {
      error = "a mixer group has no path";
      return nullptr;
    }
    for (size_t j = 0; j < i; ++j) {
      if (groups[j].path == path) {
        error = "the mixer group '" + path + "' is listed twice";
        return nullptr;
      }
    }
    const size_t slash = path.rfind('/');
    if (i == 0) {
      if (slash != std::string::npos) {
        error = "the mixer's first group '" + path + "' must be its root";
        return nullptr;
      }
      continue;
    }
    // The parent of "Master/Music/Menu" is "Master/Music". A second group without a slash gets an
    // empty parent name, which matches no group because empty paths are refused above, so there
    // can be only one root.
    const std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash);
    // Searching only the earlier entries enforces the parent-first order and rules out cycles,
    // since a parent's index is always lower than its child's.
    for (size_t j = 0; j < i; ++j) {
      if (groups[j].path == parent) parents[i] = int(j);
    }
    if (parents[i] < 0) {
      error = "the mixer group '" + path + "' has no parent listed before it";
      return nullptr;
    }
  }
  // Exposed parameters are resolved before anything is installed, so a description that fails
  // leaves the audio system's current groups in place.
  for (const ExposedDesc& e : exposed) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const GroupDesc& g) { return g.path == e.group; });
    if (it == groups.end()) {
      error = "the exposed parameter '" + e.name + "' names the unknown group '" + e.group + "'";
      return nullptr;
    }
    mixer->exposedGroup_.push_back(int(it - groups.begin()));
  }
  mixer->groups_ = std::move(groups);
  mixer->exposed_ = std::move(exposed);
  mixer->installId_ = AudioSystem::InstallGroups(parents);
  // InstallGroups is given only the parent indices, so volume, cut-off and pitch have to follow
  // separately. The index in groups_ is also the group id in the audio system.
  for (size_t i = 0; i < mixer->groups_.size(); ++i) {
    const GroupDesc& g = mixer->groups_[i];
    AudioSystem::SetGroupParam(int(i), AudioParam::Volume, g.volumeDb);
    AudioSystem::SetGroupParam(int(i), AudioParam::LowPass, g.lowPassHz);
    AudioSystem::SetGroupParam(int(i), AudioParam::Pitch, g.pitch);
  }
  return mixer;
}

bool AudioMixer::IsInstalled() const { return installId_ != 0 && installId_ == AudioSystem::InstalledId(); }

int AudioMixer::LocalIndex(AudioGroup group) const {
  // Comparing the installation number matters because ids are small indices that every mixer
  // reuses: id 2 from installation 3 would otherwise select group 2 of installation 4. A result of
  // -1 means the group is not this mixer's.
  if (!group.IsValid() || group.install != installId_ || group.id >= int(groups_.size())) return -1;
  return group.id;
}

std::vector<AudioGroup> AudioMixer::FindMatchingGroups(const std::string& subPath) const {
  std::vector<AudioGroup> found;
  for (size_t i = 0; i < groups_.size(); ++i) {
    // A plain substring test, so "/Music" finds "Master/Music" and also its child
    // "Master/Music/Menu". An empty subPath finds every group.
    if (groups_[i].path.find(subPath) != std::string::npos) found.push_back(AudioGroup{int(i), installId_});
  }
  return found;
}

AudioGroup AudioMixer::FindGroup(const std::string& path) const {
  for (size_t i = 0; i < groups_.size(); ++i) {
    if (groups_[i].path == path) return AudioGroup{int(i), installId_};
  }
  return {};
}

std::string AudioMixer::GroupPath(AudioGroup group) const {
  const int i = LocalIndex(group);
  return i < 0 ? std::string() : groups_[size_t(i)].path;
}

bool AudioMixer::HasParameter(const std::string& name) const {
  return std::any_of(exposed_.begin(), exposed_.end(), [&](const ExposedDesc& e) { return e.name == name; });
}

bool AudioMixer::GetFloat(const std::string& name, float& value) const {
  for (size_t i = 0; i < exposed_.size(); ++i) {
    if (exposed_[i].name != name) continue;
    value = GroupParam(AudioGroup{exposedGroup_[i], installId_}, exposed_[i].param);
    return true;
  }
  return false;
}

// Goes on after the first match, so one name exposed several times drives several groups at once;
// GetFloat reads the first of them. The result tells whether the name exists, not whether the
// value was accepted.
bool AudioMixer::SetFloat(const std::string& name, float value) {
  bool found = false;
  for (size_t i = 0; i < exposed_.size(); ++i) {
    if (exposed_[i].name != name) continue;
    SetGroupParam(AudioGroup{exposedGroup_[i], installId_}, exposed_[i].param, value);
    found = true;
  }
  return found;
}

void AudioMixer::SetGroupParam(AudioGroup group, AudioParam param, float value) {
  const int i = LocalIndex(group);
  // Infinite and NaN values are dropped here, and the group keeps its previous setting.
  if (i < 0 || !std::isfinite(value)) return;
  GroupDesc& g = groups_[size_t(i)];
  if (param == AudioParam::Volume)
    g.volumeDb = value;
  else if (param == AudioParam::LowPass)
    g.lowPassHz = value;
  else
    g.pitch = value;
  // Once another mixer is installed, index i refers to that mixer's group, so only the local copy
  // may change.
  if (IsInstalled()) AudioSystem::SetGroupParam(i, param, value);
}

float AudioMixer::GroupParam(AudioGroup group, AudioParam param) const {
  const int i = LocalIndex(group);
  // A group of another mixer reads as 0 for each parameter, pitch included, which cannot be told
  // from a real 0 dB.
  if (i < 0) return 0.f;
  const GroupDesc& g = groups_[size_t(i)];
  return param == AudioParam::Volume ? g.volumeDb : param == AudioParam::LowPass ? g.lowPassHz : g.pitch;
}

void AudioMixer::SetGroupVolumeDb(AudioGroup group, float db) { SetGroupParam(group, AudioParam::Volume, db); }
void AudioMixer::SetGroupLowPassHz(AudioGroup group, float hz) { SetGroupParam(group, AudioParam::LowPass, hz); }
void AudioMixer::SetGroupPitch(AudioGroup group, float pitch) { SetGroupParam(group, AudioParam::Pitch, pitch); }
float AudioMixer::GroupVolumeDb(AudioGroup group) const { return GroupParam(group, AudioParam::Volume); }
float AudioMixer::GroupLowPassHz(AudioGroup group) const { return GroupParam(group, AudioParam::LowPass); }
float AudioMixer::GroupPitch(AudioGroup group) const { return GroupParam(group, AudioParam::Pitch); }

}  // namespace engine

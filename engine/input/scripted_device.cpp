/*
 * Creates input devices from code and writes their controls by path. A handle holds just the
 * device id and looks the device up again on each write, so one that is gone is noticed rather
 * than dereferenced. Press, Release, Set, SetVector and Touch all end in SetVector3, which logs a
 * failed write.
 */
#include "engine/input/scripted_device.h"

#include "engine/core/log.h"
#include "engine/input/input.h"

namespace engine {

ScriptedDevice ScriptedDevice::Add(DeviceKind kind, const std::string& name,
                                   const std::vector<std::string>& extraLayouts) {
  InputDevice* d = Input::AddDevice(kind, name.empty() ? std::string("Scripted ") + DeviceKindName(kind) : name);
  for (auto& l : extraLayouts) d->AddLayout(l);
  return ScriptedDevice(d->id());
}

InputDevice* ScriptedDevice::device() const { return Input::FindDevice(id_); }

void ScriptedDevice::SetVector3(const std::string& path, glm::vec3 value) {
  InputDevice* d = device();
  if (!d) {
    Log::Warning("[INPUT] scripted device {0} is gone; '{1}' not set", id_, path);
    return;
  }
  if (!d->SetByName(path, value)) Log::Warning("[INPUT] {0} has no control '{1}'", d->name(), path);
}

void ScriptedDevice::Touch(int slot, glm::vec2 position, bool down) {
  if (slot < 0 || slot > 9) {
    Log::Warning("[INPUT] touch slot {0} is out of range 0..9", slot);
    return;
  }
  std::string t = "touch" + std::to_string(slot);
  // Position goes before press, so whatever reacts to the press already finds the finger in its
  // new place. Slot 3 writes touch3/position, then touch3/press.
  SetVector(t + "/position", position);
  Set(t + "/press", down ? 1.f : 0.f);
}

void ScriptedDevice::Remove() { Input::RemoveDevice(id_); }

}  // namespace engine

#pragma once
// A loop pool: a fixed set of copies of an object template, handed out in turn.
//
// LoopPool<T> (T a component type) makes its copies once, at construction: each copy is passed
// to `onInstancedElement` when one is given, then its scene object is deactivated. Get advances
// the counter first and returns the copy at it, so with n copies the calls give indexes
// 1, 2, ..., n - 1, 0, 1, ...; a pool of one copy always returns it. The copy is returned as it
// is (deactivated or not): activating it is the caller's business.
//
// Rules:
//   - A pool holds at least one copy: an amount below 1 makes one copy, with a warning.
//   - Copies are weak references: a copy destroyed elsewhere is returned as null.
//   - A copy that could not be made is null in its slot (logged once, at construction).
#include <functional>
#include <string>
#include <vector>

#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/core/object.h"

namespace game {

template <class T>
class LoopPool {
 public:
  // `createCopy` makes one copy of the template (null when it fails).
  LoopPool(std::function<T*()> createCopy, int amount, std::function<void(T*)> onInstancedElement = {}) {
    Fill(createCopy, amount, onInstancedElement);
  }
  // Copies of the object template at a content address; T is looked up on each copy's root.
  LoopPool(const std::string& templateAddress, int amount, std::function<void(T*)> onInstancedElement = {}) {
    Fill(
        [templateAddress]() -> T* {
          try {
            engine::GameObject* go = engine::Content::InstantiateNow(templateAddress);
            if (!go) return nullptr;
            T* c = go->GetComponent<T>();
            if (!c) engine::World::Destroy(go);
            return c;
          } catch (const std::exception& e) {
            engine::Log::Error("[POOL] LoopPool: cannot instantiate '{0}': {1}", templateAddress, e.what());
            return nullptr;
          }
        },
        amount, onInstancedElement);
  }

  T* Get() {
    counter_ = (counter_ + 1) % amountOfCopies_;
    return instancedElements_[size_t(counter_)].get();
  }

  void Each(const std::function<void(T*)>& callback) const {
    if (!callback) return;
    for (auto& e : instancedElements_)
      if (T* t = e.get()) callback(t);
  }

  int Counter() const { return counter_; }
  int AmountOfCopies() const { return amountOfCopies_; }

 private:
  void Fill(const std::function<T*()>& createCopy, int amount, const std::function<void(T*)>& onInstancedElement) {
    if (amount < 1) engine::Log::Warning("[POOL] LoopPool: an amount of {0} copies makes one copy", amount);
    amountOfCopies_ = amount < 1 ? 1 : amount;
    instancedElements_.reserve(size_t(amountOfCopies_));
    int failed = 0;
    for (int i = 0; i < amountOfCopies_; ++i) {
      T* copy = createCopy ? createCopy() : nullptr;
      if (!copy) ++failed;
      if (copy && onInstancedElement) onInstancedElement(copy);
      if (copy) copy->gameObject()->SetActive(false);
      instancedElements_.emplace_back(copy);
    }
    if (failed) engine::Log::Error("[POOL] LoopPool: {0} of {1} copies could not be made", failed, amountOfCopies_);
  }

  int counter_ = 0;
  int amountOfCopies_ = 1;
  std::vector<engine::Ref<T>> instancedElements_;
};

}  // namespace game

#pragma once
// A map from text keys to values that enumerates in insertion order.
//
// The configuration keeps several maps whose order matters to readers: the difficulties ("the
// first difficulty" is the fallback of an unknown level difficulty), the vehicle catalogue (in
// the order of the balance data's rows) and the environments. Assigning to an existing key
// replaces the value in place: the entry keeps its first position.
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace game {

template <class V>
class InsertionOrderedMap {
 public:
  using value_type = std::pair<std::string, V>;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  // Adds the entry at the end, or replaces the value of an existing key where it stands.
  // True when the key was new.
  bool InsertOrAssign(const std::string& key, V value) {
    auto it = index_.find(key);
    if (it != index_.end()) {
      items_[it->second].second = std::move(value);
      return false;
    }
    index_.emplace(key, items_.size());
    items_.emplace_back(key, std::move(value));
    return true;
  }
  // Adds the entry only when the key is new. True when it was added.
  bool TryAdd(const std::string& key, V value) {
    if (index_.count(key)) return false;
    index_.emplace(key, items_.size());
    items_.emplace_back(key, std::move(value));
    return true;
  }

  const V* Find(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &items_[it->second].second;
  }
  bool Contains(const std::string& key) const { return index_.count(key) != 0; }

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  // The first entry; the map must not be empty.
  const value_type& front() const { return items_.front(); }
  const value_type& at(size_t i) const { return items_.at(i); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  void clear() {
    items_.clear();
    index_.clear();
  }

 private:
  std::vector<value_type> items_;
  std::unordered_map<std::string, size_t> index_;
};

}  // namespace game

#pragma once
// The parameters of an analytics event: named, typed values in the order the sender adds them.
//
// Every layer that sends an event builds one of these; the analytics manager
// (game/services/manager_analytics.h) hands them on to both services in this order. A missing
// value (std::monostate) is what the services receive as "QORN_NONE"; an empty text stays an
// empty text. Assigning to an existing key replaces the value where it stands.
//
// Events are sent while racing, so the parameters take nothing from the heap once warmed up: the
// entries live in a storage taken from a shared pool when the first one is added and given back
// (cleared, keeping the capacity of its entries, keys and texts) when the parameters go. A text
// written over an entry that held a number keeps the buffer the entry had for texts. Texts are
// written from views (SetText, or InsertOrAssign with a text), so a literal or a kept string is
// copied into the kept buffer rather than into a fresh string.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace game {

// An enumeration value, sent as its name.
struct AnalyticsEnum {
  std::string name;
};
// A parameter's value; std::monostate is a missing value.
using AnalyticsValue = std::variant<std::monostate, std::string, bool, int32_t, int64_t, float, double, AnalyticsEnum>;

class AnalyticsParams {
 public:
  using value_type = std::pair<std::string, AnalyticsValue>;
  using const_iterator = std::vector<value_type>::const_iterator;

  AnalyticsParams() = default;
  AnalyticsParams(const AnalyticsParams& other);
  AnalyticsParams(AnalyticsParams&& other) noexcept : storage_(std::exchange(other.storage_, nullptr)) {}
  AnalyticsParams& operator=(const AnalyticsParams& other);
  AnalyticsParams& operator=(AnalyticsParams&& other) noexcept;
  ~AnalyticsParams();

  // Adds the entry at the end, or replaces the value of an existing key where it stands. True
  // when the key was new. A text (std::string, a literal, a view) is copied into the entry's kept
  // buffer; an AnalyticsValue is assigned as it is.
  template <class T>
  bool InsertOrAssign(std::string_view key, T&& value) {
    bool added = false;
    Put(Slot(key, added), std::forward<T>(value));
    return added;
  }
  // Adds the entry only when the key is new. True when it was added.
  template <class T>
  bool TryAdd(std::string_view key, T&& value) {
    if (Contains(key)) return false;
    return InsertOrAssign(key, std::forward<T>(value));
  }
  // The value of entry `i` becomes the text.
  void SetText(size_t i, std::string_view text) { PutText(i, text); }

  const AnalyticsValue* Find(std::string_view key) const;
  bool Contains(std::string_view key) const { return Find(key) != nullptr; }

  size_t size() const;
  bool empty() const { return size() == 0; }
  // The first entry; the parameters must not be empty.
  const value_type& front() const { return at(0); }
  const value_type& at(size_t i) const;
  const_iterator begin() const;
  const_iterator end() const;
  void clear();

 private:
  struct Storage;

  // Gives the storage back to the pool (or frees it when the pool is full).
  void Release();
  // The index of the key's entry, added at the end when new.
  size_t Slot(std::string_view key, bool& added);
  AnalyticsValue& ValueAt(size_t i);
  void PutText(size_t i, std::string_view text);
  void PutEnum(size_t i, std::string_view name);
  void PutScalar(size_t i, AnalyticsValue scalar);
  void PutValue(size_t i, const AnalyticsValue& value);
  template <class T>
  void Put(size_t i, T&& value) {
    using V = std::decay_t<T>;
    if constexpr (std::is_same_v<V, AnalyticsValue>) {
      PutValue(i, value);
    } else if constexpr (std::is_same_v<V, AnalyticsEnum>) {
      PutEnum(i, value.name);
    } else if constexpr (std::is_convertible_v<T, std::string_view>) {
      PutText(i, std::string_view(value));
    } else if constexpr (std::is_same_v<V, std::monostate> || std::is_same_v<V, bool> || std::is_floating_point_v<V>) {
      PutScalar(i, AnalyticsValue(value));
    } else {
      static_assert(std::is_integral_v<V> && std::is_signed_v<V> && (sizeof(V) == 4 || sizeof(V) == 8),
                    "an analytics value is a text, a bool, a 32- or 64-bit integer, a float or a double");
      if constexpr (sizeof(V) == 4)
        PutScalar(i, AnalyticsValue(int32_t(value)));
      else
        PutScalar(i, AnalyticsValue(int64_t(value)));
    }
  }

  Storage* storage_ = nullptr;
};

}  // namespace game

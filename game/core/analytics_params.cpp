/*
 * Keeps an event's parameters as an ordered list of entries and recycles the memory behind them.
 * An insert finds or makes its entry in Slot, then a Put method writes the value, moving text
 * buffers between the entry and its spare to keep their capacity. The first insert takes a Storage
 * from a pool shared by all threads, and Release hands it back. The mutex guards only the pool,
 * not a single AnalyticsParams object.
 */
#include "game/core/analytics_params.h"

#include <mutex>

namespace game {

// `items` and `spares` have the same length and `count` never exceeds it. Entries from `count` on
// still hold old keys and values, so readers must stop there.
struct AnalyticsParams::Storage {
  std::vector<value_type> items;  // the first `count` are in use; the rest keep their buffers
  // Per entry, the text buffer it had while it held a number.
  std::vector<std::string> spares;
  size_t count = 0;
};

namespace {

// Storages waiting to be used again. Never destroyed: parameters may go in static destructors.
struct StoragePool {
  static constexpr size_t kMaxFree = 64;
  std::mutex mutex;
  // Held as void* because Storage is a private nested type that this struct cannot name.
  std::vector<void*> free;
  // Room for all 64 is reserved up front, so push_back in Release does not allocate; Release runs
  // in the destructor and in a noexcept move.
  StoragePool() { free.reserve(kMaxFree); }
};

StoragePool& Pool() {
  static StoragePool* pool = new StoragePool;
  return *pool;
}

// Gives begin and end the same lasting vector when there is no storage, so the two can be
// compared.
const std::vector<AnalyticsParams::value_type>& NoItems() {
  static const std::vector<AnalyticsParams::value_type> none;
  return none;
}

}  // namespace

AnalyticsParams::AnalyticsParams(const AnalyticsParams& other) { *this = other; }

AnalyticsParams& AnalyticsParams::operator=(const AnalyticsParams& other) {
  // Without this test a self-assignment would clear the entries before copying them.
  if (this == &other) return *this;
  clear();
  for (const auto& [key, value] : other) InsertOrAssign(key, value);
  return *this;
}

AnalyticsParams& AnalyticsParams::operator=(AnalyticsParams&& other) noexcept {
  if (this != &other) {
    Release();
    storage_ = std::exchange(other.storage_, nullptr);
  }
  return *this;
}

AnalyticsParams::~AnalyticsParams() { Release(); }

// The count is zeroed before the storage becomes visible to other threads. With 64 storages
// waiting, this one is deleted instead, after the lock is dropped.
void AnalyticsParams::Release() {
  if (!storage_) return;
  storage_->count = 0;
  StoragePool& pool = Pool();
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (pool.free.size() < StoragePool::kMaxFree) {
      pool.free.push_back(storage_);
      storage_ = nullptr;
      return;
    }
  }
  delete storage_;
  storage_ = nullptr;
}

void AnalyticsParams::clear() {
  if (storage_) storage_->count = 0;
}

size_t AnalyticsParams::size() const { return storage_ ? storage_->count : 0; }

const AnalyticsParams::value_type& AnalyticsParams::at(size_t i) const {
  if (i >= size()) return NoItems().at(i);  // throws, as a vector's at does
  return storage_->items[i];
}

AnalyticsParams::const_iterator AnalyticsParams::begin() const {
  return storage_ ? storage_->items.cbegin() : NoItems().cbegin();
}

AnalyticsParams::const_iterator AnalyticsParams::end() const {
  return storage_ ? storage_->items.cbegin() + std::ptrdiff_t(storage_->count) : NoItems().cend();
}

const AnalyticsValue* AnalyticsParams::Find(std::string_view key) const {
  for (size_t i = 0; i < size(); ++i)
    if (storage_->items[i].first == key) return &storage_->items[i].second;
  return nullptr;
}

// Sets `added` only for a new key, so the caller must start it as false. Afterwards storage_ is
// not null, which the Put methods rely on.
size_t AnalyticsParams::Slot(std::string_view key, bool& added) {
  for (size_t i = 0; i < size(); ++i)
    if (storage_->items[i].first == key) return i;
  if (!storage_) {
    StoragePool& pool = Pool();
    {
      std::lock_guard<std::mutex> lock(pool.mutex);
      if (!pool.free.empty()) {
        storage_ = static_cast<Storage*>(pool.free.back());
        pool.free.pop_back();
      }
    }
    if (!storage_) storage_ = new Storage;
  }
  Storage& s = *storage_;
  // With 5 entries kept and a count of 2, entry 2 is reused and its key buffer overwritten; its
  // old value stays until Put replaces it.
  if (s.count == s.items.size()) {
    s.items.emplace_back(std::string(key), std::monostate{});
    s.spares.emplace_back();
  } else {
    s.items[s.count].first.assign(key);
  }
  added = true;
  return s.count++;
}

AnalyticsValue& AnalyticsParams::ValueAt(size_t i) { return storage_->items[i].second; }

void AnalyticsParams::PutText(size_t i, std::string_view text) {
  AnalyticsValue& v = ValueAt(i);
  if (auto* s = std::get_if<std::string>(&v)) {
    s->assign(text);
    return;
  }
  std::string& spare = storage_->spares[i];
  // The spare is moved out first, because an enum's name may move into the same slot on the next
  // line.
  std::string buffer = std::move(spare);
  if (auto* e = std::get_if<AnalyticsEnum>(&v)) spare = std::move(e->name);
  buffer.assign(text);
  v = std::move(buffer);
}

void AnalyticsParams::PutEnum(size_t i, std::string_view name) {
  AnalyticsValue& v = ValueAt(i);
  if (auto* e = std::get_if<AnalyticsEnum>(&v)) {
    e->name.assign(name);
    return;
  }
  std::string& spare = storage_->spares[i];
  std::string buffer = std::move(spare);
  if (auto* s = std::get_if<std::string>(&v)) spare = std::move(*s);
  buffer.assign(name);
  v = AnalyticsEnum{std::move(buffer)};
}

void AnalyticsParams::PutScalar(size_t i, AnalyticsValue scalar) {
  AnalyticsValue& v = ValueAt(i);
  std::string& spare = storage_->spares[i];
  if (auto* s = std::get_if<std::string>(&v)) {
    // The larger buffer wins: a text with capacity 40 replaces a spare of 15, while a smaller one
    // is freed by the assignment below.
    if (s->capacity() > spare.capacity()) spare = std::move(*s);
  } else if (auto* e = std::get_if<AnalyticsEnum>(&v)) {
    if (e->name.capacity() > spare.capacity()) spare = std::move(e->name);
  }
  v = scalar;
}

void AnalyticsParams::PutValue(size_t i, const AnalyticsValue& value) {
  if (auto* s = std::get_if<std::string>(&value))
    PutText(i, *s);
  else if (auto* e = std::get_if<AnalyticsEnum>(&value))
    PutEnum(i, e->name);
  else
    PutScalar(i, value);
}

}  // namespace game

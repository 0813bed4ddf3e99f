#pragma once
// What the readers of a column work out from its cells (its sorted order, its categories), kept
// with the column so that the many analyses of one variable work it out once between them. A
// column never changes its cells after it is built, so a result stays right for the column's
// life and goes with it.
//
// One result per type: the type names what was worked out, and the layer that works it out owns
// the type, so the core knows nothing of it. Readers on several threads may ask at once: one works
// the result out, the others wait for it. A copy of a column starts with no results.
#include <memory>
#include <mutex>
#include <typeindex>
#include <utility>
#include <vector>

namespace tvx {

class ColumnMemo {
 public:
  ColumnMemo() = default;
  ColumnMemo(const ColumnMemo&) {}
  ColumnMemo(ColumnMemo&&) noexcept {}
  ColumnMemo& operator=(const ColumnMemo&) {
    clear();
    return *this;
  }
  ColumnMemo& operator=(ColumnMemo&&) noexcept {
    clear();
    return *this;
  }

  // The result of type T: the kept one, else `make()` (a std::shared_ptr<const T>, which may be
  // null for a result too large to keep), kept from now on. A `make` that throws keeps nothing.
  template <class T, class Make>
  std::shared_ptr<const T> get(Make&& make) const {
    Entry& e = entry(std::type_index(typeid(T)));
    const std::lock_guard<std::mutex> making(e.making);
    if (!e.made) {
      e.value = std::shared_ptr<const T>(make());
      e.made = true;
    }
    return std::static_pointer_cast<const T>(e.value);
  }

 private:
  // A mutex and a flag, not std::call_once: a `make` that throws (a cancelled read) must let the
  // waiting readers go on, and call_once under the thread checker's pthread_once hangs them.
  struct Entry {
    std::mutex making;
    bool made = false;
    std::shared_ptr<const void> value;
  };
  Entry& entry(std::type_index key) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [k, e] : entries_)
      if (k == key) return *e;
    return *entries_.emplace_back(key, std::make_unique<Entry>()).second;
  }
  void clear() {
    const std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
  }

  mutable std::mutex mutex_;
  mutable std::vector<std::pair<std::type_index, std::unique_ptr<Entry>>> entries_;
};

}  // namespace tvx

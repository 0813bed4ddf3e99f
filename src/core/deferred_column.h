#pragma once
// A column that is laid out on its first read: the values of a derived variable that can be made
// from columns already held (two columns stacked, say) are written only when something needs them
// contiguous, not when the variable is built.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "core/column.h"

namespace tvx {

class DeferredColumn {
 public:
  explicit DeferredColumn(std::function<Column()> make) : make_(std::move(make)) {}
  DeferredColumn(const DeferredColumn&) = delete;
  DeferredColumn& operator=(const DeferredColumn&) = delete;

  // The column, made at the first call (from whichever thread calls first; the others wait) and
  // kept from then on. A `make` that throws leaves it unmade, and the next call tries again.
  const std::shared_ptr<const Column>& get() const;
  // Whether the column has been made.
  bool made() const;

 private:
  mutable std::function<Column()> make_;
  // A mutex, not std::call_once: a `make` that throws must let the waiting threads go on and try
  // again, which call_once does not promise under the thread checker.
  mutable std::mutex making_;
  mutable std::shared_ptr<const Column> column_;
  mutable std::atomic<bool> made_{false};
};

}  // namespace tvx

#include "core/deferred_column.h"

namespace tvx {

const std::shared_ptr<const Column>& DeferredColumn::get() const {
  if (made_.load(std::memory_order_acquire)) return column_;
  const std::lock_guard<std::mutex> lock(making_);
  if (made_.load(std::memory_order_relaxed)) return column_;
  column_ = std::make_shared<const Column>(make_());
  // What the column was made from is no longer needed by it.
  make_ = nullptr;
  made_.store(true, std::memory_order_release);
  return column_;
}

bool DeferredColumn::made() const { return made_.load(std::memory_order_acquire); }

}  // namespace tvx

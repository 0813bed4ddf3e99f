#include "core/deferred_column.h"

namespace tvx {

const std::shared_ptr<const Column>& DeferredColumn::get() const {
  std::call_once(once_, [this] {
    column_ = std::make_shared<const Column>(make_());
    // What the column was made from is no longer needed by it.
    make_ = nullptr;
    made_.store(true, std::memory_order_release);
  });
  return column_;
}

bool DeferredColumn::made() const { return made_.load(std::memory_order_acquire); }

}  // namespace tvx

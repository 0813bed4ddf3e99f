#include "stats/column_order.h"

#include <cmath>
#include <limits>

#include "stats/detail/radix_order.h"

namespace tvx::stats {

namespace {
// Kept for a column with no such order too, so that it is looked for once.
struct NoOrder {};
}  // namespace

std::shared_ptr<const ColumnOrder> complete_column_order(const Column& c) {
  if (!c.is_numeric_kind() || c.size() > std::numeric_limits<std::uint32_t>::max()) return nullptr;
  const auto none = c.memo().get<NoOrder>([&]() -> std::shared_ptr<const NoOrder> {
    for (std::size_t i = 0; i < c.size(); ++i)
      if (c.is_na(i) || std::isnan(c.as_double(i))) return std::make_shared<NoOrder>();
    return nullptr;
  });
  if (none) return nullptr;
  return c.memo().get<ColumnOrder>([&] {
    std::vector<double> values(c.size());
    for (std::size_t i = 0; i < c.size(); ++i) values[i] = c.as_double(i);
    auto o = std::make_shared<ColumnOrder>();
    o->ascending = detail::ascending_positions(values);
    o->ranked = ranked_sample(values, o->ascending);
    return o;
  });
}

}  // namespace tvx::stats

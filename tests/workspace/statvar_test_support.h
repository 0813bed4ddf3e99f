#pragma once
// A variable as the workspace tests build one: name, type, data, the count N and, when given,
// the normality verdict.
#include <memory>
#include <optional>
#include <string>

#include "analysis/statvar.h"
#include "core/column.h"

namespace tvx::gui::test_support {

inline StatvarPtr typed_var(const std::string& name, const std::string& type, Column data = Column::floats({1, 2, 3}),
                            std::optional<bool> normal = std::nullopt) {
  auto v = std::make_shared<Statvar>();
  v->name = name;
  v->type = type;
  v->set_data(std::make_shared<const Column>(std::move(data)));
  v->record_descriptive("N", static_cast<std::int64_t>(v->data()->count_valid()));
  if (normal) v->record_descriptive("normal_distribution", *normal);
  return v;
}

}  // namespace tvx::gui::test_support

/*
 * Adapts variables and results to one view type: the kind and the name or test are read when the
 * view is made, the figure through a callback at call time.
 */
#include "analysis/combiner_sources.h"

namespace tvx {

// `var` must not be null, as it is dereferenced here; `holder_views` skips null entries.
pcomb::HolderView holder_view(const StatvarPtr& var) {
  pcomb::HolderView v;
  v.identity = var.get();
  v.figure = [var]() -> std::shared_ptr<const FigureJson> { return var->figure(); };
  v.name = var->name;
  v.fig_type = var->fig_type();
  return v;
}

pcomb::HolderView holder_view(const std::shared_ptr<StatAnalysis>& result) {
  pcomb::HolderView v;
  v.identity = result.get();
  v.figure = [result]() { return result->figure_document(); };
  v.test = result->test;
  v.describe_variables = [result] { return result->describe_variables(); };
  v.fig_type = result->fig_type;
  return v;
}

std::vector<pcomb::HolderView> holder_views(const StatvarList& vars) {
  std::vector<pcomb::HolderView> out;
  for (const auto& v : vars)
    if (v) out.push_back(holder_view(v));
  return out;
}

std::vector<pcomb::HolderView> holder_views(const std::vector<std::shared_ptr<StatAnalysis>>& results) {
  std::vector<pcomb::HolderView> out;
  for (const auto& r : results)
    if (r) out.push_back(holder_view(r));
  return out;
}

// Rows without a figure get no entry, a repeated key keeps the last row that has one, and a
// missing kind becomes an empty text.
pcomb::RebuildLookup rebuild_lookup(const std::vector<pcomb::Row>& rows) {
  pcomb::RebuildLookup out;
  for (const pcomb::Row& r : rows) {
    const std::shared_ptr<const FigureJson> fig = r.figure();
    if (!fig) continue;
    out[r.key] = {*fig, r.obj.fig_type.value_or(std::string())};
  }
  return out;
}

}  // namespace tvx

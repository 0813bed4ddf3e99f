/*
 * Keeps two parallel lists, where a shared variable and its private copy have the same index.
 * Copying looks a pointer up in the first list and answers from the second; attaching goes the
 * other way. Both lists grow only in copy_of for a single variable, which keeps them in step.
 */
#include "workspace/detached_variables.h"

#include <algorithm>
#include <variant>

#include "analysis/project_records.h"

namespace tvx::gui {

StatvarPtr private_copy(const Statvar& v) {
  const VarSnapshot snapshot = snapshot_of(v);
  auto own = std::make_shared<Statvar>();
  own->name = snapshot.name;
  own->type = snapshot.type;
  own->set_data(snapshot.data);
  // Without a verdict in the snapshot none is recorded, so the copy doesn't claim one.
  if (snapshot.normal) own->record_descriptive("normal_distribution", *snapshot.normal);
  return own;
}

StatvarPtr DetachedVariables::copy_of(const StatvarPtr& shared) {
  if (!shared) return shared;
  const auto at = std::find(shared_.begin(), shared_.end(), shared);
  if (at != shared_.end()) return copies_[static_cast<std::size_t>(at - shared_.begin())];
  shared_.push_back(shared);
  copies_.push_back(private_copy(*shared));
  return copies_.back();
}

Slot DetachedVariables::copy_of(const Slot& slot) {
  if (const auto* v = std::get_if<StatvarPtr>(&slot)) return Slot(copy_of(*v));
  StatvarList list;
  // Members go through the same lookup, so a variable used both alone and in a bundle gets one
  // copy.
  for (const StatvarPtr& m : std::get<StatvarList>(slot)) list.push_back(copy_of(m));
  return Slot(std::move(list));
}

VarList DetachedVariables::copies_of(const VarList& shared) {
  VarList out;
  out.reserve(shared.size());
  for (const StatvarPtr& v : shared) out.push_back(copy_of(v));
  return out;
}

ResultList DetachedVariables::detach(const ResultList& results) {
  return rebound_copies(results, [this](const StatvarPtr& v) { return copy_of(v); });
}

void DetachedVariables::attach(StatAnalysis& result) const {
  rebind_variables(result, [this](const StatvarPtr& v) {
    const auto at = std::find(copies_.begin(), copies_.end(), v);
    // A pointer that is not one of the copies is handed back unchanged.
    return at == copies_.end() ? v : shared_[static_cast<std::size_t>(at - copies_.begin())];
  });
}

void DetachedVariables::attach(const ResultList& results) const {
  for (const auto& r : results)
    if (r) attach(*r);
}

// Assigns the object, not the pointer, and at() throws std::out_of_range for an index beyond the
// lists.
void DetachedVariables::retake(std::size_t i) const { *copies_.at(i) = *private_copy(*shared_.at(i)); }

}  // namespace tvx::gui

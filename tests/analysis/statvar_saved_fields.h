#pragma once
// Gives a variable fields as a project file may hold them (an outlier backup, a stored figure
// size, a kind drawn before), the way a project load does: the variable's record with those
// fields replaced, read back into it.
#include <string>
#include <utility>
#include <vector>

#include "analysis/project_records.h"
#include "analysis/statvar.h"
#include "core/plain_value.h"

namespace tvx::test {

inline void restore_saved_fields(Statvar& var, const std::vector<std::pair<std::string, PlainValue>>& fields) {
  PlainRecord record = statvar_record(var);
  for (const auto& [name, value] : fields) {
    auto at = record.fields.begin();
    while (at != record.fields.end() && at->first != name) ++at;
    if (at != record.fields.end()) at->second = value;
    else record.fields.emplace_back(name, value);
  }
  read_statvar_record(PlainValue(std::move(record)), var);
}

}  // namespace tvx::test

#pragma once
// The records of the analysis objects in a project file: each class's persisted fields as a
// plain record, and back. Variables are written once, into the file's pool, and referred to by
// their index there (VarRef); the pool is built by the project state (project_state.h).
//
// Reading is strict: a record of another type, a field the type does not have, a value of the
// wrong kind or a missing required field throws ProjectFormatError naming the record and field.
// An optional field that was absent when saved is absent after loading.
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/stat_analysis.h"
#include "analysis/statvar.h"
#include "core/plain_value.h"
#include "figures/combined_plot.h"

namespace tvx {

class ProjectFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Variable -> pool index, when writing. Every variable a record refers to must be in it.
using VarIds = std::map<const Statvar*, std::uint64_t>;
// Pool index -> variable, when reading; an index outside the pool is refused.
using VarPool = std::vector<StatvarPtr>;

PlainRecord statvar_record(const Statvar& var);
// Fills a variable from its record (the variable is made first, so that references into the
// pool can be resolved while the results are read).
void read_statvar_record(const PlainValue& value, Statvar& var);

PlainRecord significance_record(const stats::Significance& s);
stats::Significance read_significance_record(const PlainValue& value);

// The record refers to the result's figure instead of copying it: it must not outlive `a`.
PlainRecord stat_analysis_record(const StatAnalysis& a, const VarIds& ids);
std::shared_ptr<StatAnalysis> read_stat_analysis_record(const PlainValue& value, const VarPool& pool);

// Every variable a result refers to (its slots and the subject), in the order the record lists
// them: the pool takes the ones it does not hold yet in this order.
std::vector<StatvarPtr> referenced_variables(const StatAnalysis& a);
// Replaces each of those references (slots, v1-v3, subject) by what `swap` maps it to.
void rebind_variables(StatAnalysis& a, const std::function<StatvarPtr(const StatvarPtr&)>& swap);
// Copies of the results (null ones left out), each rebound by `swap`: the copies a worker may read
// while the window goes on changing the results and their variables.
std::vector<std::shared_ptr<StatAnalysis>> rebound_copies(const std::vector<std::shared_ptr<StatAnalysis>>& results,
                                                          const std::function<StatvarPtr(const StatvarPtr&)>& swap);

// The combined figures: the record refers to the figure documents of `p` (sources, options,
// figure) instead of copying them. Reading takes a record's defaults for absent fields; a field
// of the wrong kind throws.
PlainRecord combined_plot_record(const pcomb::CombinedPlot& p);
std::shared_ptr<pcomb::CombinedPlot> read_combined_plot_record(const PlainValue& value);

// Reads the fields of one record, refusing unknown ones. Shared by the record readers.
class RecordReader {
 public:
  RecordReader(const PlainValue& value, const std::string& type);
  // The field, or null when absent.
  const PlainValue* optional(const std::string& field);
  const PlainValue& required(const std::string& field);
  // Throws for any field that was not asked for.
  void finish() const;
  [[noreturn]] void fail(const std::string& field, const std::string& what) const;

 private:
  const PlainRecord* record_;
  std::string type_;
  std::vector<std::string> seen_;
};

}  // namespace tvx

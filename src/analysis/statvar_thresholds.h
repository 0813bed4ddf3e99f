#pragma once
// Private to the variable model: the typing thresholds, read through functions so that they can
// be pointed at the process-wide values once those exist in one place.
namespace tvx::detail {

// Fewest and most distinct values for which a numeric column counts as categorical.
inline int min_nr_categ() { return 5; }
inline int max_nr_categ() { return 20; }
// Text columns with this many distinct values or more are labels.
inline int label_threshold() { return 30; }

}  // namespace tvx::detail

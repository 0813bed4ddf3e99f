#pragma once
// The pre-processing of the predictor search, fitted once on all rows: a numeric candidate's
// missing values become its median and its values are standardised (mean 0, divisor n; a
// constant column becomes 0); a categorical candidate's missing values become its most frequent
// category (a tie takes the first in sorted order) and it is expanded into one 0/1 indicator per
// category, categories sorted. Each encoded feature keeps the index of its candidate, so a
// feature is mapped back by that index and never by its name.
#include <Eigen/Dense>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tvx::stats::ml {

struct RawCandidate {
  std::string name;
  bool numeric = true;
  std::vector<double> values;                     // numeric: NaN = missing
  std::vector<std::optional<std::string>> texts;  // categorical: none = missing
};

struct Encoding {
  Eigen::MatrixXd X;                               // rows x features
  std::vector<std::string> names;                  // numeric: the name; indicator: name + "_" + category
  std::vector<std::size_t> candidate;              // feature -> candidate index
  std::vector<std::vector<std::size_t>> features;  // candidate -> its features, in encoded order
};

// Candidates of equal length; the numeric ones first in candidate order, then the indicators.
// A numeric candidate without any value gives a column of zeros; a categorical one without any
// value gives no feature.
Encoding encode_candidates(const std::vector<RawCandidate>& candidates);

// The median of the values that are not NaN (mean of the two middle ones), NaN without any.
double median_of_present(const std::vector<double>& values);

}  // namespace tvx::stats::ml

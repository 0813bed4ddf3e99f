#pragma once
// The shared test data: the R data sets written as CSV fixtures (tests/data/datasets) and the
// reference values computed by the scripts under tools/r-reference (tests/data/stats). Each is
// read once per test program.
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/column.h"
#include "core/fileloader.h"
#include "core/table.h"

namespace tvx::test_data {

// tests/data/stats/<file>, parsed.
inline const nlohmann::json& reference(const std::string& file) {
  static std::map<std::string, nlohmann::json> cache;
  auto it = cache.find(file);
  if (it == cache.end()) {
    std::ifstream in(std::string(TVX_TEST_DATA_DIR) + "/stats/" + file);
    if (!in) throw std::runtime_error(file + " not found");
    it = cache.emplace(file, nlohmann::json::parse(in)).first;
  }
  return it->second;
}

// tests/data/datasets/<name>.csv, read by the program's own CSV reader.
inline const Table& dataset(const std::string& name) {
  static std::map<std::string, Table> cache;
  auto it = cache.find(name);
  if (it == cache.end())
    it = cache.emplace(name, load_csv(std::string(TVX_TEST_DATA_DIR) + "/datasets/" + name + ".csv")).first;
  return it->second;
}

// A column of a data set by its header.
inline const Column& col(const std::string& data, const std::string& name) {
  const Column* c = dataset(data).find(name);
  if (!c) throw std::runtime_error("no column " + name + " in " + data);
  return *c;
}

// A CSV's response values grouped by the text of the grouping value, groups in byte order as R's
// radix sort gives them; rows with a missing group or value are left out.
inline std::map<std::string, std::vector<double>> grouped_values(const std::string& path, const std::string& response,
                                                                 const std::string& group) {
  const Table t = load_csv(path);
  const Column* y = t.find(response);
  const Column* g = t.find(group);
  if (!y || !g) throw std::runtime_error("no column " + response + " or " + group + " in " + path);
  std::map<std::string, std::vector<double>> out;
  for (std::size_t i = 0; i < t.rows(); ++i)
    if (!g->is_na(i) && !y->is_na(i)) out[value_to_text(g->value(i))].push_back(y->as_double(i));
  return out;
}

}  // namespace tvx::test_data

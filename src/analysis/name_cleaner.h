#pragma once
// The process-wide cleaner that turns column headers into unique, identifier-safe names.
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tvx {

class NameCleaner {
 public:
  // The one instance of the process (created on first use with an empty registry).
  static NameCleaner& instance();

  // Cleans a header and registers the result: blanks at both ends removed; every character
  // other than an ASCII letter, digit or "_" becomes "_"; runs of "_" collapse; a leading digit
  // gets "var_" in front; a name already registered gets "_2", "_3", ... ("Age", "Age_2").
  // An empty header gives "", a second one "_2".
  std::string clean(const std::string& header);

  // Empties the registry (a new table's names start afresh).
  void clear_used();
  // Removes one cleaned name from the registry; false when it was not there.
  bool remove_used(const std::string& name);
  bool is_used(const std::string& name) const;
  // The registry: cleaned name -> header as read, in the order of registration.
  std::vector<std::pair<std::string, std::string>> used() const;

  // The cleaning steps without the registry.
  static std::string base_name(const std::string& header);

  NameCleaner(const NameCleaner&) = delete;
  NameCleaner& operator=(const NameCleaner&) = delete;

 private:
  NameCleaner() = default;
  // Variables are built on the loading worker and, for derived variables, on the interface
  // thread: the registry is guarded.
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> order_;
  std::unordered_map<std::string, std::string> used_;
};

}  // namespace tvx

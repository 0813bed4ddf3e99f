#pragma once
// Workbook readers: the first sheet of an .xlsx or .xls file as a table, its first row as the
// column labels (delivered as text: a numeric header cell becomes its shortest text, an empty one
// the empty text). Cells are typed: numbers, booleans, texts, dates; error and empty cells missing.
#include <cstddef>
#include <filesystem>
#include <string>

#include "core/read_error.h"
#include "core/table.h"

namespace tvx {

// Both throw ReadError with a message naming the file and the reason.
Table read_xlsx(const std::filesystem::path& path);
Table read_xls(const std::filesystem::path& path);

// The same from a file's bytes already in memory; `name` stands for the file in messages.
Table read_xlsx(const void* data, std::size_t size, const std::string& name);
Table read_xls(const void* data, std::size_t size, const std::string& name);

}  // namespace tvx

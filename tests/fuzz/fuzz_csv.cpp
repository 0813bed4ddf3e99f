// Feeds arbitrary bytes to the CSV loading (encoding and delimiter detection, reading) and the
// variables built from the table. A ReadError is the expected answer to bad input; anything else
// (a crash, another exception, a sanitizer report) is a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "analysis/parse_dataframe.h"
#include "core/fileloader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    tvx::Table t = tvx::load_csv_bytes(bytes, "fuzz.csv");
    tvx::ParsedData p = tvx::parse_dataframe(std::move(t));
    for (const auto& v : p.variables)
      if (v->type.empty()) v->type = tvx::classify_columns(*v->data());
  } catch (const tvx::ReadError&) {
  }
  return 0;
}

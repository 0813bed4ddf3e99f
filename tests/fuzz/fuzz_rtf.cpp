// Feeds arbitrary bytes to the RTF loading (conversion to text, table detection) and the
// variables built from the table. A ReadError is the expected answer to bad input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "analysis/parse_dataframe.h"
#include "core/fileloader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    tvx::Table t = tvx::load_rtf_bytes(bytes, "fuzz.rtf");
    tvx::ParsedData p = tvx::parse_dataframe(std::move(t));
    for (const auto& v : p.variables)
      if (v->type.empty()) v->type = tvx::classify_columns(*v->data());
  } catch (const tvx::ReadError&) {
  }
  return 0;
}

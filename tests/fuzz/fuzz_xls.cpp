// Feeds arbitrary bytes to the .xls reader (FreeXL behind our adapter): a table or a ReadError.
#include <cstddef>
#include <cstdint>

#include "core/read_error.h"
#include "core/workbook_detail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tvx::workbook_detail::Limits limits;
  limits.max_cells = 2'000'000;
  try {
    tvx::workbook_detail::read_xls_bytes(data, size, "fuzz.xls", limits);
  } catch (const tvx::ReadError&) {
  }
  return 0;
}

// Feeds arbitrary bytes to the .xls reader (compound file and BIFF records): a table or a ReadError.
#include <cstddef>
#include <cstdint>

#include "core/read_error.h"
#include "core/workbook_detail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tvx::workbook_detail::Limits limits;
  // Small limits keep a mutated size claim within the fuzzer's memory budget.
  limits.max_cells = 100'000;
  limits.max_unpacked_bytes = std::uint64_t{64} << 20;
  try {
    tvx::workbook_detail::read_xls_bytes(data, size, "fuzz.xls", limits);
  } catch (const tvx::ReadError&) {
  }
  return 0;
}

// Feeds arbitrary bytes to the .xls reader (FreeXL behind our adapter): a table or a ReadError.
#include <cstddef>
#include <cstdint>

#include "core/read_error.h"
#include "core/workbook_detail.h"

// FreeXL 1.0.6 itself leaks some of its worksheet records on certain damaged files (found by
// this target: freexl_open succeeds, freexl_close returns OK, about 1 KB stays allocated inside
// the library). Nothing in our adapter can free it, so leaks inside the library are not
// reported; leaks anywhere else still are.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfreexl.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tvx::workbook_detail::Limits limits;
  // FreeXL keeps some of each sheet's cell array after closing (see above), so a small cell limit
  // keeps what a long run accumulates small.
  limits.max_cells = 100'000;
  try {
    tvx::workbook_detail::read_xls_bytes(data, size, "fuzz.xls", limits);
  } catch (const tvx::ReadError&) {
  }
  return 0;
}

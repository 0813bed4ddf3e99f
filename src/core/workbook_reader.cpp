// Placeholder until the workbook readers land.
#include "core/workbook_reader.h"

namespace tvx {

Table read_xlsx(const std::filesystem::path& path) {
  throw ReadError("Reading '" + path.string() + "': .xlsx reading is not available yet");
}

Table read_xls(const std::filesystem::path& path) {
  throw ReadError("Reading '" + path.string() + "': .xls reading is not available yet");
}

}  // namespace tvx

// Feeds arbitrary bytes to the CSV loading (encoding and delimiter detection, reading) and the
// variables built from the table. A ReadError is the expected answer to bad input; anything else
// (a crash, another exception, a sanitizer report) is a fault. The bytes are also read cut into
// tiny chunks on several threads, which must give exactly what the whole read gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/parse_dataframe.h"
#include "core/csv_reader.h"
#include "core/fileloader.h"

namespace {

struct Outcome {
  std::optional<tvx::Table> table;
  std::string error;
};

Outcome read_cut(std::string_view bytes, char delimiter, std::size_t chunk, unsigned threads) {
  tvx::CsvOptions o;
  o.delimiter = delimiter;
  o.decimal_comma = delimiter == ';';
  o.display_name = "fuzz.csv";
  o.chunk_bytes = chunk;
  o.threads = threads;
  auto src = tvx::memory_source(bytes);
  Outcome out;
  try {
    out.table = tvx::read_csv(*src, o);
  } catch (const tvx::CsvDecodeError& e) {
    out.error = "decode " + std::to_string(e.offset()) + e.what();
  } catch (const tvx::ReadError& e) {
    out.error = e.what();
  }
  return out;
}

bool same(const tvx::Table& a, const tvx::Table& b) {
  if (a.column_labels() != b.column_labels()) return false;
  for (std::size_t j = 0; j < a.cols(); ++j) {
    const tvx::Column& x = a.column(j);
    const tvx::Column& y = b.column(j);
    if (x.kind() != y.kind() || x.size() != y.size() || x.null_mask() != y.null_mask() ||
        x.int_data() != y.int_data() || x.bool_data() != y.bool_data() || x.text_data() != y.text_data() ||
        x.float_data().size() != y.float_data().size())
      return false;
    if (!x.float_data().empty() &&
        std::memcmp(x.float_data().data(), y.float_data().data(), x.float_data().size() * sizeof(double)) != 0)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    tvx::Table t = tvx::load_csv_bytes(bytes, "fuzz.csv");
    tvx::ParsedData p = tvx::parse_dataframe(std::move(t));
    for (const auto& v : p.variables)
      if (v->type.empty()) v->type = tvx::classify_columns(*v->data());
  } catch (const tvx::ReadError&) {
  }

  const char delimiter = size > 0 && (data[0] & 1) ? ';' : ',';
  const Outcome whole = read_cut(bytes, delimiter, std::numeric_limits<std::size_t>::max(), 1);
  for (const std::size_t chunk : {1, 3, 16}) {
    const Outcome cut = read_cut(bytes, delimiter, chunk, 3);
    if (cut.error != whole.error || cut.table.has_value() != whole.table.has_value() ||
        (whole.table && !same(*cut.table, *whole.table)))
      std::abort();
  }
  return 0;
}

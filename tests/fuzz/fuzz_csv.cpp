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
  // A record longer than the reader's window is scanned again each time the window grows by
  // another window, which costs nothing in a real read (windows of megabytes) but makes a 60 KB
  // field in windows of a few bytes cost over a second, and ten under the sanitizers (the time-out
  // of a run). So the cuts grow with the input: tiny for small inputs, where every place of a cut
  // is tried, and some 256 pieces a read for large ones.
  const std::size_t scale = size / 256 + 1;
  for (const std::size_t chunk : {1 * scale, 3 * scale, 16 * scale}) {
    const Outcome cut = read_cut(bytes, delimiter, chunk, 3);
    if (cut.error != whole.error || cut.table.has_value() != whole.table.has_value() ||
        (whole.table && !same(*cut.table, *whole.table)))
      std::abort();
  }
  return 0;
}

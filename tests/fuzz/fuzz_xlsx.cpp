// Feeds arbitrary bytes to the .xlsx reader: it must either give a table or a ReadError.
//
// Two kinds of input: a zip archive as it is (starting "PK"), or the XML parts themselves,
// separated by lines "@@", which this target packs into an archive first. Mutated packed
// XML almost never survives the archive's checksums, so the second kind is what reaches the
// XML and cell code; the first reaches the archive handling.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/read_error.h"
#include "core/workbook_detail.h"

namespace {

const char* const kPartNames[] = {"xl/workbook.xml",
                                  "xl/_rels/workbook.xml.rels",
                                  "xl/worksheets/sheet1.xml",
                                  "xl/sharedStrings.xml",
                                  "xl/styles.xml",
                                  "_rels/.rels"};

// The parts as a stored (uncompressed) archive in memory; empty when libzip refuses.
std::string pack(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; parts.size() < std::size(kPartNames);) {
    const std::size_t sep = text.find("\n@@\n", start);
    parts.push_back(text.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
    if (sep == std::string_view::npos) break;
    start = sep + 4;
  }
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_t* z = src ? zip_open_from_source(src, ZIP_TRUNCATE, &err) : nullptr;
  zip_error_fini(&err);
  if (!z) {
    if (src) zip_source_free(src);
    return {};
  }
  zip_source_keep(src);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    zip_source_t* s = zip_source_buffer(z, parts[i].data(), parts[i].size(), 0);
    const zip_int64_t idx = s ? zip_file_add(z, kPartNames[i], s, 0) : -1;
    if (idx < 0) {
      if (s) zip_source_free(s);
      continue;
    }
    zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
  }
  std::string out;
  if (zip_close(z) == 0 && zip_source_open(src) == 0) {
    char buf[65536];
    for (zip_int64_t n; (n = zip_source_read(src, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    zip_source_close(src);
  } else {
    zip_discard(z);
  }
  zip_source_free(src);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tvx::workbook_detail::Limits limits;
  // Smaller than the program's limits so that one input stays well inside the fuzzer's memory.
  limits.max_unpacked_bytes = 64u << 20;
  limits.ratio_floor_bytes = 1u << 20;
  limits.max_cells = 2'000'000;
  limits.max_cell_memory = 256u << 20;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string packed;
  if (!in.starts_with("PK")) {
    packed = pack(in);
    if (packed.empty()) return 0;
    data = reinterpret_cast<const std::uint8_t*>(packed.data());
    size = packed.size();
  }
  try {
    tvx::workbook_detail::read_xlsx_bytes(data, size, "fuzz.xlsx", limits);
  } catch (const tvx::ReadError&) {
  }
  return 0;
}

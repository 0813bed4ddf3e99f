#pragma once
// Builds small .xls workbooks in memory for the reader's tests: BIFF records, a workbook stream
// with one worksheet, and the compound file around it, laid out at fixed places so that a test
// can damage one structure at a known offset.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tvx::xls_test {

inline std::string u8(unsigned v) { return std::string(1, static_cast<char>(v & 0xFF)); }
inline std::string u16(unsigned v) { return u8(v) + u8(v >> 8); }
inline std::string u32(std::uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); }
inline std::string f64(double x) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &x, 8);
  return s;
}

inline std::string record(unsigned type, const std::string& body) {
  return u16(type) + u16(static_cast<unsigned>(body.size())) + body;
}

// A BIFF8 text with a 16-bit length: one byte per character (Latin-1) or UTF-16 when `wide`.
inline std::string text8(const std::string& latin1) {
  return u16(static_cast<unsigned>(latin1.size())) + u8(0) + latin1;
}
inline std::string text16(const std::u16string& s) {
  std::string out = u16(static_cast<unsigned>(s.size())) + u8(1);
  for (char16_t c : s) out += u16(c);
  return out;
}

// Cell records: row, column, cell format (XF) index, then the value.
inline std::string cell(unsigned type, unsigned row, unsigned col, unsigned xf, const std::string& rest) {
  return record(type, u16(row) + u16(col) + u16(xf) + rest);
}
inline std::string number(unsigned row, unsigned col, double x, unsigned xf = 0) {
  return cell(0x0203, row, col, xf, f64(x));
}
inline std::string rk(unsigned row, unsigned col, std::uint32_t rk, unsigned xf = 0) {
  return cell(0x027E, row, col, xf, u32(rk));
}
inline std::string label_sst(unsigned row, unsigned col, std::uint32_t index) {
  return cell(0x00FD, row, col, 0, u32(index));
}
inline std::string boolerr(unsigned row, unsigned col, unsigned value, bool error) {
  return cell(0x0205, row, col, 0, u8(value) + u8(error ? 1 : 0));
}
// A formula cell with a cached result of 8 bytes and an empty formula.
inline std::string formula(unsigned row, unsigned col, const std::string& result8, unsigned xf = 0) {
  return cell(0x0006, row, col, xf, result8 + u16(0) + u32(0) + u16(0));
}
inline std::string formula_kind(unsigned kind, unsigned value = 0) {
  return u8(kind) + u8(0) + u8(value) + u8(0) + u16(0) + u16(0xFFFF);
}

// The cell formats every built workbook has: 0 general, 1 a date (built-in 14), 2 a time
// (built-in 21), 3 the custom format 164 given as `custom_format` (BIFF8 only).
struct Book {
  bool biff8 = true;
  unsigned code_page = 1200;
  bool date_1904 = false;
  std::string extra_globals;  // records placed before the list of sheets
  std::string custom_format = "yyyy-mm-dd hh:mm";
  unsigned sheet_type = 0;  // of the one sheet in the list
  std::string sheet;        // the worksheet's records between its BOF and EOF
};

inline std::string bof(bool biff8, unsigned kind) {
  return record(
      0x0809, u16(biff8 ? 0x0600 : 0x0500) + u16(kind) + (biff8 ? u16(0) + u16(0) + u32(0) + u32(0) : u16(0) + u16(0)));
}

inline std::string workbook_stream(const Book& b) {
  std::string globals = bof(b.biff8, 0x0005);
  globals += record(0x0042, u16(b.code_page));
  globals += record(0x0022, u16(b.date_1904 ? 1 : 0));
  if (b.biff8) globals += record(0x041E, u16(164) + text8(b.custom_format));
  const unsigned formats[] = {0, 14, 21, 164};
  for (unsigned f : formats) globals += record(0x00E0, u16(0) + u16(f) + std::string(b.biff8 ? 16 : 12, '\0'));
  globals += b.extra_globals;
  const std::string name = b.biff8 ? u8(5) + u8(0) + "Sheet" : u8(5) + "Sheet";
  const std::size_t boundsheet_len = 4 + 6 + name.size();
  const std::size_t eof_len = 4;
  const std::uint32_t sheet_at = static_cast<std::uint32_t>(globals.size() + boundsheet_len + eof_len);
  globals += record(0x0085, u32(sheet_at) + u8(0) + u8(b.sheet_type) + name);
  globals += record(0x000A, "");
  return globals + bof(b.biff8, 0x0010) + b.sheet + record(0x000A, "");
}

// A version 3 compound file (512-byte sectors) holding one stream, laid out as:
//   sector 0: the FAT; sector 1: the directory (root entry 0, the stream's entry 1);
//   a stream of 4096 bytes or more: its sectors 2, 3, ... in order;
//   a smaller one: sector 2 the mini FAT, sectors 3, ... the mini stream (the root entry's
//   stream), in which the stream takes mini sectors 0, 1, ... in order.
struct Compound {
  static constexpr std::size_t kFat = 512, kDir = 1024, kStreamEntry = kDir + 128, kMiniFat = 1536;
};

inline std::string compound_file(std::string stream, const std::string& stream_name = "Workbook") {
  const bool mini = stream.size() < 4096;
  const std::size_t minis = (stream.size() + 63) / 64;
  const std::size_t n = mini ? (minis * 64 + 511) / 512 : (stream.size() + 511) / 512;
  const std::uint32_t first = mini ? 3 : 2;
  std::string header;
  header += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(16, '\0');
  header += u16(0x3E) + u16(3) + u16(0xFFFE) + u16(9) + u16(6) + std::string(6, '\0');
  header += u32(0) + u32(1) + u32(1) + u32(0) + u32(4096);
  header += mini ? u32(2) + u32(1) : u32(0xFFFFFFFE) + u32(0);
  header += u32(0xFFFFFFFE) + u32(0);
  header += u32(0);  // the one FAT sector
  for (int i = 1; i < 109; ++i) header += u32(0xFFFFFFFF);
  std::string fat = u32(0xFFFFFFFD) + u32(0xFFFFFFFE);
  if (mini) fat += u32(0xFFFFFFFE);
  for (std::size_t i = 0; i < n; ++i) fat += u32(i + 1 < n ? static_cast<std::uint32_t>(first + 1 + i) : 0xFFFFFFFE);
  fat.resize(512, '\xFF');
  auto entry = [](const std::string& name, unsigned type, std::uint32_t child, std::uint32_t start,
                  std::uint32_t size) {
    std::string e;
    for (char c : name) e += u16(static_cast<unsigned char>(c));
    e.resize(64, '\0');
    e += u16(static_cast<unsigned>(2 * name.size() + 2)) + u8(type) + u8(1);
    e += u32(0xFFFFFFFF) + u32(0xFFFFFFFF) + u32(child);
    e += std::string(16 + 4 + 16, '\0');
    e += u32(start) + u32(size) + u32(0);
    return e;
  };
  const std::uint32_t size = static_cast<std::uint32_t>(stream.size());
  std::string dir =
      entry("Root Entry", 5, 1, mini ? first : 0xFFFFFFFE, mini ? static_cast<std::uint32_t>(minis * 64) : 0) +
      entry(stream_name, 2, 0xFFFFFFFF, mini ? 0 : first, size);
  dir.resize(512, '\0');
  std::string mini_fat;
  if (mini) {
    for (std::size_t i = 0; i < minis; ++i)
      mini_fat += u32(i + 1 < minis ? static_cast<std::uint32_t>(i + 1) : 0xFFFFFFFE);
    mini_fat.resize(512, '\xFF');
  }
  stream.resize(n * 512, '\0');
  return header + fat + dir + mini_fat + stream;
}

inline std::string xls(const Book& b) { return compound_file(workbook_stream(b)); }

inline void put32(std::string& s, std::size_t at, std::uint32_t v) { s.replace(at, 4, u32(v)); }

}  // namespace tvx::xls_test

// The .xls reader (BIFF2 to BIFF8 workbooks) on FreeXL. FreeXL decodes the container, the
// records, the code pages and the date system; this adapter checks everything it hands back
// before it enters a table, because the library is old and damaged files reach it.
//
// What FreeXL cannot tell us: boolean cells arrive as the integers 0 and 1, and error cells
// (#N/A, #DIV/0!) as their integer error codes, so neither is distinguishable from a number.
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <freexl.h>
#include <fstream>

#include "core/log.h"
#include "core/workbook_detail.h"
#include "core/workbook_reader.h"

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#else
#include <random>
#endif

namespace tvx {

namespace workbook_detail {

namespace {

std::string open_error_text(int rc) {
  switch (rc) {
    case FREEXL_FILE_NOT_FOUND: return "the file cannot be opened";
    case FREEXL_INSUFFICIENT_MEMORY: return "not enough memory to read it";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE: return "it is not an .xls workbook";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return "it is not an .xls workbook (no workbook stream)";
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET: return "its texts use a character set that cannot be read";
    case FREEXL_CRAFTED_FILE: return "the file is damaged (inconsistent records)";
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR: return "the file is damaged or truncated";
    default: return fmt::format("the file is damaged (FreeXL error {})", rc);
  }
}

bool digits(std::string_view s, std::size_t pos, std::size_t len, int& out) {
  if (pos + len > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + len; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// "YYYY-MM-DD" with an optional " HH:MM:SS", the forms FreeXL writes dates in.
bool parse_freexl_datetime(std::string_view s, bool with_time, DateTime& out) {
  int y, mo, d, h = 0, mi = 0, sec = 0;
  if (s.size() != (with_time ? 19u : 10u) || s[4] != '-' || s[7] != '-' || !digits(s, 0, 4, y) ||
      !digits(s, 5, 2, mo) || !digits(s, 8, 2, d) || mo < 1 || mo > 12 || d < 1 || d > 31)
    return false;
  if (with_time && (s[10] != ' ' || s[13] != ':' || s[16] != ':' || !digits(s, 11, 2, h) ||
                    !digits(s, 14, 2, mi) || !digits(s, 17, 2, sec) || h > 23 || mi > 59 || sec > 59))
    return false;
  const std::int64_t days = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  std::int64_t yy;
  unsigned mm, dd;
  civil_from_days(days, yy, mm, dd);
  if (mm != static_cast<unsigned>(mo)) return false;
  out = DateTime{days * 86'400'000'000LL + ((h * 60LL + mi) * 60 + sec) * 1'000'000LL};
  return true;
}

bool valid_time_text(std::string_view s) {
  int h, m, sec;
  return s.size() == 8 && s[2] == ':' && s[5] == ':' && digits(s, 0, 2, h) && digits(s, 3, 2, m) &&
         digits(s, 6, 2, sec);
}

// Texts come out of FreeXL's code-page conversion; bytes that are no UTF-8 become U+FFFD so a
// damaged string cannot break the texts built from it later.
std::string sanitize_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = len > 0 && i + len <= s.size() && !(c >= 0xC0 && c < 0xC2) && c <= 0xF4;
    for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (ok && len == 3) {
      const unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
      ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);  // overlong, surrogates
    }
    if (ok && len == 4) {
      const unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
      ok = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
    }
    if (ok) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

class Handle {
 public:
  ~Handle() {
    if (h_) freexl_close(h_);
  }
  const void* h_ = nullptr;
};

[[noreturn]] void fail_with(const std::string& name, const std::string& reason) {
  throw ReadError(fmt::format("Reading '{}': {}", name, reason));
}

Table read_xls_path(const std::string& path, const std::string& name, const Limits& limits) {
    // Every workbook FreeXL reads sits in a compound file; anything else is refused before it is
  // handed to the library, with a message that says what the file is not.
  {
    static const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::ifstream in(path, std::ios::binary);
    if (!in) fail_with(name, fmt::format("the file cannot be opened ({})", std::strerror(errno)));
    unsigned char head[8] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    if (in.gcount() != sizeof head || std::memcmp(head, kSignature, sizeof head) != 0)
      fail_with(name, "it is not an .xls workbook");
  }
  Handle handle;
  const int rc = freexl_open(path.c_str(), &handle.h_);
  if (rc != FREEXL_OK) fail_with(name, open_error_text(rc));
  if (!handle.h_) fail_with(name, "the file cannot be read");
  unsigned info = 0;
  if (freexl_get_info(handle.h_, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
    fail_with(name, "the workbook is password-protected");
  if (freexl_get_info(handle.h_, FREEXL_BIFF_SHEET_COUNT, &info) != FREEXL_OK || info == 0)
    fail_with(name, "the workbook has no worksheet");
  if (freexl_select_active_worksheet(handle.h_, 0) != FREEXL_OK) fail_with(name, "the first sheet cannot be read");
  // The library's documentation calls these the last row and column index; they are the counts.
  unsigned rows = 0;
  unsigned short cols = 0;
  if (freexl_worksheet_dimensions(handle.h_, &rows, &cols) != FREEXL_OK) fail_with(name, "the first sheet cannot be read");
  if (rows > kMaxSheetRows || cols > kMaxSheetCols)
    fail_with(name, fmt::format("the first sheet claims {} rows by {} columns, more than a worksheet holds", rows, cols));
  if (std::uint64_t{rows} * cols > limits.max_cells)
    fail_with(name, fmt::format("the first sheet spans {} rows by {} columns, more than the {} cells this program reads",
                     rows, cols, limits.max_cells));
  get_logger("workbook")->debug("xls: first sheet of '{}' has {} rows, {} columns", name, rows, cols);

  std::vector<Cell> cells;
  for (unsigned r = 0; r < rows; ++r) {
    for (unsigned short c = 0; c < cols; ++c) {
      FreeXL_CellValue v;
      std::memset(&v, 0, sizeof v);
      auto at_ = [&] { return column_letters(c) + std::to_string(r + 1); };
      if (freexl_get_cell_value(handle.h_, r, c, &v) != FREEXL_OK) fail_with(name, "cell " + at_() + " cannot be read");
      Value value;
      const bool is_text = v.type == FREEXL_CELL_TEXT || v.type == FREEXL_CELL_SST_TEXT ||
                           v.type == FREEXL_CELL_DATE || v.type == FREEXL_CELL_DATETIME ||
                           v.type == FREEXL_CELL_TIME;
      if (is_text && !v.value.text_value) fail_with(name, "cell " + at_() + " has no text");
      switch (v.type) {
        case FREEXL_CELL_NULL: continue;
        case FREEXL_CELL_INT: value = std::int64_t{v.value.int_value}; break;
        case FREEXL_CELL_DOUBLE: value = v.value.double_value; break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT: {
          std::string s = sanitize_utf8(v.value.text_value);
          if (s.empty()) continue;  // an empty text is an empty cell
          value = std::move(s);
          break;
        }
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME: {
          DateTime t;
          const std::string_view s(v.value.text_value);
          // A date the library could not write as one is kept as the text it gave.
          if (parse_freexl_datetime(s, v.type == FREEXL_CELL_DATETIME, t)) value = t;
          else value = sanitize_utf8(s);
          break;
        }
        case FREEXL_CELL_TIME: {
          const std::string_view s(v.value.text_value);
          if (!valid_time_text(s)) fail_with(name, "cell " + at_() + " holds an invalid time");
          value = std::string(s);
          break;
        }
        default: fail_with(name, fmt::format("cell {} has an unknown type {}", at_(), v.type));
      }
      cells.push_back(Cell{r, c, std::move(value)});
    }
  }
  return build_table(std::move(cells), name, limits);
}

}  // namespace

Table read_xls_bytes(const void* data, std::size_t size, const std::string& name, const Limits& limits) {
  // FreeXL reads from a path only: the bytes go to an anonymous in-memory file first.
#ifdef __linux__
  const int fd = memfd_create("tvx-xls", MFD_CLOEXEC);
  if (fd < 0) throw ReadError(fmt::format("Reading '{}': no memory file ({})", name, std::strerror(errno)));
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  const char* p = static_cast<const char*>(data);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = write(fd, p + done, size - done);
    if (n <= 0) throw ReadError(fmt::format("Reading '{}': no memory file ({})", name, std::strerror(errno)));
    done += static_cast<std::size_t>(n);
  }
  return read_xls_path("/proc/self/fd/" + std::to_string(fd), name, limits);
#else
  std::random_device rd;
  const std::filesystem::path tmp =
      std::filesystem::temp_directory_path() / fmt::format("tvx-{:016x}.xls", (std::uint64_t{rd()} << 32) | rd());
  struct Remover {
    std::filesystem::path p;
    ~Remover() {
      std::error_code ec;
      std::filesystem::remove(p, ec);
    }
  } remover{tmp};
  {
    std::ofstream out(tmp, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) throw ReadError(fmt::format("Reading '{}': cannot write a temporary file", name));
  }
  return read_xls_path(tmp.string(), name, limits);
#endif
}

}  // namespace workbook_detail

Table read_xls(const void* data, std::size_t size, const std::string& name) {
  return workbook_detail::read_xls_bytes(data, size, name, workbook_detail::Limits{});
}

Table read_xls(const std::filesystem::path& path) {
  const std::string name = path.string();
  return workbook_detail::read_xls_path(name, name, workbook_detail::Limits{});
}

}  // namespace tvx

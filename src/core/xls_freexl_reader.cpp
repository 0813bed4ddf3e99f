// The .xls reader (BIFF2 to BIFF8 workbooks) on FreeXL. FreeXL decodes the container, the
// records, the code pages and the date system; this adapter checks everything it hands back
// before it enters a table, because the library is old and damaged files reach it.
//
// What FreeXL cannot tell us: boolean cells arrive as the integers 0 and 1, and error cells
// (#N/A, #DIV/0!) as their integer error codes, so neither is distinguishable from a number.
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <cstring>
#include <fmt/format.h>
#include <freexl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "core/encoding.h"
#include "core/log.h"
#include "core/workbook_detail.h"
#include "core/workbook_reader.h"

#ifdef __linux__
#include <csignal>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/plain_codec.h"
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


// FreeXL 1.0.6 converts some texts of damaged files with a length taken from the file, not
// from its buffer: iconv then reads up to 64 KiB (128 KiB for two-byte texts) past a buffer on
// FreeXL's stack, upwards into its callers' frames. Near the top of a thread's stack that read
// leaves the mapped stack and the program dies. All parsing happens inside the open calls, so
// they run below a zeroed guard area larger than any such read: the stray read then finds zeros
// (the damaged text comes out empty or cut short), never unmapped memory or our own data.
// The guard is not instrumented by the address sanitizer, so that a build with it sees the
// same contained behaviour as the program.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((noinline, no_sanitize("address")))
#endif
int open_below_stack_guard(int (*open)(const char*, const void**), const char* path, const void** handle) {
  unsigned char guard[256 * 1024];
  std::memset(guard, 0, sizeof guard);
#if defined(__GNUC__) || defined(__clang__)
  asm volatile("" : : "r"(guard) : "memory");  // keep the guard, it is only read by the stray read
#endif
  const int rc = open(path, handle);
#if defined(__GNUC__) || defined(__clang__)
  asm volatile("" : : "r"(guard) : "memory");
#endif
  return rc;
}

// A minimal compound-file reader: just enough to find the workbook stream and walk its records.
class CompoundFile {
 public:
  explicit CompoundFile(std::string_view f) : f_(f) {}

  // The stream named `want` (ASCII), or none when the container cannot be followed.
  std::optional<std::string> stream(std::string_view want) {
    if (f_.size() < 512) return std::nullopt;
    const unsigned shift = u16(30), mini_shift = u16(32);
    if (shift != 9 && shift != 12) return std::nullopt;
    if (mini_shift != 6) return std::nullopt;
    sector_ = std::size_t{1} << shift;
    // The FAT: its sectors are listed in the header and in the DIFAT chain.
    std::vector<std::uint32_t> fat_sectors;
    const std::uint32_t fat_count = u32(44);
    for (unsigned i = 0; i < 109 && fat_sectors.size() < fat_count; ++i) fat_sectors.push_back(u32(76 + 4 * i));
    std::uint32_t difat = u32(68);
    for (std::size_t guard = 0; fat_sectors.size() < fat_count && difat < kMaxSector; ++guard) {
      if (guard > f_.size() / sector_) return std::nullopt;
      const std::size_t at = offset(difat);
      if (at == 0) return std::nullopt;
      for (std::size_t i = 0; i + 1 < sector_ / 4 && fat_sectors.size() < fat_count; ++i)
        fat_sectors.push_back(u32(at + 4 * i));
      difat = u32(at + sector_ - 4);
    }
    if (fat_sectors.size() < fat_count) return std::nullopt;
    for (std::uint32_t s : fat_sectors) {
      const std::size_t at = offset(s);
      if (at == 0) return std::nullopt;
      for (std::size_t i = 0; i < sector_ / 4; ++i) fat_.push_back(u32(at + 4 * i));
    }
    const std::optional<std::string> dir = chain(u32(48), fat_, sector_, std::nullopt);
    if (!dir) return std::nullopt;
    std::uint32_t root_start = kMaxSector;
    std::uint64_t root_size = 0;
    for (std::size_t e = 0; e + 128 <= dir->size(); e += 128) {
      const std::string_view entry(dir->data() + e, 128);
      const unsigned type = static_cast<unsigned char>(entry[66]);
      const std::uint32_t start = le32(entry, 116);
      const std::uint64_t size = le32(entry, 120);
      if (type == 5) {
        root_start = start;
        root_size = size;
        continue;
      }
      if (type != 2) continue;
      const unsigned name_len = le16(entry, 64);
      std::string name;
      for (unsigned i = 0; i + 2 < name_len && i < 64; i += 2) name += static_cast<char>(entry[i]);
      if (name != want) continue;
      if (size < u32(56)) {
        // Small streams live in the mini stream, which is the root entry's own stream.
        const std::optional<std::string> mini = chain(root_start, fat_, sector_, root_size);
        std::vector<std::uint32_t> mini_fat;
        const std::optional<std::string> mf = chain(u32(60), fat_, sector_, std::nullopt);
        if (!mini || !mf) return std::nullopt;
        for (std::size_t i = 0; i + 4 <= mf->size(); i += 4) mini_fat.push_back(le32(*mf, i));
        CompoundFile inner(*mini);
        return inner.chain_in(start, mini_fat, 64, size);
      }
      return chain(start, fat_, sector_, size);
    }
    return std::nullopt;
  }

 private:
  static constexpr std::uint32_t kMaxSector = 0xFFFFFFFA;

  static std::uint32_t le16(std::string_view s, std::size_t at) {
    if (at + 2 > s.size()) return 0;
    return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
  }
  static std::uint32_t le32(std::string_view s, std::size_t at) {
    if (at + 4 > s.size()) return 0xFFFFFFFF;
    return le16(s, at) | le16(s, at + 2) << 16;
  }
  std::uint32_t u16(std::size_t at) const { return le16(f_, at); }
  std::uint32_t u32(std::size_t at) const { return le32(f_, at); }
  // File offset of a sector, 0 when it lies outside the file.
  std::size_t offset(std::uint32_t s) const {
    if (s >= kMaxSector) return 0;
    const std::uint64_t at = (std::uint64_t{s} + 1) * sector_;
    return at + sector_ <= f_.size() ? static_cast<std::size_t>(at) : 0;
  }

  std::optional<std::string> chain(std::uint32_t start, const std::vector<std::uint32_t>& fat, std::size_t unit,
                                   std::optional<std::uint64_t> size) const {
    std::string out;
    for (std::uint32_t s = start, steps = 0; s < kMaxSector; s = fat[s], ++steps) {
      const std::size_t at = offset(s);
      if (at == 0 || s >= fat.size() || steps > fat.size()) return std::nullopt;  // outside, or a loop
      out.append(f_.substr(at, unit));
      if (size && out.size() >= *size) break;
    }
    if (size) {
      if (out.size() < *size) return std::nullopt;
      out.resize(static_cast<std::size_t>(*size));
    }
    return out;
  }
  // A chain inside this buffer taken as a run of `unit`-byte sectors numbered from 0.
  std::optional<std::string> chain_in(std::uint32_t start, const std::vector<std::uint32_t>& fat, std::size_t unit,
                                      std::uint64_t size) const {
    std::string out;
    for (std::uint32_t s = start, steps = 0; s < kMaxSector && out.size() < size; s = fat[s], ++steps) {
      const std::uint64_t at = std::uint64_t{s} * unit;
      if (s >= fat.size() || steps > fat.size() || at + unit > f_.size()) return std::nullopt;
      out.append(f_.substr(static_cast<std::size_t>(at), unit));
    }
    if (out.size() < size) return std::nullopt;
    out.resize(static_cast<std::size_t>(size));
    return out;
  }

  std::string_view f_;
  std::size_t sector_ = 512;
  std::vector<std::uint32_t> fat_;
};

// FreeXL allocates the cells of every sheet when it opens a file, sized by what the file claims,
// and does not free all of them again: a damaged 5 KB file claiming 400,000 rows costs 100 MB
// for good, even with its abbreviated open. So the size records are read here first, from the
// workbook stream, and a file whose sheets claim more than a sheet can hold, or more cells than
// we read, never reaches the library. (FreeXL can still be led to other sizes by records it
// misreads; this catches the plain claims.) Returns the reason for refusing, or "".
std::string check_claimed_sizes(std::string_view file, const Limits& limits) {
  static const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (file.size() < 512 || std::memcmp(file.data(), kSignature, 8) != 0) return "it is not an .xls workbook";
  CompoundFile cf(file);
  std::optional<std::string> book = cf.stream("Workbook");
  if (!book) book = CompoundFile(file).stream("Book");
  if (!book) return "the file is damaged (no readable workbook stream)";
  const std::string_view s(*book);
  auto u16 = [&](std::size_t at) -> std::uint32_t {
    return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
  };
  std::uint64_t total = 0;
  bool biff8 = false;
  for (std::size_t at = 0; at + 4 <= s.size();) {
    const std::uint32_t type = u16(at), len = u16(at + 2);
    const std::size_t body = at + 4;
    if (body + len > s.size()) break;  // a cut record: FreeXL's own checks take over
    if (type == 0x0809 && len >= 2 && at == 0) biff8 = u16(body) == 0x0600;
    if ((type == 0x0200 && len >= (biff8 ? 14u : 10u)) || (type == 0x0000 && at > 0 && len >= 8)) {
      // The cell arrays are sized by the last row and column (plus one) a sheet claims.
      const bool wide = biff8 && type == 0x0200;
      const std::uint64_t rows = wide ? u16(body + 4) | std::uint64_t{u16(body + 6)} << 16 : u16(body + 2);
      const std::uint64_t cols = wide ? u16(body + 10) : u16(body + 6);
      if (rows > 65536 || cols > 256)
        return fmt::format("the file is damaged (a sheet claims {} rows by {} columns)", rows, cols);
      total += rows * cols;
    }
    at = body + len;
  }
  if (total > limits.max_cells)
    return fmt::format("the sheets claim {} cells, more than the {} cells this program reads", total, limits.max_cells);
  return "";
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

Table read_xls_path_in_process(const std::string& path, const std::string& name, const Limits& limits) {
  // The file is looked at before FreeXL sees it: see check_claimed_sizes.
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail_with(name, fmt::format("the file cannot be opened ({})", std::strerror(errno)));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string problem = check_claimed_sizes(bytes, limits);
    if (!problem.empty()) fail_with(name, problem);
  }
  Handle handle;
  const int rc = open_below_stack_guard(freexl_open, path.c_str(), &handle.h_);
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
          std::string s = to_valid_utf8(v.value.text_value);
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
          else value = to_valid_utf8(s);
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

#ifdef __linux__
// FreeXL corrupts memory on some damaged files (heap over-reads, double frees, wild frees) in
// ways no check before or after the call can prevent. So it runs in a child process: the child
// reads the sheet, encodes the table as plain data and writes it to a pipe; whatever the library
// does to the child's memory stays there, and a child that dies or hangs is a damaged file.
constexpr int kChildSeconds = 120;

void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

Table read_xls_path(const std::string& path, const std::string& name, const Limits& limits) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) fail_with(name, fmt::format("cannot start the reader ({})", std::strerror(errno)));
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    fail_with(name, fmt::format("cannot start the reader ({})", std::strerror(errno)));
  }
  if (pid == 0) {
    ::close(fds[0]);
    std::string out;
    try {
      Table t = read_xls_path_in_process(path, name, limits);
      out = "T" + encode_plain(PlainValue(std::make_shared<const Table>(std::move(t))));
    } catch (const std::exception& e) {
      out = std::string("E") + e.what();
    }
    write_all(fds[1], out);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string received;
  char buf[1 << 16];
  bool timed_out = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kChildSeconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd pfd{fds[0], POLLIN, 0};
    const int pr = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (pr < 0 && errno == EINTR) continue;
    if (pr <= 0) {
      timed_out = pr == 0;
      break;
    }
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  if (timed_out) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) fail_with(name, "the file could not be read in time (it may be damaged)");
  const bool clean_exit = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!clean_exit || received.empty()) fail_with(name, "the file is damaged (the .xls reader stopped on it)");
  if (received[0] == 'E') throw ReadError(received.substr(1));
  if (received[0] != 'T') fail_with(name, "the file is damaged (the .xls reader stopped on it)");
  try {
    PlainValue v = decode_plain(std::string_view(received).substr(1));
    if (!v.is<TablePtr>()) fail_with(name, "the file is damaged (the .xls reader stopped on it)");
    return *v.as<TablePtr>();
  } catch (const DecodeError&) {
    fail_with(name, "the file is damaged (the .xls reader stopped on it)");
  }
}
#else
Table read_xls_path(const std::string& path, const std::string& name, const Limits& limits) {
  return read_xls_path_in_process(path, name, limits);
}
#endif

}  // namespace

Table read_xls_freexl_bytes(const void* data, std::size_t size, const std::string& name, const Limits& limits) {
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

}  // namespace tvx

#include "core/gzip_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

#include "core/process_mark.h"
#include "core/run_indexed.h"

namespace tvx {

namespace detail {

// One deflated block and its checksum, or why it failed. Outside the unnamed namespace: the
// writer, a type with linkage, hands them between its threads.
struct DeflatedBlock {
  std::string out;
  uLong crc = 0;
  std::exception_ptr error;
};

}  // namespace detail

namespace {

using detail::DeflatedBlock;

// Deflate works on blocks of this size; each is primed with the 32 KiB before it, so blocks
// compress nearly as well as one stream while several threads work at once.
constexpr std::size_t kGzipBlock = std::size_t{1} << 20;
constexpr std::size_t kGzipWindow = 32768;
// The part of a block deflated twice, with and without the search for repeats, to choose.
constexpr std::size_t kGzipSample = 32768;
// zlib counts its input in 32-bit units: longer pieces are fed in parts.
constexpr std::size_t kZlibPiece = std::size_t{1} << 30;
// The extra field that carries the payload's length: subfield id "Tv", eight bytes little-endian.
constexpr unsigned char kExtraId1 = 'T';
constexpr unsigned char kExtraId2 = 'v';

// Whether searching for repeats pays in this block: a block of measured numbers (the bytes of
// doubles) has hardly any, and entropy coding alone packs it as small in half the time.
int block_strategy(std::string_view in, int level) {
  if (level <= 0 || in.size() < kGzipSample * 4) return Z_DEFAULT_STRATEGY;
  const std::string_view sample = in.substr(in.size() / 2 - kGzipSample / 2, kGzipSample);
  const auto packed = [&](int strategy) {
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) return std::size_t{0};
    std::string out(deflateBound(&zs, static_cast<uLong>(sample.size())) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(sample.data()));
    zs.avail_in = static_cast<uInt>(sample.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const std::size_t n = zs.total_out;
    deflateEnd(&zs);
    return rc == Z_STREAM_END ? n : std::size_t{0};
  };
  const std::size_t searched = packed(Z_DEFAULT_STRATEGY), entropy = packed(Z_HUFFMAN_ONLY);
  return searched && entropy && entropy * 100 <= searched * 102 ? Z_HUFFMAN_ONLY : Z_DEFAULT_STRATEGY;
}

void deflate_block(std::string_view in, std::string_view dictionary, bool last, int level, DeflatedBlock& b) {
  try {
    z_stream zs{};
    // Raw deflate: the one gzip header and trailer are written around all blocks.
    if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, block_strategy(in, level)) != Z_OK)
      throw std::runtime_error("gzip: could not start compression");
    struct End {
      z_stream* z;
      ~End() { deflateEnd(z); }
    } end{&zs};
    if (!dictionary.empty() && deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(dictionary.data()),
                                                    static_cast<uInt>(dictionary.size())) != Z_OK)
      throw std::runtime_error("gzip: could not start compression");
    b.out.resize(deflateBound(&zs, static_cast<uLong>(in.size())) + 64);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    // A block that is not the last ends on a byte boundary without closing the deflate stream,
    // so the next block's output continues it.
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      if (zs.total_out + 64 > b.out.size()) b.out.resize(b.out.size() * 2);
      zs.next_out = reinterpret_cast<Bytef*>(b.out.data() + zs.total_out);
      zs.avail_out = static_cast<uInt>(b.out.size() - zs.total_out);
      const int rc = deflate(&zs, flush);
      if (rc == Z_STREAM_END) break;
      if (rc != Z_OK && rc != Z_BUF_ERROR) throw std::runtime_error("gzip: compression failed");
      if (!last && zs.avail_in == 0 && zs.avail_out != 0) break;
    }
    b.out.resize(zs.total_out);
    b.crc = crc32(0, reinterpret_cast<const Bytef*>(in.data()), static_cast<uInt>(in.size()));
  } catch (...) {
    b.error = std::current_exception();
  }
}

void put_le(std::string& s, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

// ---------------------------------------------------------------- writing

struct GzipWriter::Impl {
  ByteSink sink;
  GzipOptions options;
  std::string pending;     // input not yet compressed
  std::string dictionary;  // the last 32 KiB of the input compressed so far
  uLong crc = crc32(0, nullptr, 0);
  std::uint64_t total = 0;
  bool finished = false;

  std::size_t batch_blocks() const { return std::max(1u, options.threads) * 4; }

  void header() {
    std::string h{"\x1F\x8B\x08", 3};
    h += static_cast<char>(options.declared_size ? 0x04 : 0x00);  // FEXTRA
    put_le(h, 0, 4);                                              // no modification time
    h += '\0';
    h += '\x03';  // Unix
    if (options.declared_size) {
      put_le(h, 12, 2);
      h += static_cast<char>(kExtraId1);
      h += static_cast<char>(kExtraId2);
      put_le(h, 8, 2);
      put_le(h, *options.declared_size, 8);
    }
    sink(h);
  }

  // Compresses `in` (whole blocks unless `last`) and hands the output on in order.
  void compress(std::string_view in, bool last) {
    const std::size_t n =
        last ? std::max<std::size_t>(1, (in.size() + kGzipBlock - 1) / kGzipBlock) : in.size() / kGzipBlock;
    std::vector<DeflatedBlock> blocks(n);
    const auto piece = [&](std::size_t i) { return in.substr(i * kGzipBlock, kGzipBlock); };
    const auto run = [&](std::size_t i) {
      std::string_view dict;
      if (i == 0) {
        dict = dictionary;
      } else {
        const std::string_view before = piece(i - 1);
        dict = before.substr(before.size() - std::min(before.size(), kGzipWindow));
      }
      deflate_block(piece(i), dict, last && i + 1 == n, options.level, blocks[i]);
    };
    const auto emit = [&](std::size_t i) {
      if (blocks[i].error) std::rethrow_exception(blocks[i].error);
      crc = crc32_combine(crc, blocks[i].crc, static_cast<z_off_t>(piece(i).size()));
      sink(blocks[i].out);
      std::string().swap(blocks[i].out);
    };
    // The blocks are deflated a window at a time, in any order within it, and handed on in order
    // by this thread as they are done (the sink need not be thread-safe, and writing overlaps
    // deflating); a window of four blocks a worker bounds what waits to be handed on.
    const std::size_t workers =
        run_indexed_workers(n, static_cast<int>(std::min<unsigned>(options.threads, std::numeric_limits<int>::max())));
    const std::size_t window = std::size_t{4} * workers;
    std::vector<char> done(n, 0);
    std::size_t emitted = 0;
    for (std::size_t first = 0; first < n; first += window) {
      run_indexed(
          std::min(window, n - first), static_cast<int>(workers), [&](std::size_t k, std::size_t) { run(first + k); },
          [&](std::size_t k) {
            done[first + k] = 1;
            for (; emitted < n && done[emitted]; ++emitted) emit(emitted);
          });
    }
    const std::size_t used = last ? in.size() : n * kGzipBlock;
    total += used;
    const std::string_view tail = in.substr(0, used);
    if (tail.size() >= kGzipWindow) {
      dictionary.assign(tail.substr(tail.size() - kGzipWindow));
    } else {
      dictionary += tail;
      if (dictionary.size() > kGzipWindow) dictionary.erase(0, dictionary.size() - kGzipWindow);
    }
  }
};

GzipWriter::GzipWriter(ByteSink sink, const GzipOptions& options) : impl_(std::make_unique<Impl>()) {
  impl_->sink = std::move(sink);
  impl_->options = options;
  impl_->header();
}

GzipWriter::~GzipWriter() = default;

void GzipWriter::write(std::string_view data) {
  Impl& m = *impl_;
  if (m.finished) throw std::logic_error("gzip: write after the end of the stream");
  const std::size_t batch = m.batch_blocks() * kGzipBlock;
  if (!m.pending.empty()) {
    const std::size_t take = std::min(data.size(), batch - m.pending.size());
    m.pending.append(data.substr(0, take));
    data.remove_prefix(take);
    if (m.pending.size() < batch) return;
    m.compress(m.pending, false);
    m.pending.clear();
  }
  // All whole batches straight from the caller's memory; the rest waits for more.
  if (data.size() >= batch) {
    const std::size_t whole = data.size() / batch * batch;
    m.compress(data.substr(0, whole), false);
    data.remove_prefix(whole);
  }
  m.pending.assign(data);
}

std::size_t GzipWriter::batch_bytes() const { return impl_->batch_blocks() * kGzipBlock; }

void GzipWriter::finish() {
  Impl& m = *impl_;
  if (m.finished) return;
  m.finished = true;
  m.compress(m.pending, true);
  std::string().swap(m.pending);
  if (m.options.declared_size && *m.options.declared_size != m.total)
    throw std::runtime_error("gzip: the stream holds " + std::to_string(m.total) + " bytes where " +
                             std::to_string(*m.options.declared_size) + " were declared");
  std::string trailer;
  put_le(trailer, m.crc, 4);
  put_le(trailer, m.total & 0xFFFFFFFFu, 4);  // the length modulo 2^32, as the format has it
  m.sink(trailer);
}

// ---------------------------------------------------------------- reading

struct GzipReader::Impl {
  ByteSink sink;
  std::uint64_t max_output = 0;
  z_stream zs{};
  gz_header head{};
  unsigned char extra[64]{};
  std::uint64_t magic_bytes = 0;
  bool header_read = false;
  bool ended = false;
  std::optional<std::uint64_t> declared;
  std::uint64_t produced = 0;
  std::string buf = std::string(std::size_t{1} << 18, '\0');

  void read_extra() {
    header_read = true;
    if (head.extra == Z_NULL) return;
    const std::size_t len = std::min<std::size_t>(head.extra_len, sizeof extra);
    for (std::size_t at = 0; at + 4 <= len;) {
      const std::size_t sub = extra[at + 2] | (static_cast<std::size_t>(extra[at + 3]) << 8);
      if (extra[at] == kExtraId1 && extra[at + 1] == kExtraId2 && sub == 8 && at + 12 <= len) {
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = (v << 8) | extra[at + 4 + i];
        declared = v;
      }
      at += 4 + sub;
    }
  }

  std::uint64_t limit() const { return declared ? std::min(*declared, max_output) : max_output; }
};

GzipReader::GzipReader(ByteSink sink, std::uint64_t max_output) : impl_(std::make_unique<Impl>()) {
  impl_->sink = std::move(sink);
  impl_->max_output = max_output;
  if (inflateInit2(&impl_->zs, 15 + 16) != Z_OK) throw std::runtime_error("gzip: could not start decompression");
  impl_->head.extra = impl_->extra;
  impl_->head.extra_max = sizeof impl_->extra;
  inflateGetHeader(&impl_->zs, &impl_->head);
}

GzipReader::~GzipReader() { inflateEnd(&impl_->zs); }

void GzipReader::feed(std::string_view data) {
  Impl& m = *impl_;
  static constexpr unsigned char kMagic[2] = {0x1F, 0x8B};
  for (std::size_t i = 0; m.magic_bytes < 2 && i < data.size(); ++i, ++m.magic_bytes) {
    if (static_cast<unsigned char>(data[i]) != kMagic[m.magic_bytes]) throw std::runtime_error("not a gzip stream");
  }
  while (!data.empty()) {
    if (m.ended) throw std::runtime_error("unexpected data after the gzip stream");
    const std::string_view piece = data.substr(0, kZlibPiece);
    data.remove_prefix(piece.size());
    m.zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    m.zs.avail_in = static_cast<uInt>(piece.size());
    while (!m.ended) {
      m.zs.next_out = reinterpret_cast<Bytef*>(m.buf.data());
      m.zs.avail_out = static_cast<uInt>(m.buf.size());
      const int rc = inflate(&m.zs, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
        throw std::runtime_error(rc == Z_DATA_ERROR && m.zs.msg ? std::string("damaged gzip stream: ") + m.zs.msg
                                                                : std::string("damaged gzip stream"));
      if (!m.header_read && m.head.done == 1) m.read_extra();
      const std::size_t got = m.buf.size() - m.zs.avail_out;
      if (got > m.limit() - m.produced)
        throw std::runtime_error(m.declared && *m.declared < m.max_output
                                     ? "the gzip stream unpacks beyond the size its header declares"
                                     : "the gzip stream unpacks beyond the size limit");
      m.produced += got;
      if (got) m.sink(std::string_view(m.buf.data(), got));
      if (rc == Z_STREAM_END) m.ended = true;
      // More is needed once zlib has taken all input and has room left over.
      if (m.zs.avail_in == 0 && m.zs.avail_out != 0) break;
      if (rc == Z_BUF_ERROR && got == 0) break;
    }
    if (m.ended && (m.zs.avail_in != 0 || !data.empty()))
      throw std::runtime_error("unexpected data after the gzip stream");
  }
}

void GzipReader::finish() {
  const Impl& m = *impl_;
  if (!m.ended) throw std::runtime_error("truncated gzip stream");
  if (m.declared && m.produced != *m.declared)
    throw std::runtime_error("the gzip stream is shorter than its header declares");
}

std::optional<std::uint64_t> GzipReader::declared_size() const { return impl_->declared; }
std::uint64_t GzipReader::produced() const { return impl_->produced; }

std::string gzip_compress(std::string_view data, int level) {
  std::string out;
  GzipWriter w([&](std::string_view s) { out += s; }, {.level = level});
  w.write(data);
  w.finish();
  return out;
}

std::string gzip_decompress(std::string_view data, std::size_t max_output) {
  if (data.size() < 18 || static_cast<unsigned char>(data[0]) != 0x1F || static_cast<unsigned char>(data[1]) != 0x8B)
    throw std::runtime_error("not a gzip stream");
  std::string out;
  GzipReader r([&](std::string_view s) { out += s; }, max_output);
  r.feed(data);
  r.finish();
  return out;
}

// ---------------------------------------------------------------- files

namespace {

// Temporary names are "<target name>.tvx-save-<pid>-<start>-XXXXXX.tmp": the writer's process
// mark says whose write it is, so a file left by a killed process can be told from one being
// written now, also when the dead process's id has been given to another since. Names of the
// older form "<pid>-XXXXXX" are still recognised, by their process id alone.
constexpr std::string_view kTmpMark = ".tvx-save-";
constexpr std::string_view kTmpSuffix = ".tmp";
// Entries of the journal of writes under way: "save-<pid>-<start>-XXXXXX", holding the path.
constexpr std::string_view kJournalPrefix = "save-";

std::mutex& writes_mutex() {
  static std::mutex m;
  return m;
}
// The temporary files this process is writing now.
std::set<std::string>& writes_under_way() {
  static std::set<std::string> s;
  return s;
}
// The journal's folder; empty: no journal is kept (under writes_mutex).
std::filesystem::path& journal_dir() {
  static std::filesystem::path dir;
  return dir;
}

bool unique_part(std::string_view s) {
  return s.size() == 6 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

// The writer's mark in a name of our pattern, or none for any other name.
std::optional<ProcessMark> temporary_owner(const std::string& name) {
  const std::size_t mark = name.rfind(kTmpMark);
  if (mark == std::string::npos || mark == 0) return std::nullopt;
  std::string_view rest = std::string_view(name).substr(mark + kTmpMark.size());
  if (rest.size() <= kTmpSuffix.size() || rest.substr(rest.size() - kTmpSuffix.size()) != kTmpSuffix)
    return std::nullopt;
  rest.remove_suffix(kTmpSuffix.size());
  std::string_view unique;
  if (const std::optional<ProcessMark> owner = parse_process_mark(rest, &unique))
    return unique_part(unique) ? owner : std::nullopt;
  const std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9) return std::nullopt;
  const std::string_view pid = rest.substr(0, dash);
  if (!std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  if (!unique_part(rest.substr(dash + 1))) return std::nullopt;
  return ProcessMark{std::stol(std::string(pid)), 0};
}

// Whether the temporary file `path`, written by `owner`, belongs to a write that can no longer
// end: its process is gone, or it is this process's and no write of it is under way.
bool abandoned(const std::filesystem::path& path, const ProcessMark& owner) {
  const ProcessMark self = own_process_mark();
  if (owner.pid == self.pid && (owner.start == 0 || owner.start == self.start)) {
    const std::lock_guard lock(writes_mutex());
    return writes_under_way().count(path.string()) == 0;
  }
  return !process_mark_alive(owner);
}

// Removes `path` when it is a regular file (not a link) of the temporary pattern left by an
// abandoned write of `expected` (any owner when none).
bool remove_if_abandoned(const std::filesystem::path& path, const std::optional<ProcessMark>& expected) {
  const std::optional<ProcessMark> owner = temporary_owner(path.filename().string());
  if (!owner) return false;
  if (expected && (owner->pid != expected->pid || owner->start != expected->start)) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) return false;
  if (!abandoned(path, *owner)) return false;
  return std::filesystem::remove(path, ec);
}

}  // namespace

std::size_t remove_stale_temporary_files(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir.empty() ? std::filesystem::path(".") : dir, ec);
  if (ec) return 0;
  std::size_t removed = 0;
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    removed += remove_if_abandoned(it->path(), std::nullopt);
  return removed;
}

void set_temporary_file_journal(const std::filesystem::path& dir) {
  const std::lock_guard lock(writes_mutex());
  journal_dir() = dir;
}

std::size_t remove_stale_journaled_temporary_files() {
  std::filesystem::path dir;
  {
    const std::lock_guard lock(writes_mutex());
    dir = journal_dir();
  }
  if (dir.empty()) return 0;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  std::size_t removed = 0;
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kJournalPrefix)) continue;
    std::string_view unique;
    const std::optional<ProcessMark> owner =
        parse_process_mark(std::string_view(name).substr(kJournalPrefix.size()), &unique);
    if (!owner || !unique_part(unique) || process_mark_alive(*owner)) continue;
    std::error_code entry_ec;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(it->path(), entry_ec))) continue;
    std::string written;
    {
      std::ifstream in(it->path(), std::ios::binary);
      std::getline(in, written);
    }
    // The entry may only name a temporary file of its own writer.
    if (!written.empty() && written.size() < 8192) removed += remove_if_abandoned(written, owner);
    std::filesystem::remove(it->path(), entry_ec);
  }
  return removed;
}

AtomicFile::AtomicFile(const std::filesystem::path& target) : target_(target) {
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  remove_stale_temporary_files(dir);
  const std::string mark = process_mark_text(own_process_mark());
  std::string tmpl =
      (dir / (target.filename().string() + std::string(kTmpMark) + mark + "-XXXXXX" + std::string(kTmpSuffix)))
          .string();
  std::filesystem::path journal;
  {
    const std::lock_guard lock(writes_mutex());
    fd_ = ::mkstemps(tmpl.data(), static_cast<int>(kTmpSuffix.size()));
    if (fd_ >= 0) writes_under_way().insert(tmpl);
    journal = journal_dir();
  }
  if (fd_ < 0) throw std::runtime_error("cannot write '" + target.string() + "': " + std::strerror(errno));
  tmp_ = tmpl;
  // The journal names the file, so that a later start finds it wherever it was written when this
  // process is killed. Without a journal entry the file is still found by the next write into
  // its folder.
  if (!journal.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(journal, ec);
    std::string entry = (journal / (std::string(kJournalPrefix) + mark + "-XXXXXX")).string();
    const int jfd = ::mkstemp(entry.data());
    if (jfd >= 0) {
      const std::string line = std::filesystem::absolute(tmp_, ec).string() + "\n";
      const bool written = ::write(jfd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
      ::close(jfd);
      if (written) journal_entry_ = entry;
      else ::unlink(entry.c_str());
    }
  }
  // mkstemp makes the file readable by its owner only; the saved file gets the permissions of the
  // file it replaces, or those of an ordinary new file.
  struct stat old {};
  const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  if (::fchmod(fd_, mode) != 0) fail("chmod");
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(tmp_.c_str());
  }
  if (!journal_entry_.empty()) ::unlink(journal_entry_.c_str());
  const std::lock_guard lock(writes_mutex());
  writes_under_way().erase(tmp_.string());
}

void AtomicFile::fail(const char* what) {
  const std::string msg = "cannot write '" + target_.string() + "': " + what + ": " + std::strerror(errno);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(tmp_.c_str());
  if (!journal_entry_.empty()) ::unlink(journal_entry_.c_str());
  journal_entry_.clear();
  {
    const std::lock_guard lock(writes_mutex());
    writes_under_way().erase(tmp_.string());
  }
  throw std::runtime_error(msg);
}

void AtomicFile::write(std::string_view bytes) {
  if (fd_ < 0) throw std::logic_error("AtomicFile: write after commit");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("write");
    }
    done += static_cast<std::size_t>(n);
  }
}

void AtomicFile::commit() {
  if (fd_ < 0) throw std::logic_error("AtomicFile: commit twice");
  if (::fsync(fd_) != 0) fail("fsync");
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    ::unlink(tmp_.c_str());
    throw std::runtime_error("cannot write '" + target_.string() + "': close failed");
  }
  if (std::rename(tmp_.c_str(), target_.c_str()) != 0) {
    const std::string msg = "cannot replace '" + target_.string() + "': " + std::strerror(errno);
    ::unlink(tmp_.c_str());
    throw std::runtime_error(msg);
  }
}

void write_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  AtomicFile f(target);
  f.write(bytes);
  f.commit();
}

std::string read_whole_file(const std::filesystem::path& path, std::size_t max_bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open '" + path.string() + "'");
  std::string data;
  char buf[1 << 16];
  while (in) {
    in.read(buf, sizeof buf);
    data.append(buf, static_cast<std::size_t>(in.gcount()));
    if (data.size() > max_bytes) throw std::runtime_error("'" + path.string() + "' is too large");
  }
  if (in.bad()) throw std::runtime_error("cannot read '" + path.string() + "'");
  return data;
}

}  // namespace tvx

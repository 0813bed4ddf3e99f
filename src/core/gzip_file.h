#pragma once
// gzip streams (RFC 1952) of any length, in memory or streamed in pieces, and files replaced in
// one step.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tvx {

// Receives the bytes of a stream piece by piece, in order.
using ByteSink = std::function<void(std::string_view)>;

struct GzipOptions {
  int level = 6;
  // Blocks are deflated on this many threads at once; the stream is one ordinary gzip member
  // whatever the count (each block continues the deflate stream of the one before, primed with its
  // last 32 KiB, so any gzip reader reads it).
  unsigned threads = 1;
  // Written into the header (an extra field of our own) when known: a reader can then refuse a
  // stream that unpacks beyond it before it has unpacked it all. The writer checks that the stream
  // holds exactly this many bytes.
  std::optional<std::uint64_t> declared_size{};
};

// Compresses a stream of any total length into one gzip member, handing the output to `sink`.
class GzipWriter {
 public:
  GzipWriter(ByteSink sink, const GzipOptions& options = {});
  ~GzipWriter();
  GzipWriter(const GzipWriter&) = delete;
  GzipWriter& operator=(const GzipWriter&) = delete;

  void write(std::string_view data);
  // The input the writer deflates at once (four blocks a thread): a write that brings the input
  // it holds to a whole multiple of this is deflated and handed to the sink before it returns, so
  // a caller that writes in such pieces can count its progress by the bytes it has written.
  std::size_t batch_bytes() const;
  // Ends the stream; throws std::runtime_error when fewer or more bytes came than declared.
  void finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Unpacks one gzip member fed in pieces of any size, handing the output to `sink`. Throws
// std::runtime_error for data that is not one whole gzip stream, for output beyond `max_output`
// bytes or beyond the size the header declares (a guard against decompression bombs), and for
// anything after the stream's end. The size field of the trailer is only the length modulo 2^32,
// so a stream past 4 GiB is judged by its structure and checksum, as zlib does.
class GzipReader {
 public:
  GzipReader(ByteSink sink, std::uint64_t max_output);
  ~GzipReader();
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  void feed(std::string_view data);
  // Throws when the stream has not ended, or ended short of the size it declares.
  void finish();
  // The size the header declares, once the header has been read and when it has one.
  std::optional<std::uint64_t> declared_size() const;
  std::uint64_t produced() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

std::string gzip_compress(std::string_view data, int level = 6);
// Throws std::runtime_error for data that is not one whole gzip stream, and when the output would
// grow beyond `max_output` bytes (a guard against decompression bombs).
std::string gzip_decompress(std::string_view data, std::size_t max_output);

// A file written under a temporary name beside its target and moved over the target by commit():
// a failed or abandoned write leaves an existing file untouched, and the temporary file is
// removed (by the destructor, or, after a killed process, by the next write into that folder).
class AtomicFile {
 public:
  explicit AtomicFile(const std::filesystem::path& target);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void write(std::string_view bytes);
  // Flushes to disk and renames over the target. Throws std::runtime_error naming the target.
  void commit();
  const std::filesystem::path& temporary_path() const { return tmp_; }

 private:
  [[noreturn]] void fail(const char* what);
  std::filesystem::path target_;
  std::filesystem::path tmp_;
  std::filesystem::path journal_entry_;  // the journal's entry for tmp_, when a journal is kept
  int fd_ = -1;
};

// Writes `bytes` through an AtomicFile. Throws std::runtime_error.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// Removes the temporary files that writes into `dir` by processes no longer running left behind
// (only names of the AtomicFile pattern, only regular files); returns how many went. A file
// of this process is kept while its write is under way, and a file of another running process
// is kept: its name carries its writer's process id and start (process_mark.h).
std::size_t remove_stale_temporary_files(const std::filesystem::path& dir);

// Keeps a journal of the writes under way in `dir` (created when needed): one small entry per
// write, naming its temporary file, removed when the write ends. The program keeps one beside
// its log, so that a save killed anywhere is cleaned up at the next start. Empty: no journal.
void set_temporary_file_journal(const std::filesystem::path& dir);
// Removes the temporary files that the journal names for processes no longer running, and their
// entries; returns how many files went. Nothing without a journal.
std::size_t remove_stale_journaled_temporary_files();

// Reads a whole file; throws std::runtime_error naming the file.
std::string read_whole_file(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace tvx

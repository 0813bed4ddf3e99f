#pragma once
// The CSV reader's split of decoded text into records and fields.
#include <array>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace tvx::csv_detail {

// Records. A stretch of decoded text is split into records and fields; the text is held whole in
// memory, so fields point into it (or into `scratch` when a quoted field had doubled quotes).

struct Field {
  const char* p;
  std::size_t n;
};

struct Splitter {
  explicit Splitter(char delimiter) : d(delimiter) {
    stop.fill(false);
    stop[static_cast<unsigned char>(delimiter)] = true;
    stop['\n'] = stop['\r'] = stop[0] = true;
  }
  struct Piece {
    std::size_t off;  // into the text, or into scratch when in_scratch
    std::size_t n;
    bool in_scratch;
  };
  char d;
  std::array<bool, 256> stop;
  std::string scratch;
  std::vector<Piece> pieces = std::vector<Piece>(16);
  std::size_t count = 0;  // pieces of the record being read
  std::vector<Field> fields = std::vector<Field>(16);

  void add(std::size_t off, std::size_t n, bool in_scratch) {
    if (count == pieces.size()) pieces.resize(2 * count);
    pieces[count++] = {off, n, in_scratch};
  }
};

enum class ScanStatus {
  Done,      // every record starting before `stop` was read
  NeedMore,  // the record at `pos` runs past the end of the text (more text follows)
  Unclosed,  // the record at `pos` has a quoted field that the end of the input leaves open
  Refused,   // the record handler refused the record at `pos`
};

struct ScanEnd {
  std::size_t pos;    // where the next record starts (or the record that stopped the scan)
  std::size_t lines;  // line breaks from the start of the scan to pos
  ScanStatus status;
};

// What scan_records() calls with each record: handler(fields, count, line) returns false to stop.
// It refers to the callable it is made from, which must outlive it (a lambda passed to the call).
class RecordHandler {
 public:
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, RecordHandler>)
      RecordHandler(F&& f)  // implicit: made from the lambda at each call
      : object_(const_cast<void*>(static_cast<const void*>(&f))),
        call_([](void* o, const Field* fields, std::size_t count, std::size_t line) {
          return static_cast<bool>((*static_cast<std::remove_reference_t<F>*>(o))(fields, count, line));
        }) {}

  bool operator()(const Field* fields, std::size_t count, std::size_t line) const {
    return call_(object_, fields, count, line);
  }

 private:
  void* object_;
  bool (*call_)(void*, const Field*, std::size_t, std::size_t);
};

// Reads the records of b[0, n) that start in [start, stop): blank lines are skipped, and a record
// that starts before `stop` is read to its end even past it. `eof` says that the text ends the
// input; otherwise a record cut by the end of the text is left for later (NeedMore). b[n] must be
// readable and NUL, which ends the scan of unquoted fields without a bounds check per character.
// on_record(fields, count, line) gets each record with the line it starts on (counted from 0 at
// `start`) and returns false to stop. At most `max_records` records are read.
ScanEnd scan_records(Splitter& sp, const char* b, std::size_t n, bool eof, std::size_t start, std::size_t stop,
                     std::size_t max_records, RecordHandler on_record);

}  // namespace tvx::csv_detail

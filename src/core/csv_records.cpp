/*
 * Splits decoded text into records in one forward pass, handing each to the callback before the
 * next begins. Fields are first noted as offsets in the Splitter, then turned into pointers once
 * the record is complete. Its buffers are reused, so a handler must copy what it keeps past its
 * call. A record that cannot be finished is reported at its own start, so a scan with more text
 * can begin there again.
 */
#include "core/csv_records.h"

#include <cstring>

namespace tvx::csv_detail {

ScanEnd scan_records(Splitter& sp, const char* b, std::size_t n, bool eof, std::size_t start, std::size_t stop,
                     std::size_t max_records, RecordHandler on_record) {
  const char d = sp.d;
  const auto& stop_tbl = sp.stop;
  std::size_t p = start;
  std::size_t ln = 0;
  std::size_t records = 0;
  for (;;) {
    if (records == max_records) return {p, ln, ScanStatus::Done};
    // Blank lines.
    while (p < stop && (b[p] == '\n' || b[p] == '\r')) {
      // A CR as the last byte may be half of a CRLF; counting it now would count that line break
      // twice.
      if (b[p] == '\r' && p + 1 == n && !eof) return {p, ln, ScanStatus::NeedMore};
      p += (b[p] == '\r' && b[p + 1] == '\n') ? 2 : 1;
      ++ln;
    }
    if (p >= stop || p >= n) return {p, ln, ScanStatus::Done};
    const std::size_t rec_start = p;
    const std::size_t rec_line = ln;
    sp.count = 0;
    sp.scratch.clear();
    for (;;) {
      if (b[p] == '"') {
        // Quoted field: "" stands for one quote; line ends inside belong to the field.
        std::size_t q = p + 1;
        std::size_t seg = q;
        bool copied = false;
        const std::size_t scratch_start = sp.scratch.size();
        for (;;) {
          const void* hit = q < n ? std::memchr(b + q, '"', n - q) : nullptr;
          if (!hit) return {rec_start, rec_line, eof ? ScanStatus::Unclosed : ScanStatus::NeedMore};
          const std::size_t c = static_cast<std::size_t>(static_cast<const char*>(hit) - b);
          // A CRLF counts once, at its LF; a lone CR counts by itself.
          for (std::size_t k = q; k < c; ++k)
            if (b[k] == '\n' || (b[k] == '\r' && b[k + 1] != '\n')) ++ln;
          if (c + 1 >= n && !eof) return {rec_start, rec_line, ScanStatus::NeedMore};
          if (c + 1 < n && b[c + 1] == '"') {
            copied = true;
            // For "a""b" this appends a and one quote, then seg moves to b, which the closing
            // branch appends: a"b.
            sp.scratch.append(b + seg, c + 1 - seg);  // up to and with one quote
            q = seg = c + 2;
            continue;
          }
          // Closing quote. Text after it up to the delimiter is kept as written.
          std::size_t e = c + 1;
          while (e < n && b[e] != d && b[e] != '\n' && b[e] != '\r') ++e;
          if (e >= n && !eof) return {rec_start, rec_line, ScanStatus::NeedMore};
          if (!copied && e == c + 1) {
            sp.add(seg, c - seg, false);
          } else {
            sp.scratch.append(b + seg, c - seg);
            sp.scratch.append(b + c + 1, e - c - 1);
            sp.add(scratch_start, sp.scratch.size() - scratch_start, true);
          }
          p = e;
          break;
        }
      } else {
        std::size_t e = p;
        while (!stop_tbl[static_cast<unsigned char>(b[e])]) ++e;
        // Without eof, even a field that seems complete at n may continue in the text to come.
        if (e >= n && !eof) return {rec_start, rec_line, ScanStatus::NeedMore};
        sp.add(p, e - p, false);
        p = e;
      }
      if (p >= n) break;  // end of input ends the record
      if (b[p] == d) {
        ++p;
        if (p >= n) {
          if (!eof) return {rec_start, rec_line, ScanStatus::NeedMore};
          // At eof, "a," gives two fields, the second empty.
          sp.add(p, 0, false);  // a delimiter at the very end: one empty field
          break;
        }
        continue;
      }
      // Line end.
      if (b[p] == '\r') {
        if (p + 1 >= n && !eof) return {rec_start, rec_line, ScanStatus::NeedMore};
        p += (p + 1 < n && b[p + 1] == '\n') ? 2 : 1;
      } else {
        ++p;
      }
      ++ln;
      break;
    }
    if (sp.fields.size() < sp.count) sp.fields.resize(sp.pieces.size());
    // Pointers are made only now because scratch may reallocate while later fields are appended.
    for (std::size_t i = 0; i < sp.count; ++i) {
      const Splitter::Piece& pc = sp.pieces[i];
      sp.fields[i] = {(pc.in_scratch ? sp.scratch.data() : b) + pc.off, pc.n};
    }
    if (!on_record(sp.fields.data(), sp.count, rec_line)) return {rec_start, rec_line, ScanStatus::Refused};
    ++records;
  }
}

}  // namespace tvx::csv_detail

#pragma once
// Text encodings of data files and their strict decoding to UTF-8.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvx {

enum class TextEncoding : std::uint8_t { Utf8, Utf8Bom, Latin1, Cp1252 };

// The name written to the log: "utf-8", "utf-8-sig", "latin-1", "cp1252".
const char* encoding_name(TextEncoding enc);

// Where a strict decoding stopped: the byte offset of the first byte that is not valid text.
struct DecodeFailure {
  std::size_t offset = 0;
};

// Incremental strict decoder to UTF-8. Feed bytes in pieces; a multi-byte UTF-8 sequence cut at
// the end of a piece is held back until the next piece (or reported by finish()).
//  - UTF-8 (with or without byte-order mark): invalid sequences, overlong forms, surrogates and
//    code points beyond U+10FFFF are errors. A leading byte-order mark is dropped for both.
//  - Latin-1: every byte is a character, except that bytes 0x80-0x9F are taken as Windows-1252
//    where that code page defines them. Those bytes are C1 control codes in Latin-1, which real
//    text never holds, while "€", "–" and curly quotes from Windows programs are common; reading
//    them as controls would corrupt the text.
//  - Windows-1252: the five undefined bytes 0x81 0x8D 0x8F 0x90 0x9D are errors.
class Decoder {
 public:
  explicit Decoder(TextEncoding enc) : enc_(enc) {}
  // Appends the decoded text of `bytes` to `out`. Returns the failure, if any (out then holds
  // what was decoded before it).
  std::optional<DecodeFailure> feed(std::string_view bytes, std::string& out);
  // Ends the input: reports a UTF-8 sequence left incomplete, or decodes held-back bytes.
  std::optional<DecodeFailure> finish(std::string& out);
  std::size_t consumed() const { return consumed_; }

 private:
  TextEncoding enc_;
  std::size_t consumed_ = 0;  // bytes accepted so far (excluding a held-back tail)
  std::string tail_;          // incomplete UTF-8 sequence from the previous piece
  bool at_start_ = true;
};

// Decodes a whole buffer strictly; none on failure.
std::optional<std::string> decode_text(std::string_view bytes, TextEncoding enc, DecodeFailure* failure = nullptr);

// Decodes at most `max_chars` characters from the start of `bytes` (a UTF-8 sequence cut by the
// end of `bytes` is not an error when `bytes` is only the start of a longer file).
std::optional<std::string> decode_prefix(std::string_view bytes, TextEncoding enc, std::size_t max_chars,
                                         bool more_follows);

// True when `text` is valid UTF-8.
bool is_valid_utf8(std::string_view text);

// `text` with every byte that does not start a valid UTF-8 sequence replaced by U+FFFD, so a
// damaged string cannot break the texts built from it later.
std::string to_valid_utf8(std::string_view text);

// Appends the UTF-8 form of a code point (replacement character for invalid ones).
void append_utf8(std::string& out, std::uint32_t cp);

// The Unicode code point of a Windows-1252 byte; 0 for the five undefined bytes.
std::uint32_t cp1252_to_unicode(unsigned char byte);

}  // namespace tvx

#pragma once
// A pull reader of XML read in pieces, for parts too large to hold as a document tree: a
// worksheet of millions of cells takes gigabytes as a tree, while its reader needs one element at
// a time. It checks what a data reader relies on (tags close in order, one root, attribute syntax,
// each attribute once)
// and decodes the predefined and numeric character references; it does not validate against a
// schema, expand entities of a document type, or keep comments and processing instructions.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx {

// Malformed XML: what is wrong and the byte offset where it was seen.
struct XmlStreamError {
  std::string description;
  std::uint64_t offset = 0;
};

class XmlStream {
 public:
  // Fills up to n bytes into buf and returns how many; 0 at the end of the input.
  using Fill = std::function<std::size_t(char* buf, std::size_t n)>;
  enum class Event { start, end, text, done };

  explicit XmlStream(Fill fill);

  // The next event; a self-closing element gives start then end. Throws XmlStreamError.
  Event next();

  // For start and end: the element's name after any prefix ("x:row" -> "row").
  std::string_view name() const { return local_; }
  // For start: an attribute's decoded value by its name after any prefix, and whether it has a
  // prefix (the r:id of a relationship); empty when absent.
  bool has_attribute(std::string_view local_name) const;
  std::string attribute(std::string_view local_name) const;
  // For text: the decoded characters (CDATA as it is).
  std::string text() const;
  // For start and end: the element's depth (the root is 1); for text: its element's depth.
  std::size_t depth() const { return open_.size() + (ended_ ? 1 : 0); }

 private:
  struct Attribute {
    std::string_view qualified;
    std::string_view local;
    std::string_view raw;
  };

  bool more();  // reads another piece; false at the end of the input
  [[noreturn]] void fail(const std::string& what, std::size_t at) const;
  std::size_t find_in_buffer(std::string_view what, std::size_t from);
  Event start_tag(std::size_t end);
  void skip_past(std::string_view terminator, const char* what);
  std::size_t end_outside_quotes(std::size_t from, bool declaration);

  Fill fill_;
  std::string buf_;
  std::size_t pos_ = 0;
  std::uint64_t consumed_ = 0;  // bytes dropped from the front of buf_
  bool eof_ = false;
  bool root_seen_ = false;
  bool pending_end_ = false;
  bool ended_ = false;    // the current event is an end (its element already closed)
  bool started_ = false;  // a leading byte-order mark has been looked for

  std::vector<std::string> open_;  // qualified names of the open elements
  std::string_view local_;
  std::string end_name_;  // the element an end event closes
  std::vector<Attribute> attributes_;
  std::string tag_;  // the current tag's bytes (names and attributes view into it)
  std::string text_raw_;
  bool text_is_cdata_ = false;
};

}  // namespace tvx

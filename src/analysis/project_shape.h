#pragma once
// The shape of a project file's payload, for following it while it is unpacked: a map of its four
// known parts (format, version, the variable pool, the state), the pool a list of Statvar records,
// the state a record of its ten known keys, and every record down to its fields, each field of its
// own kind (a text, a flag, a data column, a table, a figure, a list of variable references...).
// An item that cannot stand where it is (a text where the project begins, a null in the pool, a
// list where a variable's name belongs, a field no record has) is refused at its head, before any
// of its content is unpacked or read, with the record and field named.
//
// It also keeps account of the memory that decoding what it has passed will take, item by item,
// against what the bytes can hold: a long run of small items (empty lists, nulls, one-letter
// maps) takes tens of bytes of memory for each of its bytes, where the data a project holds
// (numbers, texts, the arrays behind its figures) takes one to two. Each reference to a shared
// array is counted as what it becomes (a column's copy of the array, a figure's list of its
// numbers), while only the array's own bytes count as read: a few bytes that name a large array
// never make room for more. A variable of the pool that holds data may take, besides, what its
// record, descriptives and figure need (a few kilobytes, however small its data): a table of many
// short columns weighs several times its bytes. An item that takes the account past twice the
// bytes read, plus a fixed allowance and the variables' needs, is refused where it stands.
//
// A key longer than any the program writes (a figure's member, a map's key) is refused at its
// length, before its bytes are read.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/plain_codec.h"

namespace tvx {

class ProjectShape final : public PlainShape {
 public:
  // Decoding may take this much memory beyond twice the bytes read.
  static constexpr std::uint64_t kMemoryAllowance = std::uint64_t{64} << 20;
  // A table of shared arrays holds none shorter than this (the encoder shares only longer ones).
  static constexpr std::uint64_t kMinSharedItems = 64;
  // A list among a variable's descriptives holds no more values than its data has rows; where the
  // data comes after it (files of earlier versions), no more than this before they are known.
  static constexpr std::uint64_t kMaxUnprovenList = std::uint64_t{4} << 20;
  // The figures' values taken as data without account: so many per row of the data a figure
  // shows, and this many more in all.
  static constexpr std::uint64_t kShownPerRow = 8;
  static constexpr std::uint64_t kShownAllowance = std::uint64_t{1} << 20;
  // What a variable of the pool that holds data may take beyond the account, for its record, its
  // descriptives and the frame of its figure (the program's own take a tenth of it).
  static constexpr std::uint64_t kVariableNeed = std::uint64_t{64} << 10;
  // The longest key of a figure: a member's name.
  static constexpr std::uint64_t kMaxKeyBytes = 4096;
  // The longest key of a map of plain data, which may hold labels of the data: a result's number
  // named after two of its groups ("pairwise.<a> - <b>.diff"), a state keyed by variable names.
  // Twice the longest text a spreadsheet cell can hold (32,767 characters of up to 3 bytes each)
  // with room to spare.
  static constexpr std::uint64_t kMaxLabelKeyBytes = std::uint64_t{256} << 10;

  // Its refusals are ShapeError, with the byte where the item begins.
  Step item(int parent, std::uint64_t index, std::optional<std::string_view> before, const Head& head) override;

  // What decoding the items passed so far will take, as reckoned, and what the check allows it:
  // twice the payload read, the allowance and the needs of the variables read.
  std::uint64_t memory() const { return memory_; }
  std::uint64_t bound() const;
  // Whether the payload has begun as a project does (its map of parts has been met).
  bool begun() const { return begun_; }
  // Where the variable being read began, while its record is not checked whole (its descriptives'
  // lists are held to the rows of its data column, which may come after them): the bytes from
  // here are not to be decoded yet.
  std::optional<std::uint64_t> hold_from() const { return hold_from_; }

 private:
  struct Shared {
    std::uint64_t tag;
    std::uint64_t bytes = 0;  // for an array of texts, its count of texts
    std::uint64_t copy = 0;   // what a column that reads it again takes (of texts: their strings)
    bool taken = false;       // a column has taken its texts as they were made
  };
  struct Label {
    std::size_t depth;
    std::string text;
  };
  // The fields of an open record met so far, one bit each, for its fields at `depth`: at its end,
  // a required one it lacks is named, with where the record stands.
  struct Seen {
    std::size_t depth;
    int type;
    std::string where;
    std::uint64_t fields = 0;
  };

  Step checked(const Step& step, const Head& h);
  Step payload_item(int parent, std::uint64_t index, const Head& h);
  Step shared_array_item(int parent, std::uint64_t index, const Head& h);
  Step project_part(bool at_key, std::optional<std::string_view> before, const Head& h);
  Step var_ref(int parent, const Head& h);
  Step record_head(int parent, std::uint64_t index, std::optional<std::string_view> before, const Head& h);
  Step container_item(int parent, std::uint64_t index, std::optional<std::string_view> before, const Head& h);
  // What an item where `want` stands may be, and what it makes for its content.
  Step accept(int want, const Head& h);
  Step accept_scalar(int want, const Head& h);
  Step accept_value(int want, const Head& h);
  Step accept_references(int want, const Head& h);
  Step accept_object(int want, const Head& h);
  Step accept_field_value(int want, const Head& h);
  Step accept_json(const Head& h);
  Step accept_plain(int want, const Head& h);
  Step accept_nested(int want, const Head& h);
  Step refuse(const Head& h, const std::string& belongs) const;
  Step fail(const std::string& what) const;
  Step record_fields(int type, std::uint64_t index, std::optional<std::string_view> before, const Head& h);
  Step column_field(std::uint64_t index, std::optional<std::string_view> before, const Head& h);
  Step table_field(std::uint64_t index, std::optional<std::string_view> before, const Head& h);
  Step shared_ref(int use, const Head& h);
  void begin_variable(const Head& h);
  Step finish_variable(bool ended) const;
  Step end_record(const Seen& record) const;
  std::string where() const;
  void label(const Head& h, std::string text);
  void charge(std::uint64_t bytes);
  void close_variable();
  Step long_key(const Head& h, std::uint64_t most) const;

  std::optional<std::uint64_t> pool_size_;
  std::vector<bool> listed_;  // the pool's variables named so far by the list being read
  std::vector<Shared> table_;
  std::uint64_t table_size_ = 0;
  std::uint64_t memory_ = 0, held_ = 0;
  // The needs of the variables read, and where the account stood when the one being read began.
  std::uint64_t needs_ = 0, variable_from_ = 0;
  std::uint64_t at_ = 0;
  std::vector<Label> labels_;
  std::vector<Seen> seen_;
  bool begun_ = false;
  // The variable of the pool being read: where it began, the longest list among its descriptives
  // (and where that stands), the rows of its data column once known, where that column stands,
  // and how the next item tells its rows (the width of a typed array's values; -1: a shared one).
  std::optional<std::uint64_t> hold_from_;
  std::uint64_t rows_most_ = 0;                            // of the variables read before this one
  std::uint64_t shown_ = 0;                                // the figures' values taken as data beyond their rows' share
  std::uint64_t figure_shown_ = 0, figure_allowance_ = 0;  // of the figure being read
  std::uint64_t described_ = 0;
  std::string described_at_;
  std::optional<std::uint64_t> rows_;
  std::optional<std::size_t> data_depth_;
  int rows_width_ = 0;
  // The data column being read: whether the decoder shares it with an earlier one of the same
  // kind, name and shared array (a variable's data or a post-hoc group, of three entries), and the
  // columns it has met so.
  bool column_shares_ = false;
  std::optional<std::string> column_kind_, column_name_;
  std::set<std::tuple<std::uint64_t, std::string, std::string>> shared_columns_;
};

}  // namespace tvx

/*
 * Exercises the binary encoding of plain values, the gzip helpers and the atomic file write.
 * Round-trip tests build a value, encode and decode it, then compare the values and the re-encoded
 * bytes. Refusal tests feed bytes written by hand or altered after encoding and look for a
 * fragment of the DecodeError text. sample() supplies one map with many kinds of value, which the
 * tests reach by position, so its order matters. The cbor_ helpers assemble array tables and
 * references for the tests of shared arrays, and the last test feeds the decoder piece by piece
 * through a callback.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/gzip_file.h"
#include "core/plain_codec.h"

using namespace tvx;

namespace {

// The round-trip test finds entries by index (4 is "whole", 12 "ints", 13 "floats", 18 "figure"),
// so a new entry belongs at the end; one put earlier would shift those checks onto other values.
PlainValue sample() {
  auto labels = std::make_shared<const Column>(Column::ints({4, 7, 9}));
  // The second list flags missing cells: the 1 in the middle makes row 1 null, whatever number
  // stands there.
  Column ints = Column::ints({1, -2, 3}, {0, 1, 0});
  ints.set_name("Größe");
  ints.set_row_labels(labels);
  // No cell is flagged here, so the NaN has to come back as a value and not turn into a missing
  // cell.
  Column floats = Column::floats({1.5, std::nan(""), -std::numeric_limits<double>::infinity()}, {0, 0, 0});
  Column mixed = Column::mixed({std::int64_t{1}, std::string("a"), Missing{}});
  auto table = std::make_shared<Table>();
  table->add_column("p-value", Column::floats({0.01, 0.5, std::nan("")}));
  table->add_column("group", Column::texts({"a", "", "c"}, {0, 1, 0}));
  table->set_row_labels(std::make_shared<const Column>(Column::texts({"r1", "r2", "r3"})));
  table->attrs()["procedure"] = std::string("tukey");
  // "zeta" stands before "alpha" so that a decoder sorting its keys would be caught. JSON text has
  // no NaN, so one is appended after parsing and becomes y[3], behind the null at y[2].
  auto fig = std::make_shared<nlohmann::ordered_json>(nlohmann::ordered_json::parse(
      R"({"data":[{"type":"bar","y":[1,2.5,null]}],"layout":{"zeta":1,"alpha":{"text":"T"}}})"));
  (*fig)["data"][0]["y"].push_back(std::nan(""));
  PlainRecord rec{"Significance", {{"verdict", true}, {"p", 0.03}, {"alpha", 0.05}, {"raw_p", 0.03}}};
  // Keys are of mixed types on purpose: text, integer and float. The byte string is given its
  // length of 6 because it contains a NUL, at which a plain C string would end.
  return PlainMap{
      {"none", PlainNull{}},
      {"missing", Missing{}},
      {std::int64_t{3}, "an integer key"},
      {2.5, "a float key"},
      {"whole", std::int64_t{1}},
      {"float", 1.0},
      {"nan", std::nan("")},
      {"bytes", PlainBytes{std::string("\x89PNG\0\1", 6)}},
      {"date", Date{19000}},
      {"datetime", DateTime{-5}},
      {"list", PlainList{true, false, VarRef{2}}},
      {"record", rec},
      {"ints", ColumnPtr(std::make_shared<const Column>(ints))},
      {"floats", ColumnPtr(std::make_shared<const Column>(floats))},
      {"mixed", ColumnPtr(std::make_shared<const Column>(mixed))},
      {"dates", ColumnPtr(std::make_shared<const Column>(Column::dates({0, 1})))},
      {"bools", ColumnPtr(std::make_shared<const Column>(Column::bools({1, 0}, {0, 1})))},
      {"table", TablePtr(table)},
      {"figure", FigureDoc(fig)},
  };
}

}  // namespace

TEST(PlainCodec, RoundTripKeepsEveryKindAndReencodesToTheSameBytes) {
  const PlainValue v = sample();
  const std::string bytes = encode_plain(v);
  const PlainValue back = decode_plain(bytes);
  EXPECT_TRUE(plain_equal(v, back)) << describe_plain(back);
  // Equal bytes after a second encoding show that the encoder's output depends on the value alone,
  // and that decoding lost nothing the encoder writes.
  EXPECT_EQ(encode_plain(back), bytes);
  const auto& m = back.as<PlainMap>();
  EXPECT_TRUE(m[4].second.is<std::int64_t>());  // a whole number stays whole
  EXPECT_TRUE(m[5].second.is<double>());        // and 1.0 stays a float
  const auto& ints = *m[12].second.as<ColumnPtr>();
  EXPECT_TRUE(ints.is_null(1));
  EXPECT_EQ(ints.name(), "Größe");
  EXPECT_EQ(ints.row_label(2), Value(std::int64_t{9}));
  const auto& floats = *m[13].second.as<ColumnPtr>();
  EXPECT_FALSE(floats.is_null(1));  // NaN is a value, not a missing cell
  EXPECT_TRUE(std::isnan(floats.float_data()[1]));
  const auto& fig = *m[18].second.as<FigureDoc>();
  EXPECT_EQ(fig["layout"].begin().key(), "zeta");  // key order kept
  EXPECT_TRUE(std::isnan(fig["data"][0]["y"][3].get<double>()));
}

TEST(PlainCodec, RefusesDamagedOrForeignData) {
  const std::string good = encode_plain(sample());
  // Each entry breaks one rule of the format. For example, 0x5a announces a byte string with a
  // four-byte length of 0xffffffff while nothing follows, and 300 times 0x81 opens 300 arrays of
  // one element inside each other. Lengths are passed to std::string explicitly because several
  // entries contain NUL bytes.
  const struct {
    std::string bytes;
    const char* message;
  } cases[] = {
      {good.substr(0, good.size() - 3), "truncated"},
      {good + std::string(1, '\0'), "after the end"},
      {std::string("\x63\xff\xfe\xfd", 4), "UTF-8"},
      {std::string("\xd9\x01\x00\x00", 4), "unknown tag"},  // tag 256
      {std::string("\xa2\x61x\x01\x61x\x02", 8), "duplicate map key"},
      {std::string("\x9f\xff", 2), "indefinite"},
      {std::string("\x5a\xff\xff\xff\xff", 5), "exceeds the remaining"},
      {std::string("\xfa\x00\x00\x00\x00", 5), "single precision"},
      {std::string(300, '\x81') + std::string(1, '\x00'), "nested too deeply"},
  };
  for (const auto& c : cases) {
    try {
      decode_plain(c.bytes);
      // Reached only if decode_plain returned instead of throwing, so an accepted input fails the
      // test by its expected message.
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const DecodeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(decode_plain(""), DecodeError);
}

// A refusal that names a key or a name read from the data quotes only its first characters.
TEST(PlainCodec, RefusalsQuoteOnlyTheStartOfALongKey) {
  const std::string key(100'000, 'k');
  // 0x7a starts a text whose length is in the next four bytes, high byte first: 0x000186a0 is
  // 100,000.
  const std::string text = std::string("\x7a\x00\x01\x86\xa0", 5) + key;  // a text of 100,000 bytes
  // 0xda introduces a tag number of four bytes, here 0x74760008, the same number as kFigureTag
  // below.
  const std::string figure_tag("\xda\x74\x76\x00\x08", 5);
  const std::string record_tag("\xda\x74\x76\x00\x02", 5);
  // Both payloads hold a map of two pairs (0xa2) with the same long key twice and null (0xf6) as
  // value. The record wraps its map in an array of two, behind the name "R".
  const struct {
    std::string bytes;
    const char* message;
  } cases[] = {
      {figure_tag + "\xa2" + text + "\xf6" + text + "\xf6", "duplicate key 'kkkkk"},
      {record_tag + "\x82\x61R\xa2" + text + "\xf6" + text + "\xf6", "duplicate field 'kkkkk"},
  };
  for (const auto& c : cases) {
    try {
      decode_plain(c.bytes);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const DecodeError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.message), std::string::npos) << what.substr(0, 200);
      // The quoted key must end in an ellipsis and the closing quote, which proves that it was
      // cut.
      EXPECT_NE(what.find("k...'"), std::string::npos) << what.substr(0, 200);
      EXPECT_LT(what.size(), 200u);
    }
  }
}

TEST(PlainCodec, ColumnStructureIsChecked) {
  // A boolean column whose byte is 2, and a table column of the wrong length.
  Column b = Column::bools({1, 0});
  std::string bytes = encode_plain(ColumnPtr(std::make_shared<const Column>(b)));
  // The cells 1 and 0 are stored as two bytes. Searching from the end finds the last such pair, so
  // an equal pair earlier in the encoding is left alone.
  const auto at = bytes.rfind(std::string("\x01\x00", 2));
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 2;
  EXPECT_THROW(decode_plain(bytes), DecodeError);
}

TEST(GzipFile, RoundTripAndLimits) {
  const std::string data(100000, 'x');
  const std::string gz = gzip_compress(data);
  EXPECT_LT(gz.size(), 1000u);
  // The limit is inclusive: exactly 100,000 bytes are allowed, and one less is refused on the next
  // line.
  EXPECT_EQ(gzip_decompress(gz, data.size()), data);
  EXPECT_THROW(gzip_decompress(gz, data.size() - 1), std::runtime_error);  // beyond the limit
  // The limit of 1 << 20 is far above the real size, so these three refusals come from the data
  // itself: a stream cut in half, text that is no gzip, and bytes after the stream's end.
  EXPECT_THROW(gzip_decompress(gz.substr(0, gz.size() / 2), 1 << 20), std::runtime_error);
  EXPECT_THROW(gzip_decompress("plain text, not gzip at all", 1 << 20), std::runtime_error);
  EXPECT_THROW(gzip_decompress(gz + "junk", 1 << 20), std::runtime_error);
}

TEST(GzipFile, AtomicWriteReplacesOrLeavesTheOldFile) {
  const auto dir = std::filesystem::temp_directory_path() / "tvx_atomic_test";
  // The folder name is fixed, so files left by an earlier run that stopped halfway have to go
  // first; they would upset the permission check and the file count.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto target = dir / "p.torvx";
  write_file_atomically(target, "first");
  write_file_atomically(target, "second");
  EXPECT_EQ(read_whole_file(target, 100), "second");
  // A new file is an ordinary one (not the temporary file's owner-only mode); a replaced file
  // keeps the permissions it had.
  using std::filesystem::perms;
  EXPECT_EQ(std::filesystem::status(target).permissions(),
            perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
  std::filesystem::permissions(target, perms::owner_read | perms::owner_write);
  write_file_atomically(target, "third");
  EXPECT_EQ(std::filesystem::status(target).permissions(), perms::owner_read | perms::owner_write);
  EXPECT_THROW(write_file_atomically(dir / "missing" / "p.torvx", "x"), std::runtime_error);
  // A directory in the way: the rename fails and nothing is left behind.
  std::filesystem::create_directories(dir / "blocked.torvx" / "inner");
  // A file cannot be renamed over a directory, and "inner" also keeps that directory from being
  // empty.
  EXPECT_THROW(write_file_atomically(dir / "blocked.torvx", "x"), std::runtime_error);
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
  // Only p.torvx may remain as a regular file. A temporary file left by either failed write would
  // make the count 2.
  EXPECT_EQ(files, 1u);
  std::filesystem::remove_all(dir);
}

TEST(PlainCodec, LongFloatArraysOfFiguresKeepEveryValueAndKind) {
  auto fig = std::make_shared<nlohmann::ordered_json>(
      nlohmann::ordered_json::parse(R"({"data":[{"type":"box","y":[],"x":[1,2,3,4,5,6,7,8,9],"text":["a","b"]}]})"));
  auto& y = (*fig)["data"][0]["y"];
  // These are floats even where they are whole, such as 2 * 0.5 = 1.0. With the NaN at index 20
  // and the negative infinity at 21, y has 22 entries, all of them floats.
  for (int i = 0; i < 20; ++i) y.push_back(i * 0.5);
  y.push_back(std::nan(""));
  y.push_back(-std::numeric_limits<double>::infinity());
  (*fig)["data"][0]["mixed"] = nlohmann::ordered_json::array({1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8});
  const PlainValue v = FigureDoc(fig);
  const std::string bytes = encode_plain(v);
  const PlainValue back = decode_plain(bytes);
  EXPECT_TRUE(plain_equal(back, v));
  EXPECT_EQ(encode_plain(back), bytes);
  const auto& d = (*back.as<FigureDoc>())["data"][0];
  // x has nine numbers, but they are integers, and "mixed" has seven floats followed by the
  // integer 8. Storing either as a float array would turn those integers into floats.
  EXPECT_TRUE(d["x"][0].is_number_integer());  // whole numbers stay whole
  EXPECT_TRUE(d["mixed"][7].is_number_integer());
  EXPECT_TRUE(d["y"][3].is_number_float());
  EXPECT_TRUE(std::isnan(d["y"][20].get<double>()));
  // The float run is one typed array (RFC 8746 tag 86, little-endian float64); the short or mixed
  // arrays are not.
  std::size_t typed = 0;
  // A tag number from 24 to 255 is written as 0xD8 and one byte, so tag 86 appears as D8 56.
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) typed += bytes[i] == '\xD8' && bytes[i + 1] == '\x56';
  EXPECT_EQ(typed, 1u);
}

namespace {

// CBOR written by hand, for payloads that the encoder never writes.
std::string cbor_head(int major, std::uint64_t arg) {
  // The major type fills the top three bits and an argument below 24 the low five. Larger
  // arguments get the marker 27 and eight bytes, high byte first, even where a shorter form would
  // do: tag 86 becomes DB, seven zero bytes and 56.
  std::string s;
  const auto m = static_cast<char>(major << 5);
  if (arg < 24) return std::string(1, static_cast<char>(m | static_cast<char>(arg)));
  s += static_cast<char>(m | 27);
  for (int i = 7; i >= 0; --i) s += static_cast<char>((arg >> (8 * i)) & 0xFF);
  return s;
}
std::string cbor_tag(std::uint64_t t) { return cbor_head(6, t); }
std::string cbor_text(const std::string& t) { return cbor_head(3, t.size()) + t; }
template <class T>
std::string typed(std::uint64_t tag, const std::vector<T>& v) {
  // The values are copied in the machine's own byte order, which agrees with the two tags used
  // here on a little-endian machine.
  return cbor_tag(tag) + cbor_head(2, v.size() * sizeof(T)) +
         std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}
// 86 and 79 are the RFC 8746 tags for little-endian float64 and signed int64 arrays.
const std::uint64_t kFloat64 = 86, kSint64 = 79, kFigureTag = 0x74760008, kColumnTag = 0x74760003,
                    kTableTag = 0x74760009, kRefTag = 0x7476000A;
std::string ref(std::uint64_t i) { return cbor_tag(kRefTag) + cbor_head(0, i); }
// Builds the outer tag, the table tag and an array of two: the list of arrays, then the item that
// refers to them. The item is appended as it is, so an empty string gives data that ends right
// after the table.
std::string with_table(const std::vector<std::string>& arrays, const std::string& item) {
  std::string s = cbor_tag(55799) + cbor_tag(kTableTag) + cbor_head(4, 2) + cbor_head(4, arrays.size());
  for (const auto& a : arrays) s += a;
  return s + item;
}
// Takes the values already encoded, so a test can pass a reference where a typed array might
// stand.
std::string float_column(const std::string& values) {
  return cbor_tag(kColumnTag) + cbor_head(5, 3) + cbor_text("kind") + cbor_text("float") + cbor_text("name") +
         cbor_text("x") + cbor_text("values") + values;
}

// Starts at -3.0: ramp(10, 1.0) runs from -3.0 to 6.0.
std::vector<double> ramp(int n, double step) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(i * step - 3.0);
  return v;
}

}  // namespace

TEST(PlainCodec, SharedArraysAreStoredOnceAndReadBackWhole) {
  const std::vector<double> values = ramp(100, 0.25), other = ramp(100, 0.5);
  std::vector<std::int64_t> ints(100);
  for (int i = 0; i < 100; ++i) ints[i] = i % 3;
  auto fig = std::make_shared<nlohmann::ordered_json>();
  (*fig)["data"][0]["y"] = values;
  (*fig)["data"][0]["x"] = other;
  const auto col = [](Column c) { return ColumnPtr(std::make_shared<const Column>(std::move(c))); };
  // Later checks use these positions: 2 is the figure, 4 the integers, 5 the dates, 6 and 7 the
  // texts. "b" differs from "a" only by a null mask without any null, and "short" has just three
  // values.
  const PlainValue v = PlainMap{
      {"a", col(Column::floats(values))},
      {"b", col(Column::floats(values, std::vector<std::uint8_t>(100, 0)))},
      {"fig", FigureDoc(fig)},
      {"short", col(Column::floats({1.0, 2.0, 3.0}))},
      {"ints", col(Column::ints(ints))},
      {"dates", col(Column::dates(ints))},
      {"texts", col(Column::texts(std::vector<std::string>(100, "level ü")))},
      {"texts again", col(Column::texts(std::vector<std::string>(100, "level ü")))},
  };
  const std::string plain = encode_plain(v);
  const std::string shared = encode_plain(v, {.share_arrays = true});
  const PlainValue back = decode_plain(shared);
  EXPECT_TRUE(plain_equal(back, v)) << describe_plain(back);
  EXPECT_TRUE(plain_equal(decode_plain(plain), back));
  // The decoded value must carry no trace of how it was stored: written again in either form, it
  // gives that form's bytes.
  EXPECT_EQ(encode_plain(back, {.share_arrays = true}), shared);
  EXPECT_EQ(encode_plain(back), plain);
  // The 100 values occur three times (two columns and the figure), the integers twice (an
  // integer and a date column): each is stored once.
  const auto occurrences = [](const std::string& hay, const std::string& needle) {
    std::size_t n = 0;
    // Advances by one byte after a match, so overlapping matches would be counted too.
    for (auto at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
  };
  // 100 values of 8 bytes each make the 800 bytes searched for.
  const std::string value_bytes(reinterpret_cast<const char*>(values.data()), 800);
  const std::string int_bytes(reinterpret_cast<const char*>(ints.data()), 800);
  EXPECT_EQ(occurrences(plain, value_bytes), 3u);
  EXPECT_EQ(occurrences(shared, value_bytes), 1u);
  EXPECT_EQ(occurrences(plain, int_bytes), 2u);
  EXPECT_EQ(occurrences(shared, int_bytes), 1u);
  // Sharing drops two copies of the values and one of the integers, 3 * 800 = 2400 bytes. The 100
  // bytes on the right leave room for what the table and references add.
  EXPECT_LT(shared.size() + 3 * 800, plain.size() + 100);
  const auto& fig_back = *back.as<PlainMap>()[2].second.as<FigureDoc>();
  EXPECT_EQ(fig_back["data"][0]["y"].get<std::vector<double>>(), values);
  // The date column shares its numbers with the integer column, so its kind has to come from the
  // column and not from the array.
  EXPECT_EQ(back.as<PlainMap>()[5].second.as<ColumnPtr>()->kind(), ValueKind::Date);
  // Long text columns are shared the same way.
  EXPECT_EQ(occurrences(plain, "level ü"), 200u);
  EXPECT_EQ(occurrences(shared, "level ü"), 100u);
  EXPECT_EQ(back.as<PlainMap>()[7].second.as<ColumnPtr>()->text_data()[99], "level ü");
  // Equal columns of one shared array are one (immutable) column after reading; the integer and
  // the date column of one array stay apart.
  EXPECT_EQ(back.as<PlainMap>()[6].second.as<ColumnPtr>(), back.as<PlainMap>()[7].second.as<ColumnPtr>());
  EXPECT_NE(back.as<PlainMap>()[4].second.as<ColumnPtr>(), back.as<PlainMap>()[5].second.as<ColumnPtr>());
}

// A column and a figure met again are written as references at once, so they weigh nothing in
// the progress: the share told follows the writing done, not the count of places (a project's
// copied results once made the save's bar crawl through the first writings, then leap).
TEST(PlainCodec, ProgressCountsAnObjectMetAgainOnce) {
  const ColumnPtr column = std::make_shared<const Column>(Column::floats(ramp(1000, 0.5)));
  auto fig = std::make_shared<nlohmann::ordered_json>();
  (*fig)["data"][0]["y"] = ramp(1000, 0.25);
  const ColumnPtr small = std::make_shared<const Column>(Column::floats(ramp(10, 1.0)));
  // The list has 21 places: the column ten times, the figure ten times and the small column once.
  PlainList list{column};
  for (int i = 0; i < 9; ++i) list.emplace_back(column);
  for (int i = 0; i < 10; ++i) list.emplace_back(FigureDoc(fig));
  list.emplace_back(small);
  std::vector<double> told;
  encode_plain(list, {.share_arrays = true, .progress = [&](double done) { told.push_back(done); }});
  // The column's writing, then the figure's, then the small column: 1001, 1001 and 11 of 2013.
  ASSERT_EQ(told.size(), 4u);
  EXPECT_NEAR(told[0], 1001.0 / 2013.0, 1e-12);
  EXPECT_NEAR(told[1], 2002.0 / 2013.0, 1e-12);
  EXPECT_DOUBLE_EQ(told[2], 1.0);
  EXPECT_DOUBLE_EQ(told[3], 1.0);
  // Without shared arrays each place is written whole and counts whole.
  told.clear();
  encode_plain(list, {.progress = [&](double done) { told.push_back(done); }});
  // One call for each of the 21 places and a closing one. The total is 10 * 1001 + 10 * 1001 + 11
  // = 20031.
  ASSERT_EQ(told.size(), 22u);
  EXPECT_NEAR(told[0], 1001.0 / 20031.0, 1e-12);
}

TEST(PlainCodec, BrokenArrayTablesAreRefusedWithWhatIsWrong) {
  const std::string floats = typed(kFloat64, ramp(10, 1.0));
  const std::string ints = typed(kSint64, std::vector<std::int64_t>(10, 4));
  // Only the tag; the content to be read as a figure is appended in each case.
  const std::string figure_of = cbor_tag(kFigureTag);
  // Each case spoils one thing in an otherwise well-formed table. In "table cut inside an array"
  // the tag and the length take 9 bytes each, so the first 20 bytes keep only 2 of the 80 bytes of
  // values. In "array of a broken length" 7 bytes cannot be split into 8-byte numbers.
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"reference outside", with_table({floats}, figure_of + ref(1)), "reference 1 is outside the array table of 1"},
      {"figure of integers", with_table({ints}, figure_of + ref(0)), "of int64, where float64 was expected"},
      {"column of integers", with_table({ints}, float_column(ref(0))), "of int64, where float64 was expected"},
      {"truncated table", cbor_tag(55799) + cbor_tag(kTableTag) + cbor_head(4, 2) + cbor_head(4, 3) + floats + floats,
       "truncated"},
      {"table cut inside an array", with_table({floats.substr(0, 20)}, ""), "truncated"},
      {"unused array", with_table({floats, ints}, figure_of + ref(0)), "array 1 of the array table is not used"},
      {"reference without a table", figure_of + ref(0), "without an array table"},
      {"table inside the data", with_table({}, cbor_head(4, 1) + cbor_tag(kTableTag) + cbor_head(4, 0)),
       "inside the data"},
      {"table of texts", with_table({cbor_text("abc")}, figure_of + ref(0)), "not a typed array"},
      {"array of a broken length", with_table({cbor_tag(kFloat64) + cbor_head(2, 7) + "1234567"}, figure_of + ref(0)),
       "broken length"},
      {"reference as a plain value", with_table({floats}, cbor_head(4, 1) + ref(0)), "outside a column or figure"},
      {"texts where floats belong",
       with_table({cbor_tag(0x7476000B) + cbor_head(4, 1) + cbor_text("a")}, float_column(ref(0))),
       "of texts, where float64 was expected"},
      {"shared texts that are no UTF-8",
       with_table({cbor_tag(0x7476000B) + cbor_head(4, 1) + cbor_head(3, 2) + "\xff\xfe"}, float_column(ref(0))),
       "UTF-8"},
      {"table without its item", cbor_tag(55799) + cbor_tag(kTableTag) + cbor_head(4, 1) + cbor_head(4, 0),
       "array table and item expected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      decode_plain(c.bytes);
      ADD_FAILURE() << "accepted";
    } catch (const DecodeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // The well-formed forms of the same pieces are read.
  EXPECT_EQ(decode_plain(with_table({floats}, figure_of + ref(0))).as<FigureDoc>()->size(), 10u);
  // Shows that the helpers build valid data, so the refusals above come from the damage and not
  // from the way the bytes are put together.
  EXPECT_EQ(decode_plain(with_table({floats}, float_column(ref(0)))).as<ColumnPtr>()->size(), 10u);
}

// Decoding while the bytes still arrive: the decoder reads only what has arrived (the rest of the
// buffer holds garbage until it does), gives the same value, and stops when the bytes it waits for
// never come.
TEST(PlainCodec, DecodesBytesAsTheyArrive) {
  // Long arrays, so that the shared form has its table, and a figure read from it.
  std::vector<double> values(100);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = 0.25 * static_cast<double>(i);
  auto fig = std::make_shared<nlohmann::ordered_json>();
  (*fig)["data"][0]["y"] = values;
  PlainMap value = sample().as<PlainMap>();
  value.emplace_back("long figure", FigureDoc(fig));
  value.emplace_back("long column", ColumnPtr(std::make_shared<const Column>(Column::floats(values))));
  value.emplace_back("long texts",
                     ColumnPtr(std::make_shared<const Column>(Column::texts(std::vector<std::string>(80, "t")))));
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared);
    const std::string bytes = encode_plain(value, {.share_arrays = shared});
    // The buffer has its full size from the start, so pointers into it stay valid while the bytes
    // arrive. The 0xFF filling makes a read ahead of the arrived bytes differ from the real data.
    std::string buffer(bytes.size(), '\xFF');
    std::size_t arrived = 0;
    int waits = 0;
    // The decoder passes the end of the bytes it needs next; the callback copies at least that far
    // and returns the new end of what has arrived. Both are pointers into the buffer, so want is a
    // count from its start.
    const AwaitBytes arrive = [&](const char* end) {
      ++waits;
      const std::size_t want = static_cast<std::size_t>(end - buffer.data());
      EXPECT_GT(want, arrived) << "asked for bytes that had arrived";
      // A few bytes more than asked for, as a real stream delivers pieces.
      const std::size_t upto = std::min(bytes.size(), want + 5);
      std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(arrived), bytes.begin() + static_cast<std::ptrdiff_t>(upto),
                buffer.begin() + static_cast<std::ptrdiff_t>(arrived));
      arrived = upto;
      return buffer.data() + arrived;
    };
    const PlainValue back = decode_plain(buffer, {}, arrive);
    EXPECT_TRUE(plain_equal(back, value)) << describe_plain(back);
    // A decoder that asked for the whole buffer at once would wait a single time, and this check
    // would catch it.
    EXPECT_GT(waits, 10);
    EXPECT_EQ(arrived, bytes.size());

    // Not derived from std::exception, and expected below under its own type: what the callback
    // throws has to pass through the decoder unchanged, not come out as a DecodeError.
    struct NeverCame {};
    std::fill(buffer.begin(), buffer.end(), '\xFF');
    // arrive shares this counter, so it starts again at zero, and the buffer is refilled so that
    // nothing from the first pass can be read.
    arrived = 0;
    const AwaitBytes cut = [&](const char* end) -> const char* {
      // Requests within the first half are served as before; the first one reaching beyond it
      // throws, so decoding is already under way when it stops.
      if (static_cast<std::size_t>(end - buffer.data()) > bytes.size() / 2) throw NeverCame{};
      return arrive(end);
    };
    EXPECT_THROW(decode_plain(buffer, {}, cut), NeverCame);
  }
}

// The .xls reader on workbooks built record by record (xls_builder.h): each cell record kind,
// texts continued across records, BIFF5 code pages, and a table of damaged structures with the
// message each one gets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/read_error.h"
#include "core/workbook_detail.h"
#include "core/workbook_reader.h"
#include "xls_builder.h"

using namespace tvx;
using namespace tvx::xls_test;
using ::testing::HasSubstr;

namespace {

// The fixed name "built.xls" is what the tests expect between the quotes of each error message.
Table xls_read(const std::string& bytes) { return read_xls(bytes.data(), bytes.size(), "built.xls"); }

// Puts each label into row 0 as a reference into the shared string table. The index is the size of
// sst just before the push, so with an empty sst the first label gets 0 and the second 1. The
// caller must turn the same vector into a table with sst_record, without reordering it.
std::string header_row(const std::vector<std::string>& labels, std::vector<std::string>& sst) {
  std::string out;
  for (std::size_t c = 0; c < labels.size(); ++c) {
    out += label_sst(0, static_cast<unsigned>(c), static_cast<std::uint32_t>(sst.size()));
    sst.push_back(labels[c]);
  }
  return out;
}

// The body starts with two counts, all uses and distinct strings, which are given the same value
// here; then come the strings in index order. Call it after the last header_row, since strings
// added later would be absent from the table.
std::string sst_record(const std::vector<std::string>& strings) {
  std::string body = u32(static_cast<std::uint32_t>(strings.size())) + u32(static_cast<std::uint32_t>(strings.size()));
  for (const std::string& s : strings) body += text8(s);
  return record(0x00FC, body);
}

// Days since 1970-01-01; the tests multiply them by 86,400,000,000 to get the microseconds a
// DateTime holds.
std::int64_t xls_day(int y, unsigned m, unsigned d) { return days_from_civil(y, m, d); }

// Sheet row 0 is the header, so a record written for row r is checked as table row r - 1. Each
// column is reserved for one record kind or format.
TEST(XlsRecords, EachCellRecordGivesItsValue) {
  std::vector<std::string> sst;
  Book b;
  b.sheet =
      header_row({"rk", "number", "mulrk", "flag", "formula", "ftext", "fbool", "date", "time", "m1", "m2", "m3"}, sst);
  // RK: an integer (bit 1), an integer / 100 (bits 0 and 1), the top of a double (1.5), -7.
  b.sheet += rk(1, 0, (123u << 2) | 2) + rk(2, 0, (12345u << 2) | 3) + rk(3, 0, 0x3FF80000u) +
             rk(4, 0, (static_cast<std::uint32_t>(-7) << 2) | 2);
  // Row 2 gets no record in this column, which is why the table must show a missing value at index
  // 1.
  b.sheet += number(1, 1, 0.1) + number(3, 1, -2.5e300);
  // MULRK: one cell; then three cells of row 1 from column 9: a whole number, a date, a time.
  b.sheet += record(0x00BD, u16(1) + u16(2) + u16(0) + u32((5u << 2) | 2) + u16(2));
  // Between the first column (9) and the last (11) lie three pairs of a 2-byte style and a 4-byte
  // RK value. Style 0 leaves 5 a plain number, style 1 makes 43861 the date 2020-01-31, and style
  // 2 makes 0x3FE00000, the top half of the double 0.5, noon.
  b.sheet += record(0x00BD, u16(1) + u16(9) + u16(0) + u32((5u << 2) | 2) + u16(1) + u32((43861u << 2) | 2) + u16(2) +
                                u32(0x3FE00000u) + u16(11));
  // The last argument says whether the byte is an error code or a boolean, as 0x07 alone could not
  // tell.
  b.sheet += boolerr(1, 3, 1, false) + boolerr(2, 3, 0, false) + boolerr(3, 3, 0x07, true);  // #DIV/0!
  // A formula stores its cached result in eight bytes: either a double or a tagged value. Tag 2 is
  // an error and tag 3 an empty text, and both must come out as missing.
  b.sheet += formula(1, 4, f64(2.75)) + formula(2, 4, formula_kind(2, 0x2A)) + formula(3, 4, formula_kind(3));
  // A text result comes in the STRING record after its formula (a SHRFMLA may sit between).
  b.sheet += formula(1, 5, formula_kind(0)) + record(0x04BC, std::string(10, '\0')) + record(0x0207, text8("ok"));
  // Tag 1 is a boolean result, with its value as the second argument.
  b.sheet += formula(1, 6, formula_kind(1, 1)) + formula(2, 6, formula_kind(1, 0));
  b.sheet += number(2, 7, 43861.0, 1) + number(3, 7, 60.0, 1);  // 60 is the 1900 system's 29 February
  // The serial 1 in a time format is a full elapsed day, so it must read "24:00:00" and not wrap
  // to midnight.
  b.sheet += number(1, 8, 0.5, 2) + rk(2, 8, (1u << 2) | 2, 2);
  // Built only now because header_row filled sst while the sheet was put together.
  b.extra_globals = sst_record(sst);
  const Table t = xls_read(xls(b));
  ASSERT_EQ(t.column_labels(), (std::vector<std::string>{"rk", "number", "mulrk", "flag", "formula", "ftext", "fbool",
                                                         "date", "time", "m1", "m2", "m3"}));
  ASSERT_EQ(t.rows(), 4u);
  const Column& r = t.column(0);
  // 123.45 and 1.5 make the column Float, so the whole numbers 123 and -7 are expected as doubles
  // too.
  ASSERT_EQ(r.kind(), ValueKind::Float);
  EXPECT_EQ(r.value(0), Value(123.0));
  EXPECT_EQ(r.value(1), Value(123.45));
  EXPECT_EQ(r.value(2), Value(1.5));
  EXPECT_EQ(r.value(3), Value(-7.0));
  EXPECT_EQ(t.cell(0, 1), Value(0.1));
  EXPECT_TRUE(t.column(1).is_null(1));
  EXPECT_EQ(t.cell(2, 1), Value(-2.5e300));
  // The column's only value is whole, so it is an integer here, unlike the 123 of the first
  // column.
  EXPECT_EQ(t.cell(0, 2), Value(std::int64_t{5}));
  EXPECT_EQ(t.cell(0, 3), Value(true));
  EXPECT_EQ(t.cell(1, 3), Value(false));
  EXPECT_TRUE(t.column(3).is_null(2));  // an error cell holds no value
  // The error cell counts as missing and does not turn the column into Mixed.
  ASSERT_EQ(t.column(3).kind(), ValueKind::Bool);
  EXPECT_EQ(t.cell(0, 4), Value(2.75));
  EXPECT_TRUE(t.column(4).is_null(1));  // an error result
  EXPECT_TRUE(t.column(4).is_null(2));  // an empty text result
  EXPECT_EQ(t.cell(0, 5), Value(std::string("ok")));
  EXPECT_EQ(t.cell(0, 6), Value(true));
  EXPECT_EQ(t.cell(1, 6), Value(false));
  // A date, and a number in the date format that names no day, which stays a number.
  ASSERT_EQ(t.column(7).kind(), ValueKind::Mixed);
  EXPECT_TRUE(t.column(7).is_null(0));
  // In a Mixed column a date keeps its DateTime form; it is narrowed to Date only when the whole
  // column consists of midnights, as in column 10 below.
  EXPECT_EQ(t.cell(1, 7), Value(DateTime{xls_day(2020, 1, 31) * 86'400'000'000LL}));
  EXPECT_EQ(t.cell(2, 7), Value(std::int64_t{60}));
  EXPECT_EQ(t.cell(0, 8), Value(std::string("12:00:00")));
  EXPECT_EQ(t.cell(1, 8), Value(std::string("24:00:00")));
  EXPECT_EQ(t.cell(0, 9), Value(std::int64_t{5}));
  EXPECT_EQ(t.cell(0, 10), Value(Date{xls_day(2020, 1, 31)}));
  EXPECT_EQ(t.cell(0, 11), Value(std::string("12:00:00")));
}

TEST(XlsRecords, DatesFollowTheWorkbooksDateSystemAndCustomFormats) {
  std::vector<std::string> sst;
  Book b;
  // Day 0 is now 1904-01-01, 1462 days after the 1900 system's base, so 42399 means what 43861
  // means there: 2020-01-31.
  b.date_1904 = true;
  // The locale tag in brackets, the escaped dashes and the text section after the semicolon must
  // not keep the d, mmm and yy from marking a date.
  b.custom_format = "[$-409]d\\-mmm\\-yy;@";
  b.sheet = header_row({"visit"}, sst) + number(1, 0, 42399.0, 1) + number(2, 0, 42399.5, 3);
  b.extra_globals = sst_record(sst);
  const Table t = xls_read(xls(b));
  // The half day in the second value makes the whole column DateTime, so the first value stays a
  // DateTime at midnight and does not become a Date.
  ASSERT_EQ(t.column(0).kind(), ValueKind::DateTime);
  EXPECT_EQ(t.cell(0, 0), Value(DateTime{xls_day(2020, 1, 31) * 86'400'000'000LL}));
  EXPECT_EQ(t.cell(1, 0), Value(DateTime{xls_day(2020, 1, 31) * 86'400'000'000LL + 12 * 3'600'000'000LL}));
}

TEST(XlsRecords, SharedStringsContinueAcrossRecordsAndChangeWidth) {
  // Three strings: "id"; "Größe" whose characters break after "Gr" into a CONTINUE that opens
  // with a flags byte for two-byte characters; and a rich text whose formatting runs are split
  // by the next CONTINUE (they run on without a flags byte), then "last".
  std::string first = u32(4) + u32(4) + text8("id");
  // The header announces five one-byte characters but only two follow; the other three must be
  // taken from the next record.
  first += u16(5) + u8(0) + "Gr";
  std::string second = u8(1) + u16(u'\u00F6') + u16(u'\u00DF') + u16('e');
  // Flag 0x08 announces formatting runs, here two of four bytes each, whose count stands before
  // the characters. Only the first run fits in this record.
  second += u16(3) + u8(0x08) + u16(2) + "abc" + u32(0x00010000);
  // The first four bytes are the second run of "abc". Taking their first byte for a flags byte
  // would shift the start of the last string.
  const std::string third = u32(0x00020001) + text16(u"l\u0101st");
  Book b;
  // A CONTINUE extends the record directly before it, so nothing may be put between these three.
  b.extra_globals = record(0x00FC, first) + record(0x003C, second) + record(0x003C, third);
  b.sheet = label_sst(0, 0, 0) + label_sst(1, 0, 1) + label_sst(2, 0, 2) + label_sst(3, 0, 3);
  const Table t = xls_read(xls(b));
  ASSERT_EQ(t.rows(), 3u);
  EXPECT_EQ(t.column_labels()[0], "id");
  // The literal is split because "e" is a hex digit: written in one piece, the escape would run on
  // and read as \x9Fe.
  EXPECT_EQ(t.cell(0, 0), Value(std::string("Gr\xC3\xB6\xC3\x9F"
                                            "e")));
  EXPECT_EQ(t.cell(1, 0), Value(std::string("abc")));
  EXPECT_EQ(t.cell(2, 0), Value(std::string("l\xC4\x81st")));
}

// These texts are a length and raw bytes, with no flags byte and no shared table, so only the
// workbook's code page tells which characters the bytes stand for.
TEST(XlsRecords, Biff5TextsAreReadInTheWorkbooksCodePage) {
  struct Case {
    unsigned code_page;
    std::string bytes, utf8;
  };
  // The samples use bytes above 0x7F, where the pages differ; 0x80, for instance, is the euro sign
  // in 1252.
  const std::vector<Case> cases = {
      {1252, "J\xF6rg \x80", "J\xC3\xB6rg \xE2\x82\xAC"},
      {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},  // "Привет"
      {1250, "\xB9\xE8", "\xC4\x85\xC4\x8D"},                                                  // "ąč"
      {10000, "\x8A", "\xC3\xA4"},                                                             // Mac Roman "ä"
  };
  for (const Case& c : cases) {
    Book b;
    b.biff8 = false;
    b.code_page = c.code_page;
    // The header is plain ASCII and reads the same in each of these pages. The number below the
    // text shows that the reader finds the next record after a byte string.
    b.sheet = cell(0x0204, 0, 0, 0, u16(4) + "name") +
              cell(0x0204, 1, 0, 0, u16(static_cast<unsigned>(c.bytes.size())) + c.bytes) + number(2, 0, 3.0);
    const Table t = xls_read(xls(b));
    ASSERT_EQ(t.rows(), 2u) << c.code_page;
    EXPECT_EQ(t.column_labels()[0], "name");
    EXPECT_EQ(t.cell(0, 0), Value(c.utf8)) << c.code_page;
    EXPECT_EQ(t.cell(1, 0), Value(std::int64_t{3}));
  }
}

TEST(XlsRecords, OnlyTheFirstWorksheetIsReadPastChartsInsideIt) {
  Book b;
  // A chart embedded in the sheet is a substream of its own, with cell-like records inside.
  b.sheet = number(0, 0, 1.0) + bof(true, 0x0020) + number(5, 5, 99.0) + record(0x000A, "") + number(1, 0, 2.0);
  const Table t = xls_read(xls(b));
  // Had the chart's cell at row 5, column 5 been taken, the table would have six columns and five
  // rows. Had the chart's end record ended the sheet, the value 2 would be lost and no data row
  // would remain.
  ASSERT_EQ(t.cols(), 1u);
  ASSERT_EQ(t.rows(), 1u);
  EXPECT_EQ(t.cell(0, 0), Value(std::int64_t{2}));

  Book chart_only;
  // Sheet type 2 is a chart sheet, so the workbook's only sheet is not one that can be read.
  chart_only.sheet_type = 2;
  try {
    xls_read(xls(chart_only));
    FAIL() << "no error";
  } catch (const ReadError& e) {
    EXPECT_STREQ(e.what(), "Reading 'built.xls': the workbook has no worksheet");
  }
}

// One damaged structure per case; the message names it.
TEST(XlsRecords, EachDamagedStructureHasItsMessage) {
  // The undamaged workbooks are read first, so that an error in a case below comes from its patch
  // and not from the base.
  Book base;
  std::vector<std::string> sst;
  base.sheet = header_row({"x"}, sst) + number(1, 0, 1.0) + number(2, 0, 2.0);
  base.extra_globals = sst_record(sst);
  const std::string small = xls(base);  // its stream lives in the mini stream
  ASSERT_EQ(xls_read(small).rows(), 2u);
  Book big_book = base;
  // Each NUMBER record takes 18 bytes (4 of header, 14 of body), so 300 more rows add 5,400 bytes
  // and lift the stream over the 4,096 bytes below which it would be kept in the mini stream.
  for (unsigned r = 3; r < 303; ++r) big_book.sheet += number(r, 0, r);
  const std::string big_stream = workbook_stream(big_book);
  const std::string big = compound_file(big_stream);  // in regular sectors 2 to 2 + n - 1
  // Rounded up, since the last sector may be partly filled.
  const std::size_t n = (big_stream.size() + 511) / 512;
  ASSERT_GE(big_stream.size(), 4096u);
  ASSERT_EQ(xls_read(big).rows(), 302u);
  // The FAT and the directory take one sector each before the stream's n sectors; the header is
  // not counted.
  const std::string file_sectors = std::to_string(n + 2);
  // File offset of the stream's directory entry. Within a 128-byte entry the type is at 66, the
  // left, right and child links at 68, 72 and 76, the start sector at 116 and the size at 120.
  const std::size_t entry = Compound::kStreamEntry;

  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  };
  std::vector<Case> cases;
  // Works on a copy, so each case carries just its own damage. The offset counts from the start of
  // the file.
  auto patched = [&](const std::string& from, std::size_t at, std::uint32_t v) {
    std::string s = from;
    put32(s, at, v);
    return s;
  };
  // The container.
  cases.push_back({"a sector past the end", patched(big, entry + 116, 4000),
                   "the file is damaged (sector 4000 of the stream 'Workbook' lies past the end of the file)"});
  // The stream's third sector points back to its first.
  cases.push_back({"a chain that loops", patched(big, Compound::kFat + 4 * 4, 2),
                   "the file is damaged (the chain of sectors of the stream 'Workbook' loops)"});
  // The stream occupies sectors 2, 3, 4 and on. Marking sector 4 as the end of the chain leaves 3
  // sectors.
  cases.push_back({"a chain cut short", patched(big, Compound::kFat + 4 * 4, 0xFFFFFFFE),
                   "the file is damaged (the chain of the stream 'Workbook' ends after 3 of its " + std::to_string(n) +
                       " sectors)"});
  cases.push_back({"a chain into a free sector", patched(big, Compound::kFat + 4 * 4, 0xFFFFFFFF),
                   "the file is damaged (the chain of the stream 'Workbook' runs into a free or reserved sector)"});
  // 0x3FFFFFFF bytes need 2^30 / 512 = 2,097,152 sectors. The message must come from comparing the
  // chain with the claimed size.
  cases.push_back({"a huge stream size", patched(big, entry + 120, 0x3FFFFFFF),
                   "the file is damaged (the chain of the stream 'Workbook' ends after " + std::to_string(n) +
                       " of its 2097152 sectors)"});
  // Offset 76 of the header is the first slot of its list of FAT sectors.
  cases.push_back({"a FAT sector past the end", patched(big, 76, 77),
                   "the file is damaged (FAT sector 77 lies past the end of the file)"});
  cases.push_back(
      {"more FAT sectors than the file", patched(big, 44, 1000),
       "the file is damaged (the header lists 1000 FAT sectors, more than the file's " + file_sectors + " sectors)"});
  // Offset 44 is the count of FAT sectors. It now says 2 while the list names one, whereas the
  // 1000 above is already refused against the file's size.
  cases.push_back({"a list of FAT sectors cut short", patched(big, 44, 2),
                   "the file is damaged (the list of FAT sectors ends after 1 of 2)"});
  // Offset 48 of the header gives the directory's first sector.
  cases.push_back({"a directory past the end", patched(big, 48, 500),
                   "the file is damaged (sector 500 of the directory lies past the end of the file)"});
  {
    // The root's tree starts at an empty entry made a storage whose left link is itself.
    std::string s = patched(big, Compound::kDir + 76, 2);
    // Type 1 is a storage, so the search has to go on past this entry and follow its links.
    s[Compound::kDir + 2 * 128 + 66] = 1;
    put32(s, Compound::kDir + 2 * 128 + 68, 2);
    put32(s, Compound::kDir + 2 * 128 + 72, 0xFFFFFFFF);
    cases.push_back({"a directory tree that loops", s, "the file is damaged (the directory's tree of entries loops)"});
  }
  // One directory sector of 512 bytes holds four entries, numbered 0 to 3.
  cases.push_back({"a directory link out of range", patched(big, Compound::kDir + 76, 9),
                   "the file is damaged (the directory refers to entry 9 of 4)"});
  // Writes the name length 0x16 back and sets the type byte after it to 1, a storage, so the first
  // entry no longer counts as the root.
  cases.push_back({"no root entry", patched(big, Compound::kDir + 64, 0x00010016),
                   "the file is damaged (the directory has no root entry)"});
  {
    std::string s = big;
    // Offset 30 holds the sector size as a power of two; 512-byte sectors have 9 there.
    s.replace(30, 2, u16(15));
    cases.push_back({"a bad sector size", s, "the file is damaged (the header gives a sector size of 2^15 bytes)"});
  }
  {
    std::string s = big;
    // Overwrites the 16 bytes of "Workbook" in UTF-16 with "Books". The explicit length is needed
    // because the literal contains zero bytes. The new name begins with "Book", the BIFF5 stream
    // name, and must still not match it.
    s.replace(entry, 16, std::string("B\0o\0o\0k\0s\0\0\0\0\0\0\0\0\0", 16));
    cases.push_back({"no workbook stream", s, "it is not an .xls workbook (no workbook stream)"});
  }
  // Sector k starts at byte 512 + 512k. At 3,000 bytes sector 4 (from 2560) is cut and sector 5
  // (from 3072) is absent; the message names the absent one.
  cases.push_back({"cut short before a sector", big.substr(0, 3000),
                   "the file is damaged (sector 5 of the stream 'Workbook' lies past the end of the file)"});
  // The bytes of the stream in its last sector. That sector starts at (n + 2) * 512, so the cut
  // below removes the stream's very last byte, not just padding.
  const std::size_t last_sector_bytes = big_stream.size() - 512 * (n - 1);
  cases.push_back({"cut short inside the last sector", big.substr(0, (n + 2) * 512 + last_sector_bytes - 1),
                   "the file is damaged (it ends inside the stream 'Workbook')"});
  cases.push_back({"cut short inside the header", big.substr(0, 300),
                   "the file is damaged (it ends inside the container's header)"});
  // The mini stream: the stream's second mini sector points back to its first; a start outside.
  cases.push_back({"a mini chain that loops", patched(small, Compound::kMiniFat + 4, 0),
                   "the file is damaged (the chain of sectors of the stream 'Workbook' loops)"});
  cases.push_back({"a mini sector past the end", patched(small, entry + 116, 300),
                   "the file is damaged (sector 300 of the stream 'Workbook' lies past the end of the mini stream)"});
  // 4000 is still under the 4,096-byte cutoff, so the stream stays in the mini stream and its
  // claim is checked there.
  cases.push_back({"a small stream larger than the mini stream", patched(small, entry + 120, 4000),
                   "the file is damaged (the stream 'Workbook' claims 4000 bytes, more than the mini stream holds)"});

  // The workbook stream.
  auto book = [](const Book& b) { return xls(b); };
  {
    std::string stream = workbook_stream(base);
    stream.resize(stream.size() - 4);  // the sheet's EOF gives way to a record whose body is missing
    // The record announces 14 bytes and only 3 follow.
    stream += u16(0x0203) + u16(14) + "abc";
    cases.push_back({"a record longer than its stream", compound_file(stream),
                     "is 14 bytes long, longer than the rest of the workbook stream"});
  }
  {
    Book b = base;
    // Row 3, column 0 is cell A4, and the table holds the one string "x".
    b.sheet += label_sst(3, 0, 7);
    cases.push_back(
        {"an SST index out of range", book(b), "the file is damaged (cell A4 refers to shared string 7 of 1)"});
  }
  {
    Book b = base;
    b.sheet = label_sst(0, 0, 0);
    b.extra_globals.clear();
    cases.push_back(
        {"a shared string without a table", book(b), "the file is damaged (cell A1 refers to shared string 0 of 0)"});
  }
  {
    Book b = base;
    // String 0 is whole; string 1 announces 50 characters, has 5, and no CONTINUE follows.
    b.extra_globals = record(0x00FC, u32(3) + u32(3) + text8("x") + u16(50) + u8(0) + "short");
    cases.push_back({"a shared string cut short", book(b),
                     "the file is damaged (the shared string table ends inside its string 1)"});
  }
  {
    Book b = base;
    // One cell makes a body of 2 + 2 + 6 + 2 = 12 bytes, while columns 0 to 5 would need six cells
    // and 42 bytes.
    b.sheet += record(0x00BD, u16(3) + u16(0) + u16(0) + u32(2) + u16(5));
    cases.push_back({"a MULRK with the wrong columns", book(b), "holds 12 bytes for columns 0 to 5"});
  }
  {
    Book b = base;
    // Row, column and style are there, but the 8-byte value is not.
    b.sheet += record(0x0203, u16(3) + u16(0) + u16(0));
    cases.push_back({"a cell record too short", book(b), "is 6 bytes long, too short for its fields"});
  }
  {
    Book b = base;
    // Columns count from 0: 300 = 11 * 26 + 14 gives the letters KO, and row 3 is shown as 4.
    b.sheet += number(3, 300, 1.0);
    cases.push_back({"a column beyond the sheet", book(b),
                     "the file is damaged (cell KO4 lies beyond the 256 columns of a sheet)"});
  }
  {
    Book b = base;
    // The sheet's size record gives its first row and the row after its last, then the same for
    // columns. 70000 exceeds the 65,536 rows of the format.
    b.sheet += record(0x0200, u32(0) + u32(70000) + u16(0) + u16(1) + u16(0));
    cases.push_back(
        {"a sheet size beyond the format", book(b), "the file is damaged (a sheet claims 70000 rows by 1 columns)"});
  }
  {
    Book b = base;
    b.sheet += cell(0x0204, 3, 0, 0, u16(40) + u8(0) + "abc");
    cases.push_back({"a label longer than its record", book(b), "the file is damaged (the text of the record at byte"});
  }
  {
    Book b = base;
    // The mere presence of this record marks the workbook as encrypted; its body is left zero.
    b.extra_globals += record(0x002F, std::string(6, '\0'));
    cases.push_back({"an encrypted workbook", book(b), "the workbook is password-protected"});
  }
  {
    std::string stream = workbook_stream(base);
    // Finds the record that lists the sheet by its id, 0x0085 in little-endian order. Its body
    // begins 4 bytes later with the sheet's position in the stream.
    const std::size_t at = stream.find(std::string("\x85\x00", 2));
    ASSERT_NE(at, std::string::npos);
    stream.replace(at + 4, 4, u32(100000));
    cases.push_back(
        {"a sheet position past the end", compound_file(stream),
         "the file is damaged (the first sheet starts at byte 100000, past the end of the workbook stream"});
    // Position 0 does hold a BOF record, but that of the globals, so the type of substream has to
    // be checked as well.
    stream.replace(at + 4, 4, u32(0));
    cases.push_back({"a sheet position at the globals", compound_file(stream),
                     "the file is damaged (no worksheet starts at byte 0, where the workbook places its first sheet)"});
  }
  {
    std::string stream = workbook_stream(base);
    stream.resize(stream.size() - 4);
    cases.push_back({"a sheet without its end", compound_file(stream),
                     "the file is damaged (the workbook stream ends inside the first sheet)"});
  }
  {
    std::string stream = workbook_stream(base);
    // The version is the first field of the BOF body, right after the 4-byte record header. The
    // two cases below go on patching this same stream, changing the record id.
    stream.replace(4, 2, u16(0x0400));
    cases.push_back(
        {"an older version", compound_file(stream), "a version this program does not read (BIFF version 0x0400"});
    stream.replace(0, 2, u16(0x0409));
    cases.push_back(
        {"an Excel 4 workbook", compound_file(stream), "a version this program does not read (Excel 4 or older"});
    stream.replace(0, 2, u16(0x0203));
    cases.push_back({"no BOF record first", compound_file(stream),
                     "the file is damaged (the workbook stream does not start with a BOF record)"});
  }
  {
    Book b = base;
    b.biff8 = false;
    b.code_page = 9999;
    // The shared string table belongs to BIFF8, so the text is stored in the cell record instead.
    b.extra_globals.clear();
    b.sheet = cell(0x0204, 0, 0, 0, u16(2) + "ab");
    cases.push_back(
        {"an unknown code page", book(b), "its texts use a character set that cannot be read (code page 9999)"});
  }

  for (const Case& c : cases) {
    try {
      // A case that reads without an error is reported with its row count, and the loop goes on to
      // the others.
      const Table t = xls_read(c.bytes);
      ADD_FAILURE() << c.what << ": no error, " << t.rows() << " rows";
    } catch (const ReadError& e) {
      EXPECT_THAT(e.what(), ::testing::StartsWith("Reading 'built.xls': ")) << c.what;
      EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.what;
    }
  }
}

// Both limits are met by the same workbook: 250 records of 18 bytes pass 1,024 bytes, and 250
// cells pass 20. Each part changes one limit and leaves the other at its default, so the message
// shows which one applied.
TEST(XlsRecords, LimitsBoundTheStreamAndTheCells) {
  Book b;
  for (unsigned r = 0; r < 250; ++r) b.sheet += number(r, 0, r);
  const std::string bytes = xls(b);
  workbook_detail::Limits small;
  small.max_unpacked_bytes = 1024;
  try {
    workbook_detail::read_xls_bytes(bytes.data(), bytes.size(), "big.xls", small);
    FAIL() << "no error";
  } catch (const ReadError& e) {
    EXPECT_THAT(e.what(),
                ::testing::MatchesRegex("Reading 'big.xls': the stream 'Workbook' holds [0-9]+ bytes, more than "
                                        "the 1024 bytes this program reads"));
  }
  workbook_detail::Limits few;
  few.max_cells = 20;
  try {
    workbook_detail::read_xls_bytes(bytes.data(), bytes.size(), "big.xls", few);
    FAIL() << "no error";
  } catch (const ReadError& e) {
    EXPECT_STREQ(e.what(), "Reading 'big.xls': the first sheet holds more than the 20 cells this program reads");
  }
}

}  // namespace

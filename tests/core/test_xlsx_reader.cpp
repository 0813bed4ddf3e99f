// The .xlsx reader: workbooks written by libxlsxwriter at run time, hand-made archives for the
// cases that writer never produces, the damaged files each with its message, and the shared
// typing and date rules of both workbook readers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/read_error.h"
#include "core/workbook_detail.h"
#include "core/workbook_reader.h"

using namespace tvx;
using namespace tvx::workbook_detail;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

namespace fs = std::filesystem;

// The test's name and the process id keep tests that run at the same time in different processes
// from sharing a file. Within one test the same stem gives the same path again, so a file must be
// used up before the next is written.
fs::path temp_path(const std::string& stem) {
  // No test is current while a suite is set up.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return fs::temp_directory_path() /
         (std::string("tvx-") + (info ? info->name() : "suite") + "-" + std::to_string(getpid()) + "-" + stem);
}

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string, not
// an error.
std::string xlsx_slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes a zip archive of the given parts (stored with deflate) and returns its bytes.
std::string make_zip(const std::vector<std::pair<std::string, std::string>>& parts) {
  // libzip writes to a path, so the archive goes through a temporary file that is removed once its
  // bytes are in memory.
  const fs::path p = temp_path("archive.zip");
  int err = 0;
  zip_t* z = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  EXPECT_NE(z, nullptr);
  for (const auto& [name, data] : parts) {
    // The last argument 0 leaves the buffer with the caller. libzip reads it only in zip_close, so
    // the strings in parts must live until then.
    zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
    EXPECT_GE(zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8), 0);
  }
  // The archive is written here, so the file cannot be read back before this call.
  EXPECT_EQ(zip_close(z), 0);
  std::string bytes = xlsx_slurp(p);
  fs::remove(p);
  return bytes;
}

const std::string kContentTypes =
    R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
const std::string kRootRels =
    R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";
// Common prefix of the relationship types; rel appends the short type, such as "worksheet".
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// pr is put before the sheets, the place of workbookPr, which carries the 1904 flag.
std::string workbook_xml(const std::string& sheets, const std::string& pr = "") {
  return R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)" +
         pr + "<sheets>" + sheets + "</sheets></workbook>";
}

std::string rels_xml(const std::string& rels) {
  return R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
         rels + "</Relationships>";
}

// Attribute values are inserted as they are, so they must not contain characters that XML would
// need escaped.
std::string rel(const std::string& id, const std::string& type, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kRel + type + "\" Target=\"" + target + "\"/>";
}

// Takes ready-made row elements; text that is not well-formed gives a broken sheet part, which one
// of the damage cases relies on.
std::string sheet_xml(const std::string& rows) {
  return R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
         rows + "</sheetData></worksheet>";
}

// A one-sheet workbook around the given sheet data; extra parts are added or replace these.
std::string one_sheet_xlsx(const std::string& rows, std::vector<std::pair<std::string, std::string>> extra = {},
                           const std::string& workbook_rels_extra = "") {
  // The minimal set of parts: the root relationships lead to the workbook, whose relationships
  // turn rId1 into the path of the sheet.
  std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml", kContentTypes},
      {"_rels/.rels", kRootRels},
      {"xl/workbook.xml", workbook_xml(R"(<sheet name="Data" sheetId="1" r:id="rId1"/>)")},
      {"xl/_rels/workbook.xml.rels", rels_xml(rel("rId1", "worksheet", "worksheets/sheet1.xml") + workbook_rels_extra)},
      {"xl/worksheets/sheet1.xml", sheet_xml(rows)},
  };
  // An extra with the name of an existing part takes its place, and any other is appended, so the
  // archive does not get two parts of one name. When an extra replaces the sheet part, the rows
  // argument has no effect.
  for (auto& e : extra) {
    bool replaced = false;
    for (auto& p : parts)
      if (p.first == e.first) p.second = e.second, replaced = true;
    if (!replaced) parts.push_back(e);
  }
  return make_zip(parts);
}

Table read_bytes(const std::string& bytes, const std::string& name = "test.xlsx") {
  return read_xlsx(bytes.data(), bytes.size(), name);
}

// Returns the message, or "(no error)" when the read succeeds, so a missing error shows up as a
// readable mismatch. Exceptions of other types are not caught and fail the test.
std::string read_error(const std::string& bytes, const std::string& name = "bad.xlsx",
                       const Limits& limits = Limits{}) {
  try {
    read_xlsx_bytes(bytes.data(), bytes.size(), name, limits);
  } catch (const ReadError& e) {
    return e.what();
  }
  return "(no error)";
}

std::int64_t xlsx_day(int y, unsigned m, unsigned d) { return days_from_civil(y, m, d); }
// Builds the value from whole days and seconds, independently of the reader's conversion of
// serials.
std::int64_t xlsx_micros(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
  return xlsx_day(y, m, d) * 86'400'000'000LL + ((hh * 60LL + mm) * 60 + ss) * 1'000'000LL;
}

// The workbook libxlsxwriter writes for the main tests; see the comments for what each column
// exercises. Returns its path.
fs::path write_kinds_workbook() {
  // Row 0 holds the headers and rows 1 to 4 the data, so row r here is row r - 1 of the table that
  // is read.
  const fs::path path = temp_path("kinds.xlsx");
  lxw_workbook* wb = workbook_new(path.c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Data");
  // A second sheet whose text must not turn up in the table, as only the first sheet is read.
  lxw_worksheet* other = workbook_add_worksheet(wb, "Other");
  worksheet_write_string(other, 0, 0, "not the first sheet", nullptr);
  lxw_format* date = workbook_add_format(wb);
  format_set_num_format(date, "yyyy-mm-dd");
  lxw_format* stamp = workbook_add_format(wb);
  format_set_num_format_index(stamp, 22);  // built-in "m/d/yy h:mm"
  lxw_format* clock = workbook_add_format(wb);
  // The colons and letters outside the brackets decide the class; the tag in brackets must be
  // passed over.
  format_set_num_format(clock, "[$-409]hh:mm:ss");
  lxw_format* money = workbook_add_format(wb);
  format_set_num_format(money, "#,##0.00 \"days\"");  // a quoted d is no date
  lxw_format* bold = workbook_add_format(wb);
  format_set_bold(bold);

  const char* headers[] = {"id", "weight", "name", "visit", "stamp", "flag", "total", "label"};
  for (int c = 0; c < 8; ++c) worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), headers[c], nullptr);
  // Two headers are numbers. The whole one must give the label "2020" without a decimal point.
  worksheet_write_number(ws, 0, 8, 2020, nullptr);
  worksheet_write_number(ws, 0, 9, 2.5, nullptr);
  // column 10 has no header
  worksheet_write_string(ws, 0, 11, "mixed", nullptr);
  worksheet_write_string(ws, 0, 12, "clock", nullptr);
  lxw_datetime header_date = {2021, 5, 6, 0, 0, 0};
  // A header cell with a date format must become the text "2021-05-06", not its serial.
  worksheet_write_datetime(ws, 0, 13, &header_date, date);
  worksheet_write_string(ws, 0, 14, "amount", nullptr);

  // id: whole numbers -> Int
  for (int r = 1; r <= 4; ++r) worksheet_write_number(ws, static_cast<lxw_row_t>(r), 0, r, nullptr);
  // weight: a gap in row 3 -> Float with one missing
  worksheet_write_number(ws, 1, 1, 1.5, nullptr);
  // Sheet row 3 is left out, so the value at index 2 is missing.
  worksheet_write_number(ws, 2, 1, 2.25, nullptr);
  worksheet_write_number(ws, 4, 1, -3.5, nullptr);
  // name: shared strings, a rich string, a gap
  worksheet_write_string(ws, 1, 2, "Anna", nullptr);
  worksheet_write_string(ws, 2, 2, "J\xC3\xB6rg", nullptr);
  // Each tuple pairs a format with its piece of text, and a null pointer must end the list. The
  // reader has to join the pieces into "Boldface".
  lxw_rich_string_tuple f1 = {bold, const_cast<char*>("Bold")};
  lxw_rich_string_tuple f2 = {nullptr, const_cast<char*>("face")};
  lxw_rich_string_tuple* rich[] = {&f1, &f2, nullptr};
  worksheet_write_rich_string(ws, 3, 2, rich, nullptr);
  // visit: custom date format, including both sides of the phantom 1900-02-29
  lxw_datetime d1 = {2020, 1, 31, 0, 0, 0}, d2 = {1999, 12, 31, 0, 0, 0};
  worksheet_write_datetime(ws, 1, 3, &d1, date);
  worksheet_write_datetime(ws, 2, 3, &d2, date);
  worksheet_write_number(ws, 3, 3, 59, date);  // serial 59: 1900-02-28
  worksheet_write_number(ws, 4, 3, 61, date);  // serial 61: 1900-03-01
  // stamp: built-in date-time format, times of day -> DateTime
  lxw_datetime t1 = {2020, 1, 31, 12, 30, 0}, t2 = {2021, 2, 28, 0, 0, 1};
  // The time of day in these values is what keeps the column from being narrowed to Date.
  worksheet_write_datetime(ws, 1, 4, &t1, stamp);
  worksheet_write_datetime(ws, 2, 4, &t2, stamp);
  // flag: booleans
  worksheet_write_boolean(ws, 1, 5, 1, nullptr);
  // Row 3 is skipped; the gap must read as missing, not as false.
  worksheet_write_boolean(ws, 2, 5, 0, nullptr);
  worksheet_write_boolean(ws, 4, 5, 1, nullptr);
  // total: formulas, read as their cached numbers
  for (int r = 1; r <= 4; ++r) worksheet_write_formula_num(ws, static_cast<lxw_row_t>(r), 6, "=A2*2", nullptr, 2.0 * r);
  // label: formulas with cached texts
  worksheet_write_formula_str(ws, 1, 7, "=IF(A2>1,\"no\",\"yes\")", nullptr, "yes");
  // Rows 3 and 4 get no formula, so the last two values of the label column are missing.
  worksheet_write_formula_str(ws, 2, 7, "=IF(A3>1,\"no\",\"yes\")", nullptr, "no");
  // header 2020 and 2.5 columns
  worksheet_write_number(ws, 1, 8, 10, nullptr);
  worksheet_write_number(ws, 2, 9, 0.125, nullptr);
  // column 10 (no header): one value in row 3
  worksheet_write_string(ws, 2, 10, "only here", nullptr);
  // mixed
  worksheet_write_number(ws, 1, 11, 1, nullptr);
  worksheet_write_string(ws, 2, 11, "x", nullptr);
  worksheet_write_boolean(ws, 3, 11, 1, nullptr);
  worksheet_write_number(ws, 4, 11, 2.5, nullptr);
  // clock: a time format ([$-409] is a locale tag, not a part)
  worksheet_write_number(ws, 1, 12, 0.5, clock);
  // 0.27114583... of 86,400 seconds is 23,427 s, that is 6 h, 30 min and 27 s. The fraction has no
  // exact double, so the reader has to round.
  worksheet_write_number(ws, 2, 12, 0.2711458333333333, clock);  // 06:30:27
  // date header column
  worksheet_write_number(ws, 1, 13, 7, nullptr);
  // amount: a number format with a quoted "days"
  worksheet_write_number(ws, 1, 14, 12.5, money);
  // a formatted blank far below: no value, so no rows
  worksheet_write_blank(ws, 40, 3, date);
  // Closing writes the file and frees wb with its sheets and formats; none of them may be used
  // afterwards.
  EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
  return path;
}

// Writes and reads the workbook once for the whole suite. The tests share the resulting table and
// the raw bytes and only read them; a test that changes the file, such as the one for 1904, works
// on its own copy.
class XlsxKinds : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fs::path p = write_kinds_workbook();
    table_ = new Table(read_xlsx(p));
    // The bytes are kept as well, for the read from memory and for the patched copy, because the
    // file is removed right after.
    bytes_ = new std::string(xlsx_slurp(p));
    fs::remove(p);
  }
  static void TearDownTestSuite() {
    delete table_;
    delete bytes_;
  }
  // Looks a column up by label, so the tests do not depend on its position. Columns with an empty
  // or numeric label are reached by index instead.
  static const Column& col(const std::string& label) {
    const Column* c = table_->find(label);
    EXPECT_NE(c, nullptr) << label;
    return *c;
  }
  // Pointers rather than objects, so that they are created and deleted in the suite's hooks and
  // not during static initialization.
  static Table* table_;
  static std::string* bytes_;
};
Table* XlsxKinds::table_ = nullptr;
std::string* XlsxKinds::bytes_ = nullptr;

TEST_F(XlsxKinds, LabelsComeFromTheFirstRowOfTheFirstSheet) {
  // Column 10 has no header but holds a value further down, so it is kept under an empty label.
  // Numbers and dates among the headers appear as text.
  EXPECT_EQ(table_->column_labels(),
            (std::vector<std::string>{"id", "weight", "name", "visit", "stamp", "flag", "total", "label", "2020", "2.5",
                                      "", "mixed", "clock", "2021-05-06", "amount"}));
  // Four data rows: the formatted blank cell in row 41 adds none.
  EXPECT_EQ(table_->rows(), 4u);
}

TEST_F(XlsxKinds, NumbersBooleansAndTexts) {
  const Column& id = col("id");
  // The file stores 1 to 4 as plain numbers; the column is Int because all of them are whole.
  ASSERT_EQ(id.kind(), ValueKind::Int);
  EXPECT_EQ(id.int_data(), (std::vector<std::int64_t>{1, 2, 3, 4}));
  EXPECT_FALSE(id.has_nulls());

  const Column& w = col("weight");
  ASSERT_EQ(w.kind(), ValueKind::Float);
  EXPECT_EQ(w.value(0), Value(1.5));
  EXPECT_EQ(w.value(1), Value(2.25));
  // A gap leaves the kind at Float and only marks its row as missing.
  EXPECT_TRUE(w.is_null(2));
  EXPECT_EQ(w.value(3), Value(-3.5));

  const Column& name = col("name");
  ASSERT_EQ(name.kind(), ValueKind::Text);
  EXPECT_EQ(name.value(0), Value(std::string("Anna")));
  EXPECT_EQ(name.value(1), Value(std::string("J\xC3\xB6rg")));
  EXPECT_EQ(name.value(2), Value(std::string("Boldface")));  // rich runs joined
  EXPECT_TRUE(name.is_null(3));

  const Column& flag = col("flag");
  ASSERT_EQ(flag.kind(), ValueKind::Bool);
  EXPECT_EQ(flag.value(0), Value(true));
  EXPECT_EQ(flag.value(1), Value(false));
  EXPECT_TRUE(flag.is_null(2));
  EXPECT_EQ(flag.value(3), Value(true));

  const Column& amount = col("amount");
  ASSERT_EQ(amount.kind(), ValueKind::Float);
  EXPECT_EQ(amount.value(0), Value(12.5));
}

TEST_F(XlsxKinds, DatesFromCustomAndBuiltInFormats) {
  const Column& visit = col("visit");
  // Each serial in the column falls on midnight, so the values are narrowed from DateTime to Date.
  ASSERT_EQ(visit.kind(), ValueKind::Date);
  EXPECT_EQ(visit.value(0), Value(Date{xlsx_day(2020, 1, 31)}));
  EXPECT_EQ(visit.value(1), Value(Date{xlsx_day(1999, 12, 31)}));
  // The serials 59 and 61 stand next to the nonexistent day 60; the two resulting dates are just
  // one day apart.
  EXPECT_EQ(visit.value(2), Value(Date{xlsx_day(1900, 2, 28)}));
  EXPECT_EQ(visit.value(3), Value(Date{xlsx_day(1900, 3, 1)}));

  const Column& stamp = col("stamp");
  ASSERT_EQ(stamp.kind(), ValueKind::DateTime);
  EXPECT_EQ(stamp.value(0), Value(DateTime{xlsx_micros(2020, 1, 31, 12, 30, 0)}));
  EXPECT_EQ(stamp.value(1), Value(DateTime{xlsx_micros(2021, 2, 28, 0, 0, 1)}));
  // Rows 3 and 4 have no stamp.
  EXPECT_TRUE(stamp.is_null(2));

  const Column& clock = col("clock");
  // A time format without a date part gives texts of the form hh:mm:ss, not DateTime values.
  ASSERT_EQ(clock.kind(), ValueKind::Text);
  EXPECT_EQ(clock.value(0), Value(std::string("12:00:00")));
  EXPECT_EQ(clock.value(1), Value(std::string("06:30:27")));
}

TEST_F(XlsxKinds, FormulasGiveTheirCachedValues) {
  const Column& total = col("total");
  ASSERT_EQ(total.kind(), ValueKind::Int);
  // The same formula, =A2*2, was written in each row and would compute to 2 everywhere. The values
  // 2, 4, 6 and 8 can only come from the cached results.
  EXPECT_EQ(total.int_data(), (std::vector<std::int64_t>{2, 4, 6, 8}));
  const Column& label = col("label");
  ASSERT_EQ(label.kind(), ValueKind::Text);
  EXPECT_EQ(label.value(0), Value(std::string("yes")));
  EXPECT_EQ(label.value(1), Value(std::string("no")));
  EXPECT_TRUE(label.is_null(2));
}

TEST_F(XlsxKinds, SparseColumnsAndMixedValues) {
  // Columns 8 to 10 are fetched by index: their labels are "2020", "2.5" and the empty text.
  EXPECT_EQ(table_->column(8).value(0), Value(std::int64_t{10}));
  EXPECT_EQ(table_->column(9).value(1), Value(0.125));
  const Column& unnamed = table_->column(10);
  ASSERT_EQ(unnamed.kind(), ValueKind::Text);
  // The single value among four rows has to land in its own row, index 1, with the others missing.
  EXPECT_EQ(unnamed.count_valid(), 1u);
  EXPECT_EQ(unnamed.value(1), Value(std::string("only here")));

  const Column& mixed = col("mixed");
  // Numbers, a text and a boolean share the column, so the values keep their own types instead of
  // being turned into text.
  ASSERT_EQ(mixed.kind(), ValueKind::Mixed);
  EXPECT_EQ(mixed.value(0), Value(std::int64_t{1}));  // a whole number stays an integer
  EXPECT_EQ(mixed.value(1), Value(std::string("x")));
  EXPECT_EQ(mixed.value(2), Value(true));
  EXPECT_EQ(mixed.value(3), Value(2.5));
}

// Compares whole tables, so labels, kinds, values and gaps must all match between the two entry
// points.
TEST_F(XlsxKinds, MemoryAndFileReadsAgree) { EXPECT_EQ(read_bytes(*bytes_), *table_); }

TEST_F(XlsxKinds, The1904DateSystemShiftsSerials) {
  // The same serials in a 1904 workbook: 1462 days later.
  const fs::path p = temp_path("1904.xlsx");
  { std::ofstream(p, std::ios::binary) << *bytes_; }
  int e = 0;
  // The archive just written from the shared bytes is opened for change; flag 0 neither creates
  // nor truncates it.
  zip_t* z = zip_open(p.c_str(), 0, &e);
  ASSERT_NE(z, nullptr);
  const zip_int64_t idx = zip_name_locate(z, "xl/workbook.xml", 0);
  ASSERT_GE(idx, 0);
  zip_stat_t st;
  // Gives the unpacked size, so that the buffer fits the whole part and one read can fill it.
  zip_stat_index(z, static_cast<zip_uint64_t>(idx), 0, &st);
  std::string wb(st.size, '\0');
  zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(idx), 0);
  ASSERT_EQ(zip_fread(f, wb.data(), st.size), static_cast<zip_int64_t>(st.size));
  zip_fclose(f);
  const std::size_t at = wb.find("<workbookPr");
  ASSERT_NE(at, std::string::npos);
  // Adds the attribute right behind the element's name and leaves the attributes already there in
  // place. The leading space separates it from the name.
  wb.insert(at + std::strlen("<workbookPr"), " date1904=\"1\"");
  // The buffer stays with the caller, so wb must remain unchanged until zip_close has written the
  // archive.
  zip_source_t* s = zip_source_buffer(z, wb.data(), wb.size(), 0);
  ASSERT_EQ(zip_file_replace(z, static_cast<zip_uint64_t>(idx), s, 0), 0);
  ASSERT_EQ(zip_close(z), 0);
  const Table t = read_xlsx(p);
  fs::remove(p);
  const Column* visit = t.find("visit");
  ASSERT_NE(visit, nullptr);
  // In the 1900 system 1904-01-01 has the serial 1462, and in the 1904 system it has 0; the
  // unchanged serial 43861 thus names a day 1462 days later.
  EXPECT_EQ(visit->value(0), Value(Date{xlsx_day(2020, 1, 31) + 1462}));
  // Serial 59 and 61 are ordinary days in 1904: no phantom leap day.
  EXPECT_EQ(visit->value(2), Value(Date{xlsx_day(1904, 1, 1) + 59}));
  EXPECT_EQ(visit->value(3), Value(Date{xlsx_day(1904, 1, 1) + 61}));
  // The shift applies to whole days, so the time 12:30 stays as it was.
  EXPECT_EQ(t.find("stamp")->value(0), Value(DateTime{xlsx_micros(2020, 1, 31, 12, 30, 0) + 1462 * 86'400'000'000LL}));
}

// Hand-made archives: what libxlsxwriter never writes.

TEST(XlsxHandMade, InlineStringsErrorsAndCellsWithoutReferences) {
  // In row 1 the phonetic text PHON must not become part of "b c". Row 2 has no number and follows
  // row 1. Row 5 names its cells out of order: B5, then one without a reference, which becomes C5,
  // then A5.
  const std::string rows =
      R"(<row r="1"><c t="inlineStr"><is><t>a</t></is></c><c t="inlineStr"><is><r><t>b</t></r><r><t xml:space="preserve"> c</t></r><rPh><t>PHON</t></rPh></is></c><c r="D1" t="inlineStr"><is><t>d</t></is></c></row>)"
      R"(<row><c><v>1</v></c><c t="e"><v>#N/A</v></c><c t="str"><f>X</f><v>line_x000D_break</v></c><c t="d"><v>2020-02-29T06:00:00</v></c></row>)"
      R"(<row r="5"><c r="B5" t="e"><v>#DIV/0!</v></c><c><v>2.5E1</v></c><c r="A5" s="3"><v>3</v></c></row>)";
  const Table t = read_bytes(one_sheet_xlsx(rows));
  // Cells without r follow the one before: A, B, C; then D1 named; a gap at column C is none.
  EXPECT_EQ(t.column_labels(), (std::vector<std::string>{"a", "b c", "", "d"}));
  ASSERT_EQ(t.rows(), 4u);  // rows 2..5; rows 3 and 4 hold nothing
  const Column& a = t.column(0);
  ASSERT_EQ(a.kind(), ValueKind::Int);
  EXPECT_EQ(a.value(0), Value(std::int64_t{1}));
  // These are sheet rows 3 and 4, which the file skips; they are kept as empty rows so that row 5
  // stays at index 3.
  EXPECT_TRUE(a.is_null(1));
  EXPECT_TRUE(a.is_null(2));
  EXPECT_EQ(a.value(3), Value(std::int64_t{3}));  // style 3 without styles.xml: a number
  // Error cells are missing; the value after B5 (no r) lands in C5.
  EXPECT_EQ(t.column(1).count_valid(), 0u);
  // _x000D_ is the way the format writes a carriage return inside a text, and it must come back as
  // that one character.
  EXPECT_EQ(t.column(2).value(0), Value(std::string("line\rbreak")));
  // 2.5E1 is 25, a whole number despite its spelling, and so an integer in this Mixed column.
  EXPECT_EQ(t.column(2).value(3), Value(std::int64_t{25}));
  EXPECT_EQ(t.column(2).kind(), ValueKind::Mixed);
  // A cell of type d holds an ISO text instead of a serial and needs no date style. Its time,
  // 06:00, keeps the column DateTime.
  EXPECT_EQ(t.column(3).value(0), Value(DateTime{xlsx_micros(2020, 2, 29, 6, 0, 0)}));
}

// The order of the sheet elements decides. The first is a chart sheet and is passed over, so the
// second, rId2, is read, although both its sheet id and its file name would sort after those of
// rId1.
TEST(XlsxHandMade, FirstSheetInWorkbookOrderNotByFileName) {
  // The target of rId2 starts with a slash and counts from the root of the archive, while the
  // others are relative to the folder xl.
  const std::string bytes = make_zip({
      {"_rels/.rels", kRootRels},
      {"xl/workbook.xml", workbook_xml(R"(<sheet name="Chart" sheetId="3" r:id="rId3"/>)"
                                       R"(<sheet name="Second" sheetId="2" r:id="rId2"/>)"
                                       R"(<sheet name="First" sheetId="1" r:id="rId1"/>)")},
      {"xl/_rels/workbook.xml.rels", rels_xml(rel("rId1", "worksheet", "worksheets/sheet1.xml") +
                                              rel("rId2", "worksheet", "/xl/worksheets/sheet2.xml") +
                                              rel("rId3", "chartsheet", "chartsheets/sheet1.xml"))},
      {"xl/worksheets/sheet1.xml", sheet_xml(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>wrong</t></is></c></row>)")},
      {"xl/worksheets/sheet2.xml", sheet_xml(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>right</t></is></c></row>)")},
  });
  EXPECT_EQ(read_bytes(bytes).column_labels(), std::vector<std::string>{"right"});
}

TEST(XlsxHandMade, PrefixedNamesStylesAndSharedStrings) {
  // Some producers prefix every element; the 1904 flag may read "true".
  const std::string sheet =
      R"(<?xml version="1.0"?><x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>)"
      R"(<x:row r="2"><x:c r="B2" t="s"><x:v>0</x:v></x:c><x:c r="C2" t="s"><x:v>1</x:v></x:c></x:row>)"
      R"(<x:row r="3"><x:c r="B3" s="1"><x:v>0</x:v></x:c><x:c r="C3" s="2"><x:v>1.25</x:v></x:c></x:row>)"
      R"(</x:sheetData></x:worksheet>)";
  // A cell's s attribute indexes cellXfs, whose entry names a number format. Style 1 leads to id
  // 170, a date; style 2 leads to id 14, a built-in date that this file defines anew.
  const std::string styles =
      R"(<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
      R"(<numFmts count="1"><numFmt numFmtId="14" formatCode="0.00"/><numFmt numFmtId="170" formatCode="dd/mm/yyyy;@"/></numFmts>)"
      R"(<cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="170"/><xf numFmtId="14"/></cellXfs></styleSheet>)";
  // The second string consists of two runs, which must be joined with the leading space of " much"
  // kept.
  const std::string strings =
      R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
      R"(<si><t>when</t></si><si><r><t>how</t></r><r><t> much</t></r></si></sst>)";
  // The rows argument stays empty because the first extra replaces the whole sheet part.
  const std::string bytes = one_sheet_xlsx(
      "",
      {{"xl/worksheets/sheet1.xml", sheet},
       {"xl/styles.xml", styles},
       {"xl/sharedStrings.xml", strings},
       {"xl/workbook.xml",
        workbook_xml(R"(<sheet name="Data" sheetId="1" r:id="rId1"/>)", R"(<workbookPr date1904="true"/>)")}},
      rel("rId2", "styles", "styles.xml") + rel("rId3", "sharedStrings", "sharedStrings.xml"));
  const Table t = read_bytes(bytes);
  // Column A holds nothing but is kept; the header is the first row that holds a value.
  EXPECT_EQ(t.column_labels(), (std::vector<std::string>{"", "when", "how much"}));
  ASSERT_EQ(t.rows(), 1u);
  // The serial 0 is the first day of the 1904 system; it appears only if the flag's spelling
  // "true" is understood.
  EXPECT_EQ(t.column(1).value(0), Value(Date{xlsx_day(1904, 1, 1)}));
  // Id 14 redefined by the file as "0.00": the file's code wins over the built-in date.
  EXPECT_EQ(t.column(2).value(0), Value(1.25));
}

// Damaged and hostile files, each with its message.

std::string zip_bomb_xlsx() {
  // 20 MiB of one repeated row packs to a few tens of KiB: far beyond the ratio limit.
  std::string rows = "<row><c><v>1</v></c></row>";
  // Reserving the 20 MiB up front spares the repeated copying that growth by small pieces would
  // cause.
  std::string big;
  big.reserve(20u << 20);
  while (big.size() < (20u << 20)) big += rows;
  return one_sheet_xlsx(big);
}

// Makes the central directory and local header of `part` declare a smaller unpacked size.
std::string understate_size(std::string zip, const std::string& part, std::uint32_t size) {
  // Walks over the places where the 4-byte signature occurs, reads the length of the name there,
  // and overwrites the size only where the name equals part. The offsets are passed in because the
  // two kinds of header are laid out differently.
  auto patch = [&](const char* sig, std::size_t name_len_at, std::size_t name_at, std::size_t size_at) {
    for (std::size_t at = zip.find(sig, 0, 4); at != std::string::npos; at = zip.find(sig, at + 4, 4)) {
      std::uint16_t len;
      // memcpy is used because the field may lie at an odd address. Reading it straight into an
      // integer presumes a little-endian machine, like the zip format itself.
      std::memcpy(&len, zip.data() + at + name_len_at, 2);
      if (zip.compare(at + name_at, len, part) == 0 && len == part.size())
        std::memcpy(zip.data() + at + size_at, &size, 4);
    }
  };
  // In the central directory the unpacked size is at 24, the name's length at 28 and the name at
  // 46; in the local header the same fields are at 22, 26 and 30. Both are changed, so the two
  // declarations agree.
  patch("PK\x01\x02", 28, 46, 24);
  patch("PK\x03\x04", 26, 30, 22);
  return zip;
}

TEST(XlsxErrors, EachDamageHasItsMessage) {
  // The intact workbook that the truncated and the understated case are made from.
  const std::string good = one_sheet_xlsx(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>x</t></is></c></row>)");
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  // Several cases sit right at a border: column XFE is the one after the last, XFD, and row
  // 1048577 is one past the last. 12abc begins like a number, and 2021-02-30 is well-formed but no
  // day. The shared string case has no string table at all, hence "3 of 0".
  const std::vector<Case> cases = {
      {"not a zip", "name,age\nAnna,3\n", "no zip archive"},
      {"empty file", "", "the file is empty"},
      {"truncated", good.substr(0, good.size() / 2), "no zip archive; the file may be truncated"},
      {"no workbook", make_zip({{"_rels/.rels", kRootRels}, {"xl/other.xml", "<a/>"}}),
       "the part 'xl/workbook.xml' is missing"},
      {"no workbook rels",
       make_zip({{"xl/workbook.xml", workbook_xml(R"(<sheet name="Data" sheetId="1" r:id="rId1"/>)")}}),
       "relationships are missing (part 'xl/_rels/workbook.xml.rels')"},
      {"broken sheet XML", one_sheet_xlsx("<row><c><v>1</v></row>"),
       "broken XML in the part 'xl/worksheets/sheet1.xml'"},
      {"broken workbook XML", one_sheet_xlsx("", {{"xl/workbook.xml", "<workbook><sheets>"}}),
       "broken XML in the part 'xl/workbook.xml'"},
      {"missing sheet part",
       make_zip({{"_rels/.rels", kRootRels},
                 {"xl/workbook.xml", workbook_xml(R"(<sheet name="Data" sheetId="1" r:id="rId1"/>)")},
                 {"xl/_rels/workbook.xml.rels", rels_xml(rel("rId1", "worksheet", "worksheets/sheet1.xml"))}}),
       "the sheet 'Data' is missing (part 'xl/worksheets/sheet1.xml')"},
      {"no sheets", one_sheet_xlsx("", {{"xl/workbook.xml", workbook_xml("")}}), "the workbook lists no sheet"},
      {"only a chart sheet",
       one_sheet_xlsx("", {{"xl/_rels/workbook.xml.rels", rels_xml(rel("rId1", "chartsheet", "c.xml"))}}),
       "the workbook has no worksheet"},
      {"shared string out of range", one_sheet_xlsx(R"(<row><c t="s"><v>3</v></c></row>)"),
       "cell A1 refers to shared string 3 of 0"},
      {"bad number", one_sheet_xlsx(R"(<row><c r="B2"><v>12abc</v></c></row>)"),
       "cell B2 holds an invalid number '12abc'"},
      {"bad reference", one_sheet_xlsx(R"(<row><c r="XFE1"><v>1</v></c></row>)"), "invalid reference 'XFE1'"},
      {"bad row number", one_sheet_xlsx(R"(<row r="1048577"><c><v>1</v></c></row>)"), "row number is out of range"},
      {"bad boolean", one_sheet_xlsx(R"(<row><c t="b"><v>2</v></c></row>)"), "invalid boolean '2'"},
      {"bad date", one_sheet_xlsx(R"(<row><c t="d"><v>2021-02-30</v></c></row>)"), "invalid date '2021-02-30'"},
      {"unknown type", one_sheet_xlsx(R"(<row><c t="q"><v>1</v></c></row>)"), "unknown type 'q'"},
      {"zip bomb", zip_bomb_xlsx(), "refused as a possible zip bomb"},
      // A lying size field: inflating stops at the declared size and notices the rest.
      {"size understated", understate_size(good, "xl/worksheets/sheet1.xml", 10),
       "the part 'xl/worksheets/sheet1.xml' unpacks beyond its declared size"},
  };
  // The prefix shows that the error names the file given by the caller, and the second check that
  // it names this damage.
  for (const Case& c : cases) {
    const std::string msg = read_error(c.bytes);
    EXPECT_THAT(msg, StartsWith("Reading 'bad.xlsx': ")) << c.what;
    EXPECT_THAT(msg, HasSubstr(c.message)) << c.what;
  }
}

TEST(XlsxErrors, SheetsAreBoundByTheirCellsAndMemoryNotByTheirXml) {
  // Cell references, as spreadsheet programs write them, make a sheet's XML many times its cells:
  // here 1,200 cells in some 40 KB, against a byte limit that only the small parts fit.
  std::string rows;
  // Gives 400 rows of three cells, each with its reference written out. The first row becomes the
  // header, so 399 remain as data.
  for (int r = 1; r <= 400; ++r) {
    rows += "<row r=\"" + std::to_string(r) + "\">";
    for (const char* c : {"A", "B", "C"}) rows += "<c r=\"" + std::string(c) + std::to_string(r) + "\"><v>7</v></c>";
    rows += "</row>";
  }
  const std::string styles_rel = rel("rId2", "styles", "styles.xml");
  // Adds up the sizes of the parts the limit has to cover apart from the styles; the 200 bytes
  // added below leave room for the short styles part but not for the padded one.
  const std::size_t small_parts = kRootRels.size() +
                                  workbook_xml(R"(<sheet name="Data" sheetId="1" r:id="rId1"/>)").size() +
                                  rels_xml(rel("rId1", "worksheet", "worksheets/sheet1.xml") + styles_rel).size();
  Limits small;
  small.max_unpacked_bytes = small_parts + 200;
  const std::string styles =
      R"(<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"/>)";
  const std::string wide = one_sheet_xlsx(rows, {{"xl/styles.xml", styles}}, styles_rel);
  XlsxWork work;
  // Passing work makes the reader report how many cells it kept and how many bytes it streamed,
  // which the table alone cannot show.
  const Table t = read_xlsx_bytes(wide.data(), wide.size(), "wide.xlsx", small, &work);
  EXPECT_EQ(t.rows(), 399u);
  EXPECT_EQ(t.cols(), 3u);
  EXPECT_EQ(work.cells, 1200u);
  // The sheet's XML is more than twenty times the byte limit, and the read still succeeds, so
  // streamed bytes cannot count towards that limit.
  EXPECT_GT(work.streamed_bytes, 20 * small.max_unpacked_bytes);
  // A part read whole is still held to the byte limit: its size is the memory it takes.
  const std::string big_styles = one_sheet_xlsx(
      rows, {{"xl/styles.xml", styles.substr(0, styles.size() - 2) + ">" + std::string(400, ' ') + "</styleSheet>"}},
      styles_rel);
  // The padding is 400 spaces, more than the 200 bytes of room, and it means nothing as XML; it is
  // the unpacked size alone that is refused.
  EXPECT_THAT(read_error(big_styles, "bad.xlsx", small), HasSubstr("unpacks to more than"));

  // Real amplifiers are still refused, by their cells or by the memory their texts take, as
  // soon as the bound is passed: 1,200 texts of a kilobyte against a memory limit of 1 MiB.
  std::string texts;
  for (int r = 1; r <= 400; ++r) {
    texts += "<row>";
    // 1,200 texts of 1,000 characters make 1.2 million bytes against 1,048,576, so the bound is
    // passed at about the 1,049th text or earlier.
    for (int c = 0; c < 3; ++c) texts += R"(<c t="inlineStr"><is><t>)" + std::string(1000, 'x') + "</t></is></c>";
    texts += "</row>";
  }
  const std::string wordy = one_sheet_xlsx(texts);
  Limits tight;
  tight.max_cell_memory = 1 << 20;
  XlsxWork refused;
  try {
    // The counts in refused can still be read after the exception, since the caller owns the
    // object.
    read_xlsx_bytes(wordy.data(), wordy.size(), "bad.xlsx", tight, &refused);
    ADD_FAILURE() << "read";
  } catch (const ReadError& e) {
    EXPECT_THAT(e.what(), HasSubstr("cells and texts take more than the 1 MiB of memory"));
  }
  // Stopped at the cell that passed the bound, not at the end of the sheet: a check made only
  // once the sheet is read would have kept all 1,200.
  EXPECT_LT(refused.cells, 1100u);
  // The bound may be passed by the cell that trips it, so a small margin above 1 MiB is allowed.
  EXPECT_LE(refused.peak_cell_memory, (1u << 20) + 2048);
  // The same bytes are read under the default limits, so the refusal came from the tight limit and
  // not from the file.
  EXPECT_NO_THROW(read_xlsx_bytes(wordy.data(), wordy.size(), "ok.xlsx", Limits{}));
}

// Two cells at opposite corners span 1,048,575 data rows by 16,384 columns, some 17 thousand
// million cells. The size has to be checked from the span before a table of that shape is
// allocated.
TEST(XlsxErrors, HugeSparseSheetIsRefusedNotAllocated) {
  const std::string bytes =
      one_sheet_xlsx(R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="1048576"><c r="XFD1048576"><v>1</v></c></row>)");
  EXPECT_THAT(read_error(bytes), HasSubstr("1048575 rows by 16384 columns, more than the 50000000 cells"));
}

TEST(XlsxErrors, OversizedSheetsAreRefusedBeforeTheyAreRead) {
  // A 7.5 MB workbook of 1,048,575 rows once took 6.7 GB and 69 s before failing. The declared
  // dimension refuses it at once; a dimension that understates is caught as the cells come.
  std::string many;
  // These cells carry no references, so their positions come from counting.
  for (int r = 1; r <= 400; ++r) many += "<row><c><v>1</v></c><c><v>2</v></c><c><v>3</v></c></row>";
  // The dimension goes before sheetData, so a reader going through the part in order meets the
  // declared span before the first cell.
  const auto sheet = [](const std::string& dimension, const std::string& rows) {
    return R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
           dimension + "<sheetData>" + rows + "</sheetData></worksheet>";
  };
  Limits small;
  // Equals 200 data rows of three columns. With the header that is 603 cells; the 604th opens data
  // row 201, where 201 * 3 = 603 passes the limit.
  small.max_cells = 600;
  struct Case {
    const char* what;
    std::string bytes;
    Limits limits;
    const char* message;
  };
  // AV is column 48, and 1,048,575 * 48 = 50,331,600 is just over the default of 50,000,000. The
  // second sheet claims three columns by two rows but holds 400 rows, so its claim cannot be
  // relied on. The third gives no dimension at all.
  const Case cases[] = {
      {"declared",
       one_sheet_xlsx("", {{"xl/worksheets/sheet1.xml",
                            sheet(R"(<dimension ref="A1:AV1048576"/>)", "<row><c><v>1</v></c></row>")}}),
       Limits{}, "the first sheet declares that it spans 1048575 rows by 48 columns, more than the 50000000 cells"},
      {"understated", one_sheet_xlsx("", {{"xl/worksheets/sheet1.xml", sheet(R"(<dimension ref="A1:C2"/>)", many)}}),
       small, "the first sheet spans at least 201 rows by 3 columns, more than the 600 cells"},
      {"undeclared", one_sheet_xlsx(many), small,
       "the first sheet spans at least 201 rows by 3 columns, more than the 600 cells"},
  };
  for (const Case& c : cases) {
    // A fresh counter for each case, read after the exception to see how far the reader got.
    XlsxWork work;
    try {
      read_xlsx_bytes(c.bytes.data(), c.bytes.size(), "bad.xlsx", c.limits, &work);
      ADD_FAILURE() << c.what << ": read";
    } catch (const ReadError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.what;
    }
    // Refused when it was known to be too large: the declared span before any cell (a check of
    // the span alone would keep the one cell), the others at the 604th of 1,200 cells (the cell
    // that passes 600; a check at the sheet's end would keep all 1,200).
    EXPECT_EQ(work.cells, c.limits.max_cells == small.max_cells ? 604u : 0u) << c.what;
  }
  // Within the limits the same sheet is read whole.
  const std::string fits =
      one_sheet_xlsx("", {{"xl/worksheets/sheet1.xml", sheet(R"(<dimension ref="A1:C400"/>)", many)}});
  // 1,200 cells under the default limits: one header row and 399 data rows.
  EXPECT_EQ(read_xlsx_bytes(fits.data(), fits.size(), "ok.xlsx", Limits{}).rows(), 399u);
}

TEST(XlsxErrors, MissingFileNamesThePath) {
  try {
    // Uses the overload that takes a path, where the message names the whole path instead of a
    // name given by the caller.
    read_xlsx(fs::path("/nonexistent/dir/data.xlsx"));
    FAIL() << "no error";
  } catch (const ReadError& e) {
    EXPECT_THAT(e.what(), StartsWith("Reading '/nonexistent/dir/data.xlsx': the file cannot be opened"));
  }
}

// The shared rules of both readers.

TEST(WorkbookRules, FormatCodes) {
  struct Case {
    const char* code;
    FormatClass expected;
  };
  // A d counts only outside quotes, escapes and brackets, so "days", \d and [Red] stay numbers,
  // while the bracketed [h] is elapsed hours and a time. An m is a month by itself but minutes
  // beside h or s. One date part is enough for Date even with a time, and only the first section
  // decides, as in 0;[Red]yyyy.
  const Case cases[] = {
      {"General", FormatClass::Number},
      {"0.00", FormatClass::Number},
      {"#,##0 \"days\"", FormatClass::Number},
      {"0.0\\d", FormatClass::Number},
      {"[Red]0.00", FormatClass::Number},
      {"_(* #,##0_)", FormatClass::Number},
      {"@", FormatClass::Number},
      {"yyyy-mm-dd", FormatClass::Date},
      {"d mmm yyyy", FormatClass::Date},
      {"mmm", FormatClass::Date},
      {"[$-407]dd/mm/yyyy;@", FormatClass::Date},
      {"yyyy-mm-dd hh:mm", FormatClass::Date},
      {"hh:mm:ss", FormatClass::Time},
      {"mm:ss.0", FormatClass::Time},
      {"[h]:mm", FormatClass::Time},
      {"h:mm AM/PM", FormatClass::Time},
      {"0;[Red]yyyy", FormatClass::Number},
      {"\"date: \"0", FormatClass::Number},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_format_code(c.code), c.expected) << c.code;
  EXPECT_EQ(classify_builtin_format(14), FormatClass::Date);
  // Format 22 shows both a date and a time, and like the custom codes it counts as Date.
  EXPECT_EQ(classify_builtin_format(22), FormatClass::Date);
  EXPECT_EQ(classify_builtin_format(20), FormatClass::Time);
  EXPECT_EQ(classify_builtin_format(47), FormatClass::Time);
  // 31 and 57 lie in the ranges of built-in ids that stand for East Asian date formats.
  EXPECT_EQ(classify_builtin_format(31), FormatClass::Date);
  EXPECT_EQ(classify_builtin_format(57), FormatClass::Date);
  EXPECT_EQ(classify_builtin_format(0), FormatClass::Number);
  EXPECT_EQ(classify_builtin_format(49), FormatClass::Number);
  // Ids from 164 on are for the formats a file defines itself, so without a code such an id says
  // nothing about dates.
  EXPECT_EQ(classify_builtin_format(164), FormatClass::Number);
}

TEST(WorkbookRules, DateSerials) {
  // Filled by each successful call below and used again; after a refused serial only the returned
  // false is checked.
  DateTime t;
  ASSERT_TRUE(serial_to_datetime(1, DateSystem::D1900, t));
  EXPECT_EQ(t.micros, xlsx_micros(1900, 1, 1, 0, 0, 0));
  // Up to 59, serial n is day n counted from 1899-12-31. From 61 on the count is one too high,
  // because the system gives the number 60 to a day that did not exist.
  ASSERT_TRUE(serial_to_datetime(59, DateSystem::D1900, t));
  EXPECT_EQ(t.micros, xlsx_micros(1900, 2, 28, 0, 0, 0));
  EXPECT_FALSE(serial_to_datetime(60, DateSystem::D1900, t));  // 1900-02-29 never was
  // A time of day on the nonexistent day is refused just like the day itself.
  EXPECT_FALSE(serial_to_datetime(60.5, DateSystem::D1900, t));
  ASSERT_TRUE(serial_to_datetime(61, DateSystem::D1900, t));
  EXPECT_EQ(t.micros, xlsx_micros(1900, 3, 1, 0, 0, 0));
  ASSERT_TRUE(serial_to_datetime(43861.75, DateSystem::D1900, t));
  EXPECT_EQ(t.micros, xlsx_micros(2020, 1, 31, 18, 0, 0));
  // 1 ms before midnight is kept; floating noise below a millisecond is not.
  ASSERT_TRUE(serial_to_datetime(43861.0 + 86'399'999.0 / 86'400'000.0, DateSystem::D1900, t));
  EXPECT_EQ(t.micros, xlsx_micros(2020, 1, 31, 23, 59, 59) + 999'000);
  // A tenth of a day is 8,640 s or 2:24:00, but 43861.1 has no exact double; without rounding, the
  // result would be off by a fraction of a millisecond.
  ASSERT_TRUE(serial_to_datetime(43861.1, DateSystem::D1900, t));
  EXPECT_EQ(t.micros, xlsx_micros(2020, 1, 31, 2, 24, 0));
  // The 1904 system starts at 0, where the 1900 system starts at 1.
  ASSERT_TRUE(serial_to_datetime(0, DateSystem::D1904, t));
  EXPECT_EQ(t.micros, xlsx_micros(1904, 1, 1, 0, 0, 0));
  // The last day with a four-digit year; the serial after it is refused.
  ASSERT_TRUE(serial_to_datetime(2958465, DateSystem::D1900, t));
  EXPECT_EQ(t.micros, xlsx_micros(9999, 12, 31, 0, 0, 0));
  EXPECT_FALSE(serial_to_datetime(2958466, DateSystem::D1900, t));
  EXPECT_FALSE(serial_to_datetime(-1, DateSystem::D1900, t));
  EXPECT_FALSE(serial_to_datetime(std::nan(""), DateSystem::D1900, t));
  // 1.0625 days are 25.5 hours.
  EXPECT_EQ(serial_to_time_text(1.0625), "25:30:00");  // elapsed time is not wrapped
}

TEST(WorkbookRules, CellReferences) {
  // Rows and columns come back counted from 0, so C7 gives row 6 and column 2.
  std::uint32_t r = 0, c = 0;
  ASSERT_TRUE(parse_cell_ref("C7", r, c));
  EXPECT_EQ(r, 6u);
  EXPECT_EQ(c, 2u);
  // The last cell of a sheet. X, F and D count 24, 6 and 4: 24 * 676 + 6 * 26 + 4 = 16,384, which
  // is index 16383.
  ASSERT_TRUE(parse_cell_ref("XFD1048576", r, c));
  EXPECT_EQ(r, 1048575u);
  EXPECT_EQ(c, 16383u);
  ASSERT_TRUE(parse_cell_ref("AB1", r, c));
  EXPECT_EQ(c, 27u);
  // The list covers a missing row or column part, row 0, one step past each border, four letters,
  // text after the digits, and the dollar signs and minus that a plain reference may not contain.
  for (const char* bad : {"", "A", "7", "A0", "XFE1", "A1048577", "ABCD1", "A1B", "$A$1", "A-1"})
    EXPECT_FALSE(parse_cell_ref(bad, r, c)) << bad;
  EXPECT_EQ(column_letters(0), "A");
  EXPECT_EQ(column_letters(25), "Z");
  // The letters have no zero digit: after Z comes AA, not BA, which a plain conversion to base 26
  // would get wrong.
  EXPECT_EQ(column_letters(26), "AA");
  EXPECT_EQ(column_letters(16383), "XFD");
}

TEST(WorkbookRules, HeaderTexts) {
  EXPECT_EQ(header_text(Value(2020.0)), "2020");
  EXPECT_EQ(header_text(Value(2.5)), "2.5");
  // The sign of a negative zero must not show in a label.
  EXPECT_EQ(header_text(Value(-0.0)), "0");
  // Too large for a 64-bit integer, so it is written as a double, in exponent form.
  EXPECT_EQ(header_text(Value(1e20)), "1e+20");
  EXPECT_EQ(header_text(Value(std::int64_t{7})), "7");
  EXPECT_EQ(header_text(Value(true)), "True");
  // A missing header gives an empty label, as for the unnamed columns above.
  EXPECT_EQ(header_text(Value(Missing{})), "");
  // At midnight the time is left out; the next case, with a time, shows it in full.
  EXPECT_EQ(header_text(Value(DateTime{xlsx_micros(2021, 5, 6, 0, 0, 0)})), "2021-05-06");
  EXPECT_EQ(header_text(Value(DateTime{xlsx_micros(2021, 5, 6, 7, 8, 9)})), "2021-05-06 07:08:09");
  // Spaces around a label are kept, not trimmed.
  EXPECT_EQ(header_text(Value(std::string(" Age "))), " Age ");
}

TEST(WorkbookRules, ColumnKinds) {
  const Value m = Missing{};
  // Doubles that are all whole become integers, and the gap between them does not prevent it.
  EXPECT_EQ(type_column({Value(1.0), m, Value(-3.0)}).kind(), ValueKind::Int);
  EXPECT_EQ(type_column({Value(1.0), Value(std::int64_t{2}), Value(2.5)}).kind(), ValueKind::Float);
  // Once 2.5 makes the column Float, the value given as an integer must be converted to a double
  // as well.
  EXPECT_EQ(type_column({Value(1.0), Value(std::int64_t{2}), Value(2.5)}).value(1), Value(2.0));
  // 1e300 has no fraction but does not fit a 64-bit integer, so being whole is not enough for Int.
  EXPECT_EQ(type_column({Value(1e300)}).kind(), ValueKind::Float);  // no exact integer
  EXPECT_EQ(type_column({Value(true), m}).kind(), ValueKind::Bool);
  EXPECT_EQ(type_column({Value(std::string("a")), m}).kind(), ValueKind::Text);
  const Column dates = type_column({Value(DateTime{xlsx_micros(2020, 1, 1, 0, 0, 0)}), m});
  ASSERT_EQ(dates.kind(), ValueKind::Date);
  EXPECT_EQ(dates.value(0), Value(Date{xlsx_day(2020, 1, 1)}));
  // Before 1970 the microseconds are negative; the check for midnight and the division into days
  // must hold there too.
  const Column before_1970 = type_column({Value(DateTime{xlsx_micros(1950, 6, 1, 0, 0, 0)})});
  EXPECT_EQ(before_1970.value(0), Value(Date{xlsx_day(1950, 6, 1)}));
  // One second in a single value is enough to keep the whole column DateTime, including the value
  // at midnight.
  const Column stamps = type_column(
      {Value(DateTime{xlsx_micros(2020, 1, 1, 0, 0, 0)}), Value(DateTime{xlsx_micros(2020, 1, 1, 0, 0, 1)})});
  ASSERT_EQ(stamps.kind(), ValueKind::DateTime);
  EXPECT_EQ(stamps.value(0), Value(DateTime{xlsx_micros(2020, 1, 1, 0, 0, 0)}));
  const Column mixed = type_column({Value(3.0), Value(std::string("a")), Value(0.5)});
  ASSERT_EQ(mixed.kind(), ValueKind::Mixed);
  // In a Mixed column the choice is made value by value: 3.0 becomes an integer and 0.5 stays a
  // double.
  EXPECT_EQ(mixed.value(0), Value(std::int64_t{3}));
  EXPECT_EQ(mixed.value(2), Value(0.5));
  // A column without values keeps its length, so it still lines up with the others.
  const Column empty = type_column({m, m});
  EXPECT_EQ(empty.size(), 2u);
  EXPECT_EQ(empty.count_valid(), 0u);
}

TEST(WorkbookRules, TableShape) {
  // Each cell is a row, a column and a value, both counted from 0. They come out of order on
  // purpose: b precedes a, and row 5 precedes row 4.
  std::vector<Cell> cells = {
      {2, 1, Value(std::string("b"))},
      {2, 0, Value(std::string("a"))},  // header row 3
      {3, 0, Value(1.0)},
      {3, 0, Value(2.0)},  // the later one wins
      {5, 3, Value(4.0)},  // beyond the header
      {4, 1, Value(Missing{})},
  };
  const Table t = build_table(cells, "f", Limits{});
  EXPECT_EQ(t.column_labels(), (std::vector<std::string>{"a", "b", "", ""}));
  // Rows 3 to 5 follow the header at row 2. Row 4 holds only a missing value and still counts,
  // because row 5 lies below it.
  ASSERT_EQ(t.rows(), 3u);
  EXPECT_EQ(t.column(0).value(0), Value(std::int64_t{2}));
  // The cell at column 3 widens the table past the two headers, which also creates column 2
  // without any value.
  EXPECT_EQ(t.column(3).value(2), Value(std::int64_t{4}));
  EXPECT_EQ(t.column(1).count_valid(), 0u);
  EXPECT_EQ(t.column(2).count_valid(), 0u);
  // No cells at all is not an error: the result is an empty table.
  EXPECT_EQ(build_table({}, "f", Limits{}).cols(), 0u);
  Limits tiny;
  // The limit applies to the full grid of 3 rows by 4 columns, 12 cells, not to the 6 entries in
  // the list; 11 is thus just too small.
  tiny.max_cells = 11;
  EXPECT_THROW(build_table(cells, "f", tiny), ReadError);
}

}  // namespace

// The .xls reader: the BIFF8 fixtures written by tools/make-xls-fixture (xlwt) and by LibreOffice
// (tools/make-libreoffice-xls-fixtures), and damaged files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/read_error.h"
#include "core/workbook_reader.h"

using namespace tvx;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

namespace fs = std::filesystem;

const fs::path kFixture = fs::path(TVX_TEST_DATA_DIR) / "workbook" / "mixed_kinds.xls";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::int64_t day(int y, unsigned m, unsigned d) { return days_from_civil(y, m, d); }
std::int64_t micros(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
  return day(y, m, d) * 86'400'000'000LL + ((hh * 60LL + mm) * 60 + ss) * 1'000'000LL;
}

class XlsFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { table_ = new Table(read_xls(kFixture)); }
  static void TearDownTestSuite() { delete table_; }
  static const Column& col(const std::string& label) {
    const Column* c = table_->find(label);
    EXPECT_NE(c, nullptr) << label;
    return *c;
  }
  static Table* table_;
};
Table* XlsFixture::table_ = nullptr;

TEST_F(XlsFixture, LabelsAndShapeOfTheFirstSheet) {
  EXPECT_EQ(table_->column_labels(), (std::vector<std::string>{"id", "weight", "name", "visit", "stamp", "flag", "2020",
                                                               "2.5", "clock", "", "mixed"}));
  EXPECT_EQ(table_->rows(), 4u);
}

TEST_F(XlsFixture, NumbersAndTexts) {
  const Column& id = col("id");
  ASSERT_EQ(id.kind(), ValueKind::Int);
  EXPECT_EQ(id.int_data(), (std::vector<std::int64_t>{1, 2, 3, -4}));

  const Column& w = col("weight");
  ASSERT_EQ(w.kind(), ValueKind::Float);
  EXPECT_EQ(w.value(0), Value(1.5));
  EXPECT_EQ(w.value(1), Value(2.25));
  EXPECT_TRUE(w.is_null(2));
  EXPECT_EQ(w.value(3), Value(4.0));  // stored as an integer record, still a float column

  const Column& name = col("name");
  ASSERT_EQ(name.kind(), ValueKind::Text);
  EXPECT_EQ(name.value(0), Value(std::string("Anna")));
  EXPECT_EQ(name.value(1), Value(std::string("J\xC3\xB6rg")));
  EXPECT_TRUE(name.is_null(2));
  EXPECT_EQ(name.value(3), Value(std::string("\xC3\x88ve")));

  EXPECT_EQ(col("2020").int_data(), (std::vector<std::int64_t>{10, 20, 30, 40}));
  const Column& half = col("2.5");
  ASSERT_EQ(half.kind(), ValueKind::Int);  // 7.0, 8.0, 9.0 are whole numbers
  EXPECT_TRUE(half.is_null(1));
  EXPECT_EQ(half.value(2), Value(std::int64_t{8}));

  const Column& unnamed = table_->column(9);
  EXPECT_EQ(unnamed.count_valid(), 1u);
  EXPECT_EQ(unnamed.value(2), Value(std::string("only here")));

  const Column& mixed = col("mixed");
  ASSERT_EQ(mixed.kind(), ValueKind::Mixed);
  EXPECT_EQ(mixed.value(0), Value(std::int64_t{1}));
  EXPECT_EQ(mixed.value(1), Value(std::string("x")));
  EXPECT_EQ(mixed.value(2), Value(2.5));
  EXPECT_TRUE(mixed.is_null(3));
}

TEST_F(XlsFixture, DatesTimesAndBooleans) {
  const Column& visit = col("visit");
  ASSERT_EQ(visit.kind(), ValueKind::Date);
  EXPECT_EQ(visit.value(0), Value(Date{day(2020, 1, 31)}));
  EXPECT_EQ(visit.value(1), Value(Date{day(2021, 2, 28)}));
  EXPECT_TRUE(visit.is_null(2));
  EXPECT_EQ(visit.value(3), Value(Date{day(1999, 12, 31)}));

  const Column& stamp = col("stamp");
  ASSERT_EQ(stamp.kind(), ValueKind::DateTime);
  EXPECT_EQ(stamp.value(0), Value(DateTime{micros(2020, 1, 31, 12, 30, 0)}));
  EXPECT_EQ(stamp.value(1), Value(DateTime{micros(2021, 2, 28, 0, 0, 1)}));
  EXPECT_EQ(stamp.value(3), Value(DateTime{micros(1999, 12, 31, 23, 59, 59)}));

  const Column& clock = col("clock");
  ASSERT_EQ(clock.kind(), ValueKind::Text);
  EXPECT_EQ(clock.value(0), Value(std::string("12:00:00")));
  EXPECT_EQ(clock.value(1), Value(std::string("06:30:15")));
  EXPECT_EQ(clock.value(3), Value(std::string("00:00:00")));

  // Boolean cells are booleans, as in .xlsx files (the library read before gave 1 and 0).
  const Column& flag = col("flag");
  ASSERT_EQ(flag.kind(), ValueKind::Bool);
  EXPECT_EQ(flag.value(0), Value(true));
  EXPECT_EQ(flag.value(1), Value(false));
  EXPECT_EQ(flag.value(2), Value(true));
  EXPECT_TRUE(flag.is_null(3));
}

TEST(XlsDates, The1904DateSystemIsApplied) {
  // xlwt stores these as 1904 serials (5875 and 1); read as 1900 serials they would be off by
  // 1462 days.
  const Table t = read_xls(fs::path(TVX_TEST_DATA_DIR) / "workbook" / "dates_1904.xls");
  ASSERT_EQ(t.cols(), 1u);
  ASSERT_EQ(t.column(0).kind(), ValueKind::Date);
  EXPECT_EQ(t.cell(0, 0), Value(Date{day(2020, 1, 31)}));
  EXPECT_EQ(t.cell(1, 0), Value(Date{day(1904, 1, 2)}));
}

TEST_F(XlsFixture, MemoryAndFileReadsAgree) {
  const std::string bytes = slurp(kFixture);
  EXPECT_EQ(read_xls(bytes.data(), bytes.size(), "mixed_kinds.xls"), *table_);
}

TEST(XlsErrors, EachDamageHasItsMessage) {
  const std::string good = slurp(kFixture);
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"text file", "name,age\nAnna,3\n", "it is not an .xls workbook"},
      {"empty file", "", "it is not an .xls workbook"},
      {"an xlsx archive", std::string("PK\x03\x04", 4) + std::string(600, '\0'), "it is not an .xls workbook"},
      {"truncated", good.substr(0, 1536), "the file is damaged"},
  };
  for (const Case& c : cases) {
    try {
      read_xls(c.bytes.data(), c.bytes.size(), "bad.xls");
      ADD_FAILURE() << c.what << ": no error";
    } catch (const ReadError& e) {
      EXPECT_THAT(e.what(), StartsWith("Reading 'bad.xls': ")) << c.what;
      EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.what;
    }
  }
}

// A copy of the fixture whose first sheet's size record claims `rows` rows.
std::string with_claimed_rows(std::uint32_t rows) {
  std::string bytes = slurp(kFixture);
  // BIFF8 DIMENSIONS of the first sheet: first row 0, last row + 1 = 5, columns 0 to 11.
  const std::string record("\x00\x02\x0e\x00\x00\x00\x00\x00\x05\x00\x00\x00\x00\x00\x0b\x00", 16);
  const std::size_t at = bytes.find(record);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) std::memcpy(bytes.data() + at + 8, &rows, 4);
  return bytes;
}

TEST(XlsHostile, OversizedSheetClaimIsRefused) {
  // A BIFF8 sheet holds 65,536 rows: a size record claiming more is damage.
  const std::string bytes = with_claimed_rows(1'048'576);
  try {
    read_xls(bytes.data(), bytes.size(), "big.xls");
    FAIL() << "no error";
  } catch (const ReadError& e) {
    EXPECT_STREQ(e.what(), "Reading 'big.xls': the file is damaged (a sheet claims 1048576 rows by 11 columns)");
  }
  // The same record with the true size reads.
  const std::string same = with_claimed_rows(5);
  EXPECT_EQ(read_xls(same.data(), same.size(), "same.xls").rows(), 4u);
}

TEST(XlsHostile, DamagedTextLengthIsContained) {
  // A damaged text length once made the library read far past its own stack buffer; the reader
  // must come back with a table or a ReadError (under the address sanitizer: without a report).
  const fs::path p = fs::path(TVX_TEST_DATA_DIR) / "workbook" / "damaged" / "overread_iconv.xls";
  ASSERT_TRUE(fs::exists(p));
  try {
    const Table t = read_xls(p);
    EXPECT_LE(t.cols(), 256u);
  } catch (const ReadError& e) {
    EXPECT_THAT(e.what(), StartsWith("Reading '"));
  }
}

TEST(XlsErrors, MissingFileNamesThePath) {
  try {
    read_xls(fs::path("/nonexistent/data.xls"));
    FAIL() << "no error";
  } catch (const ReadError& e) {
    EXPECT_THAT(e.what(), StartsWith("Reading '/nonexistent/data.xls': the file cannot be opened"));
  }
}

}  // namespace

// Damaged files found by fuzzing, on which the library read before corrupted memory or crashed:
// each is a clean ReadError (or, where the damage leaves a readable workbook, a table).
TEST(XlsReaderIsolation, FilesThatBrokeTheFormerLibraryAreRefusedCleanly) {
  const std::filesystem::path dir = std::filesystem::path(TVX_TEST_DATA_DIR) / "workbook" / "damaged";
  int refused = 0;
  for (const char* f :
       {"double_free.xls", "heap_overread_memcpy.xls", "invalid_free.xls", "segv_heap.xls", "overread_iconv.xls"}) {
    try {
      const tvx::Table t = tvx::read_xls(dir / f);
      // A file whose damage leaves a readable workbook may load; it must still be a consistent table.
      for (const auto& c : t.columns()) EXPECT_EQ(c.size(), t.rows()) << f;
    } catch (const tvx::ReadError& e) {
      ++refused;
      EXPECT_NE(std::string(e.what()).find(f), std::string::npos) << e.what();
    }
  }
  EXPECT_GE(refused, 3);
}

namespace {

// The same fuzz-found files, each with the reason it is refused.
TEST(XlsHostile, FuzzFoundFilesAreRefusedWithTheirReasons) {
  const fs::path dir = fs::path(TVX_TEST_DATA_DIR) / "workbook" / "damaged";
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"claims_393233_rows.xls",
       "the file is damaged (the MULRK record at byte 1824 holds 24 bytes for columns 6 to 2048)"},
      {"double_free.xls",
       "the file is damaged (the DIMENSIONS record at byte 2647 is 0 bytes long, too short for its fields)"},
      {"heap_overread_memcpy.xls", "the file is damaged (the shared string table ends inside its string 13)"},
      {"invalid_free.xls",
       "the file is damaged (the DIMENSIONS record at byte 2503 is 0 bytes long, too short for its fields)"},
      {"leak.xls", "the file is damaged (the workbook stream ends inside a record header at byte 4095)"},
      {"overread_iconv.xls", "the file is damaged (the directory has no root entry)"},
  };
  for (const auto& [file, reason] : cases) {
    try {
      read_xls(dir / file);
      ADD_FAILURE() << file << ": no error";
    } catch (const ReadError& e) {
      EXPECT_EQ(std::string(e.what()), "Reading '" + (dir / file).string() + "': " + reason);
    }
  }
}

// Workbooks saved by LibreOffice Calc: its own records (MULRK, RK, BOOLERR, shared formulas,
// a shared string table) in a container whose workbook stream lives in the mini stream.
TEST(XlsLibreOffice, KindsOfCellsReadAsWritten) {
  const Table t = read_xls(fs::path(TVX_TEST_DATA_DIR) / "workbook" / "libreoffice" / "kinds.xls");
  ASSERT_EQ(t.column_labels(), (std::vector<std::string>{"id", "value", "name", "visit", "stamp", "flag", "double",
                                                         "big", "ratio", "clock", "blank"}));
  ASSERT_EQ(t.rows(), 4u);
  auto col = [&](const char* label) -> const Column& { return *t.find(label); };
  EXPECT_EQ(col("id").int_data(), (std::vector<std::int64_t>{1, 2, 3, -4}));
  ASSERT_EQ(col("value").kind(), ValueKind::Float);
  EXPECT_EQ(col("value").value(1), Value(2.25));
  EXPECT_TRUE(col("value").is_null(2));
  EXPECT_EQ(col("name").value(1), Value(std::string("J\xC3\xB6rg \xE2\x82\xAC")));
  EXPECT_EQ(col("name").value(3), Value(std::string("\xC3\x88ve")));
  ASSERT_EQ(col("visit").kind(), ValueKind::Date);
  EXPECT_EQ(col("visit").value(3), Value(Date{day(1999, 12, 31)}));
  ASSERT_EQ(col("stamp").kind(), ValueKind::DateTime);
  EXPECT_EQ(col("stamp").value(0), Value(DateTime{micros(2020, 1, 31, 12, 30, 0)}));
  EXPECT_EQ(col("stamp").value(1), Value(DateTime{micros(2021, 2, 28, 0, 0, 1)}));
  ASSERT_EQ(col("flag").kind(), ValueKind::Bool);
  EXPECT_EQ(col("flag").value(0), Value(true));
  EXPECT_EQ(col("flag").value(1), Value(false));
  EXPECT_TRUE(col("flag").is_null(3));
  // Formula results: numbers; comparisons, which LibreOffice stores as numbers in a boolean format;
  // errors (#DIV/0!, #N/A) as missing; an empty text as missing.
  EXPECT_EQ(col("double").int_data(), (std::vector<std::int64_t>{2, 4, 6, -8}));
  EXPECT_EQ(col("big").int_data(), (std::vector<std::int64_t>{0, 0, 1, 0}));
  const Column& ratio = col("ratio");
  ASSERT_EQ(ratio.kind(), ValueKind::Int);
  EXPECT_EQ(ratio.value(0), Value(std::int64_t{-1}));
  EXPECT_TRUE(ratio.is_null(1));
  EXPECT_EQ(ratio.value(2), Value(std::int64_t{1}));
  EXPECT_TRUE(ratio.is_null(3));
  EXPECT_EQ(col("clock").value(1), Value(std::string("06:30:15")));
  EXPECT_EQ(col("blank").count_valid(), 0u);
}

TEST(XlsLibreOffice, ResavedFixturesReadAsTheOriginals) {
  const fs::path dir = fs::path(TVX_TEST_DATA_DIR) / "workbook";
  for (const char* f : {"mixed_kinds.xls", "dates_1904.xls"})
    EXPECT_EQ(read_xls(dir / "libreoffice" / f), read_xls(dir / f)) << f;
}

}  // namespace

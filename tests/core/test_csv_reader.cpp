#include <gtest/gtest.h>

#include <cmath>

#include "core/csv_reader.h"

using namespace tvx;

namespace {

Table read(std::string_view text, char delim = ',', bool exact = false) {
  CsvOptions o;
  o.delimiter = delim;
  o.decimal_comma = delim == ';';
  o.exact_width = exact;
  o.display_name = "t.csv";
  return read_csv_text(text, o);
}

std::string error_of(std::string_view text, char delim = ',', bool exact = false) {
  try {
    read(text, delim, exact);
  } catch (const ReadError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(CsvReader, InfersOneKindPerColumn) {
  const Table t = read("i,f,b,s,m\n1,1.5,True,x,1\n-2,2,false,y,\n+3,1e3,TRUE,3,NA\n");
  ASSERT_EQ(t.cols(), 5u);
  EXPECT_EQ(t.column_labels(), (std::vector<std::string>{"i", "f", "b", "s", "m"}));
  EXPECT_EQ(t.column(0).kind(), ValueKind::Int);
  EXPECT_EQ(t.column(0).int_data(), (std::vector<std::int64_t>{1, -2, 3}));
  EXPECT_EQ(t.column(1).kind(), ValueKind::Float);
  EXPECT_EQ(t.column(1).float_data(), (std::vector<double>{1.5, 2.0, 1000.0}));
  EXPECT_EQ(t.column(2).kind(), ValueKind::Bool);
  EXPECT_EQ(t.column(2).bool_data(), (std::vector<std::uint8_t>{1, 0, 1}));
  // A text column keeps numbers as written.
  EXPECT_EQ(t.column(3).kind(), ValueKind::Text);
  EXPECT_EQ(t.column(3).text_data()[2], "3");
  EXPECT_EQ(t.column(4).kind(), ValueKind::Int);
  EXPECT_FALSE(t.column(4).is_null(0));
  EXPECT_TRUE(t.column(4).is_null(1));
  EXPECT_TRUE(t.column(4).is_null(2));
  EXPECT_EQ(t.column(0).name(), "i");
}

TEST(CsvReader, EveryMissingToken) {
  const char* tokens[] = {"", "NA", "N/A", "n/a", "NaN", "nan", "NULL", "null", "None", "#N/A", "<NA>", "  "};
  for (const char* tok : tokens) {
    const Table t = read(std::string("x\n1\n") + "\"" + tok + "\"\n2\n");
    ASSERT_EQ(t.rows(), 3u) << tok;
    EXPECT_EQ(t.column(0).kind(), ValueKind::Int) << tok;
    EXPECT_TRUE(t.column(0).is_null(1)) << tok;
  }
  // Near misses are text.
  EXPECT_EQ(read("x\n1\nNone!\n").column(0).kind(), ValueKind::Text);
}

TEST(CsvReader, ColumnTurningToTextKeepsEarlierCellsAsWritten) {
  // The earlier cells were numbers and booleans when first read; as text they are as written.
  const Table t = read("a,b,c\n007,1.50,True\n,2,TRUE\n8,x,maybe\n");
  EXPECT_EQ(t.column(0).kind(), ValueKind::Int);
  EXPECT_EQ(t.column(1).kind(), ValueKind::Text);
  EXPECT_EQ(t.column(1).text_data(), (std::vector<std::string>{"1.50", "2", "x"}));
  EXPECT_EQ(t.column(2).kind(), ValueKind::Text);
  EXPECT_EQ(t.column(2).text_data(), (std::vector<std::string>{"True", "TRUE", "maybe"}));
  const Table u = read("a\n1\nNA\n2.5\nabc\n");
  EXPECT_EQ(u.column(0).kind(), ValueKind::Text);
  EXPECT_EQ(u.column(0).text_data()[0], "1");
  EXPECT_TRUE(u.column(0).is_null(1));
  EXPECT_EQ(u.column(0).text_data()[2], "2.5");
}

TEST(CsvReader, IntegersWideningToFloatsKeepMissingCells) {
  const Table t = read("a\n1\nNA\n2.5\n99999999999999999999\n");
  ASSERT_EQ(t.column(0).kind(), ValueKind::Float);
  EXPECT_EQ(t.column(0).float_data()[0], 1.0);
  EXPECT_TRUE(t.column(0).is_null(1));
  EXPECT_EQ(t.column(0).float_data()[2], 2.5);
  EXPECT_EQ(t.column(0).float_data()[3], 1e20);
  const Table inf = read("a\ninf\n-inf\n1\n");
  EXPECT_EQ(inf.column(0).kind(), ValueKind::Float);
  EXPECT_TRUE(std::isinf(inf.column(0).float_data()[0]));
}

TEST(CsvReader, QuotingByRfc4180) {
  const Table t = read("id,text\r\n1,\"a,b\"\r\n2,\"line\nbreak\"\r\n3,\"say \"\"hi\"\"\"\r\n4,plain \"quote\" inside\r\n");
  ASSERT_EQ(t.rows(), 4u);
  EXPECT_EQ(t.column(1).text_data(),
            (std::vector<std::string>{"a,b", "line\nbreak", "say \"hi\"", "plain \"quote\" inside"}));
  // A quoted header keeps its delimiter.
  EXPECT_EQ(read("\"a,b\",c\n1,2\n").column_labels()[0], "a,b");
}

TEST(CsvReader, LineEndsAndBlankLines) {
  for (const char* text : {"a,b\n1,2\n\n3,4\n", "a,b\r\n1,2\r\n\r\n3,4\r\n", "a,b\r1,2\r\r3,4\r", "a,b\n1,2\n3,4"}) {
    const Table t = read(text);
    ASSERT_EQ(t.rows(), 2u) << text;
    EXPECT_EQ(t.column(1).int_data(), (std::vector<std::int64_t>{2, 4})) << text;
  }
}

TEST(CsvReader, RaggedRows) {
  // Shorter rows are padded; a longer row is an error naming its line (counted in the file).
  const Table t = read("a,b,c\n1,2,3\n4\n");
  EXPECT_TRUE(t.column(1).is_null(1));
  EXPECT_TRUE(t.column(2).is_null(1));
  EXPECT_EQ(error_of("a,b\n1,2\n\n\"x\ny\",2\n3,4,5\n"),
            "Cannot read 't.csv': line 6 has 3 fields, but the header has 2");
  EXPECT_EQ(error_of("a,b\n1\n", ',', true), "Cannot read 't.csv': line 2 has 1 fields, but the header has 2");
}

TEST(CsvReader, DecimalComma) {
  const Table t = read("g;v;w;z\nA;1,5;1.5;1,5\nB;-0,25;2;2.5\nC;3;3;3\n", ';');
  ASSERT_EQ(t.column(1).kind(), ValueKind::Float);
  EXPECT_EQ(t.column(1).float_data(), (std::vector<double>{1.5, -0.25, 3.0}));
  EXPECT_EQ(t.column(2).kind(), ValueKind::Float);
  // Mixing "1,5" and "2.5" is not a column of numbers.
  EXPECT_EQ(t.column(3).kind(), ValueKind::Text);
  EXPECT_EQ(t.column(3).text_data()[0], "1,5");
  // Without decimal comma reading (a tab file) "1,5" stays text.
  EXPECT_EQ(read("v\tx\n1,5\t1\n", '\t').column(0).kind(), ValueKind::Text);
  // Thousands separators are not read as numbers.
  EXPECT_EQ(read("v;x\n1.234,5;1\n", ';').column(0).kind(), ValueKind::Text);
}

TEST(CsvReader, HeaderOnlyGivesEmptyColumns) {
  const Table t = read("a,b\n");
  EXPECT_EQ(t.cols(), 2u);
  EXPECT_EQ(t.rows(), 0u);
  const Table e = read("a,,b\n1,,2\n");
  EXPECT_EQ(e.column_labels()[1], "");
  EXPECT_EQ(e.column(1).count_valid(), 0u);
}

TEST(CsvReader, Failures) {
  EXPECT_EQ(error_of(""), "Cannot read 't.csv': the file is empty");
  EXPECT_EQ(error_of("\n\n\r\n"), "Cannot read 't.csv': the file is empty");
  EXPECT_EQ(error_of("a,b\n1,\"open\n"), "Cannot read 't.csv': line 2: a quoted field is not closed");
  EXPECT_EQ(error_of(std::string("a\n1\0\n", 6)), "Cannot read 't.csv': the file holds binary data (NUL bytes), not text");
}

TEST(CsvReader, DecodeErrorTellsTheOffset) {
  CsvOptions o;
  o.display_name = "t.csv";
  auto src = memory_source("a\ncaf\xE9\n");
  try {
    read_csv(*src, o);
    FAIL() << "no error";
  } catch (const CsvDecodeError& e) {
    EXPECT_EQ(e.offset(), 5u);
  }
  o.encoding = TextEncoding::Latin1;
  src->rewind();
  EXPECT_EQ(read_csv(*src, o).column(0).text_data()[0], "caf\xC3\xA9");
}

TEST(CsvReader, RecordsSpanningReadBlocks) {
  // Larger than one read block: rows, quoted fields and CRLF pairs cross block boundaries.
  std::string text = "id,text,x\r\n";
  std::vector<std::string> want;
  for (int i = 0; i < 60000; ++i) {
    const std::string t = (i % 7 == 0) ? "multi\r\nline \"\"q\"\"" : "v" + std::to_string(i);
    text += std::to_string(i) + ",\"" + t + "\"," + std::to_string(i * 0.5) + "\r\n";
    std::string plain = t;
    for (std::size_t p; (p = plain.find("\"\"")) != std::string::npos;) plain.erase(p, 1);
    want.push_back(plain);
  }
  const Table t = read(text);
  ASSERT_EQ(t.rows(), 60000u);
  EXPECT_EQ(t.column(1).text_data(), want);
  EXPECT_EQ(t.column(0).int_data()[59999], 59999);
  EXPECT_DOUBLE_EQ(t.column(2).float_data()[12345], 6172.5);
}

TEST(CsvReader, LargeInputsReadOnTwoThreadsGiveTheSameResult) {
  // Above a few megabytes the records are split on a second thread: values, line numbers and
  // errors must come out as from the plain reader.
  std::string text = "id,x,label\n";
  const int rows = 235000;
  for (int i = 0; i < rows; ++i)
    text += std::to_string(i) + "," + std::to_string(i % 1000) + ".25,\"l" + std::to_string(i % 3) + "\"\n";
  ASSERT_GT(text.size(), std::size_t{4} << 20);
  const Table t = read(text);
  ASSERT_EQ(t.rows(), static_cast<std::size_t>(rows));
  EXPECT_EQ(t.column(0).int_data()[rows - 1], rows - 1);
  EXPECT_EQ(t.column(1).float_data()[1234], 234.25);
  EXPECT_EQ(t.column(2).text_data()[rows - 1], "l" + std::to_string((rows - 1) % 3));

  // A text value late in a number column: the earlier cells come back as written.
  const Table late = read(text + "x,1,y\n");
  ASSERT_EQ(late.column(0).kind(), ValueKind::Text);
  EXPECT_EQ(late.column(0).text_data()[100], "100");
  EXPECT_EQ(late.column(0).text_data()[rows], "x");

  EXPECT_EQ(error_of(text + "1,2,3,4\n"), "Cannot read 't.csv': line " + std::to_string(rows + 2) +
                                              " has 4 fields, but the header has 3");
  CsvOptions o;
  o.display_name = "t.csv";
  const std::string bad = text + "1,2,caf\xE9\n";
  auto src = memory_source(bad);
  EXPECT_THROW(read_csv(*src, o), CsvDecodeError);
}

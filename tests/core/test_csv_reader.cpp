#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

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

// "None", "NULL" and "null" are categories in a text column, wherever in the column they stand
// (before its first text, before numbers that turn to text later, after it), and missing in a
// column of numbers or booleans; the read counts the cells it took as missing from a word. Cut into
// small chunks on several threads, the same.
TEST(CsvReader, TextWordsAreValuesInTextColumnsOnly) {
  const std::string text =
      "bags,n,ok,mixed,words\n"
      "None,1,True,None,NA\n"
      "Driver only,None,False,2,None\n"
      "NULL,NA,null,3,\n"
      "null,4,NULL,x,N/A\n"
      "None,5,True,None,<NA>\n";
  for (const std::size_t chunk : {std::size_t{0}, std::size_t{8}}) {
    CsvOptions o;
    o.display_name = "t.csv";
    o.chunk_bytes = chunk;
    o.threads = chunk ? 3 : 0;
    std::vector<std::size_t> words;
    const Table t = read_csv_text(text, o, &words);
    ASSERT_EQ(t.cols(), 5u);
    ASSERT_EQ(t.column(0).kind(), ValueKind::Text) << chunk;
    EXPECT_EQ(t.column(0).text_data(), (std::vector<std::string>{"None", "Driver only", "NULL", "null", "None"}));
    EXPECT_EQ(t.column(0).count_valid(), 5u);
    ASSERT_EQ(t.column(1).kind(), ValueKind::Int);
    EXPECT_TRUE(t.column(1).is_null(1));
    EXPECT_TRUE(t.column(1).is_null(2));
    EXPECT_EQ(t.column(1).count_valid(), 3u);
    ASSERT_EQ(t.column(2).kind(), ValueKind::Bool);
    EXPECT_EQ(t.column(2).count_valid(), 3u);
    // Numbers that turn to text when "x" comes take their words back, as they take their digits.
    ASSERT_EQ(t.column(3).kind(), ValueKind::Text);
    EXPECT_EQ(t.column(3).text_data(), (std::vector<std::string>{"None", "2", "3", "x", "None"}));
    EXPECT_EQ(t.column(3).count_valid(), 5u);
    // A column of missing words only has no value to be text among: all missing.
    EXPECT_EQ(t.column(4).count_valid(), 0u);
    // The empty cell is not a word.
    EXPECT_EQ(words, (std::vector<std::size_t>{0, 2, 2, 0, 4})) << chunk;
  }
}

// read_cell_number, which other sources' text cells go through, reads a text as the reader reads
// the same text in a column of numbers: a number with its value, missing, or text.
TEST(CsvReader, ReadCellNumberIsTheReadersGrammar) {
  const char* texts[] = {
      "16.7", " 8 ", "+3",  "1e1", "-0.5", "-0",   "inf",   "-inf", "1e400", "NA", "None",
      "  ",   "x",   "1,5", "--1", "+-1",  "0x10", "1.5.2", "1e",   ".",     "+",  "12345678901234567890"};
  for (const char* text : texts) {
    const Column c = read(std::string("x\n2\n\"") + text + "\"\n").column(0);
    double got = 0.0;
    const CellNumber read_as = read_cell_number(text, got);
    if (!c.is_numeric_kind()) {
      EXPECT_EQ(read_as, CellNumber::NotNumber) << text;
    } else if (c.is_null(1)) {
      EXPECT_EQ(read_as, CellNumber::Missing) << text;
    } else {
      ASSERT_EQ(read_as, CellNumber::Number) << text;
      EXPECT_EQ(got, c.as_double(1)) << text;
    }
  }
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
  const Table t =
      read("id,text\r\n1,\"a,b\"\r\n2,\"line\nbreak\"\r\n3,\"say \"\"hi\"\"\"\r\n4,plain \"quote\" inside\r\n");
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
  EXPECT_EQ(error_of(std::string("a\n1\0\n", 6)),
            "Cannot read 't.csv': the file holds binary data (NUL bytes), not text");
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

  EXPECT_EQ(error_of(text + "1,2,3,4\n"),
            "Cannot read 't.csv': line " + std::to_string(rows + 2) + " has 4 fields, but the header has 3");
  CsvOptions o;
  o.display_name = "t.csv";
  const std::string bad = text + "1,2,caf\xE9\n";
  auto src = memory_source(bad);
  EXPECT_THROW(read_csv(*src, o), CsvDecodeError);
}

namespace {

// Reads `bytes` whole on one thread, or cut into chunks of `chunk` bytes on `threads` threads;
// gives the table, or the error's type and text.
struct Outcome {
  std::optional<Table> table;
  std::string error;
};

Outcome read_cut(std::string_view bytes, std::size_t chunk, unsigned threads, char delim = ',',
                 TextEncoding enc = TextEncoding::Utf8, bool exact = false) {
  CsvOptions o;
  o.delimiter = delim;
  o.decimal_comma = delim == ';';
  o.exact_width = exact;
  o.encoding = enc;
  o.display_name = "t.csv";
  o.chunk_bytes = chunk;
  o.threads = threads;
  auto src = memory_source(bytes);
  Outcome out;
  try {
    out.table = read_csv(*src, o);
  } catch (const CsvDecodeError& e) {
    out.error = std::string("decode at ") + std::to_string(e.offset()) + ": " + e.what();
  } catch (const ReadError& e) {
    out.error = e.what();
  }
  return out;
}

// Cell by cell, with NaN equal to NaN and -0 apart from 0.
std::string difference(const Table& a, const Table& b) {
  if (a.column_labels() != b.column_labels()) return "labels";
  for (std::size_t j = 0; j < a.cols(); ++j) {
    const Column& x = a.column(j);
    const Column& y = b.column(j);
    const std::string at = "column " + std::to_string(j);
    if (x.kind() != y.kind()) return at + ": kind";
    if (x.size() != y.size()) return at + ": " + std::to_string(x.size()) + " rows vs " + std::to_string(y.size());
    if (x.null_mask() != y.null_mask()) return at + ": missing cells";
    if (x.int_data() != y.int_data() || x.bool_data() != y.bool_data() || x.text_data() != y.text_data())
      return at + ": values";
    for (std::size_t i = 0; i < x.float_data().size(); ++i)
      if (std::memcmp(&x.float_data()[i], &y.float_data()[i], sizeof(double)) != 0)
        return at + ": value " + std::to_string(i);
  }
  return "";
}

// Every way of cutting `bytes` gives what the whole read gives.
void expect_same_when_cut(std::string_view bytes, char delim = ',', TextEncoding enc = TextEncoding::Utf8,
                          bool exact = false) {
  const Outcome whole = read_cut(bytes, std::numeric_limits<std::size_t>::max(), 1, delim, enc, exact);
  for (const std::size_t chunk : {1, 2, 3, 5, 8, 13, 40, 97}) {
    for (const unsigned threads : {1u, 3u}) {
      const Outcome cut = read_cut(bytes, chunk, threads, delim, enc, exact);
      const std::string where = "chunks of " + std::to_string(chunk) + " on " + std::to_string(threads) + " threads";
      EXPECT_EQ(cut.error, whole.error) << where;
      ASSERT_EQ(cut.table.has_value(), whole.table.has_value()) << where;
      if (whole.table) {
        EXPECT_EQ(difference(*cut.table, *whole.table), "") << where;
      }
    }
  }
}

}  // namespace

TEST(CsvReaderChunks, CutInputsReadAsWhole) {
  const std::string quoted_rows =
      "id,text,x\n1,\"a\nb\",2\n2,\"x\n3,4,5\n6,7\",3\n3,\"say \"\"hi\"\"\nnow\",4\n4,\"\",5\n"
      "5,\"\"\"\n\"\"\",6\n6,plain \"q\" in,7\n7,\"closed\"after,8\n";
  std::string long_text_late = "n,m\n";
  for (int i = 0; i < 60; ++i) long_text_late += std::to_string(i) + "," + std::to_string(i % 2 ? i : -i) + ".5\n";
  long_text_late += "late text,1\n";
  const std::string cases[] = {
      quoted_rows,
      "a,b\r\n1,\"x\r\ny\"\r\n\r\n2,3\r\n4,5",
      "a,b\r1,2\r\r\"c\rd\",4\r5,6\r",
      "\xEF\xBB\xBFid,v\n1,2\n3,4\n",
      "a,b,c\n1\n2,3\n,,\n4,5,6\n7,8\n",
      "a,b,c\n\n\n1,2,3\n\n\n4,5,6\n\n",
      long_text_late,
      "i,f,b,t\n1,1,True,1\n2,2.5,false,x\n3,3,TRUE,2\n4,-0,FALSE,3\n,NA,,\n5, -0 ,true,4\n",
      "e,w\nNA,1\n,2\nNA,3\n4,True\n5,False\n6,1\n",
      "x,y\n1,2,\n3,4\n",
      "a,b\n1,\"end\"",
      "a,b\n1,2,",
      "solo\n\"\"\n\"\n\"\n\"q\"\n",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    expect_same_when_cut(text);
  }
}

TEST(CsvReaderChunks, DecimalCommaFilesReadAsWhole) {
  std::string text = "g;v;w;m\n";
  for (int i = 0; i < 30; ++i)
    text += "G" + std::to_string(i % 3) + ";" + std::to_string(i) + ",5;" + std::to_string(i) + ";3,5\n";
  // "w" holds only whole numbers until a decimal comma; "m" mixes a decimal point in late.
  text += "H;1,25;7,5;2.5\n";
  expect_same_when_cut(text, ';');
  const Outcome whole = read_cut(text, 0, 1, ';');
  ASSERT_TRUE(whole.table);
  EXPECT_EQ(whole.table->column(1).kind(), ValueKind::Float);
  EXPECT_EQ(whole.table->column(2).kind(), ValueKind::Float);
  EXPECT_EQ(whole.table->column(2).float_data().back(), 7.5);
  EXPECT_EQ(whole.table->column(3).kind(), ValueKind::Text);
}

TEST(CsvReaderChunks, ErrorsNameTheSameLineWhereverTheCutsFall) {
  const std::string body = "a,b\n1,\"two\nlines\"\n\r\n3,\"x\ry\"\r4,5\n";
  const std::string cases[] = {
      body + "6,7,8\n9,10\n",                                 // a longer row
      body + "6,\"open\n7,8\n",                               // an unclosed quote
      body + "6,7\n" + std::string("8,\0\n", 5) + "9,1,2\n",  // NUL bytes count before the longer row
      "a,b\n1,2\n3,caf\xC3\n4,5,6\n",                         // an undecodable byte counts before the longer row
      "a,b\n1,\xE2\x82\xAC\n2,3\n\xF0\x9F\n",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    expect_same_when_cut(text);
  }
  EXPECT_EQ(read_cut(cases[0], 3, 3).error, "Cannot read 't.csv': line 8 has 3 fields, but the header has 2");
  EXPECT_EQ(read_cut(cases[1], 3, 3).error, "Cannot read 't.csv': line 8: a quoted field is not closed");
  EXPECT_EQ(read_cut(cases[3], 3, 3).error, "decode at 13: Cannot read 't.csv': the text is not valid utf-8 (byte 13)");
  // Rows that are too short, where every row must be full.
  expect_same_when_cut("a\tb\n1\t2\n\"x\ny\"\t3\n4\n", '\t', TextEncoding::Utf8, true);
  EXPECT_EQ(read_cut("a\tb\n1\t2\n\"x\ny\"\t3\n4\n", 2, 3, '\t', TextEncoding::Utf8, true).error,
            "Cannot read 't.csv': line 5 has 1 fields, but the header has 2");
}

TEST(CsvReaderChunks, OtherEncodingsReadAsWhole) {
  const std::string latin = "\xEF\xBB\xBFna\xEFve,v\ncaf\xE9,1\n\x80uro,\"2\n\xFC\"\n";
  expect_same_when_cut(latin, ',', TextEncoding::Latin1);
  const Outcome t = read_cut(latin, 4, 3, ',', TextEncoding::Latin1);
  ASSERT_TRUE(t.table);
  EXPECT_EQ(t.table->column_labels()[0], "na\xC3\xAFve");
  EXPECT_EQ(t.table->column(0).text_data()[1],
            "\xE2\x82\xAC"
            "uro");
  // Windows-1252 leaves five bytes undefined: the offset is the byte's place in the file.
  expect_same_when_cut("a\nx\ny\x81z\n", ',', TextEncoding::Cp1252);
  EXPECT_EQ(read_cut("a\nx\ny\x81z\n", 1, 3, ',', TextEncoding::Cp1252).error,
            "decode at 5: Cannot read 't.csv': the text is not valid cp1252 (byte 5)");
}

TEST(CsvReaderChunks, LargeRandomTablesReadAsWhole) {
  // Quoted fields with line breaks and quotes everywhere, so that many cuts fall inside them.
  std::mt19937 rng(5);
  std::string text = "a,b,c,d\r\n";
  std::size_t lines = 1;
  for (int i = 0; i < 3000; ++i) {
    const unsigned r = rng();
    lines += 1 + ((r & 1) ? 2 : 0) + (r % 11 == 0 ? 1 : 0);
    text += std::to_string(r % 1000) + ",";
    text += (r & 1) ? "\"l\r\nx,\"\"y\"\"\n" + std::to_string(i) + "\"" : std::to_string(i);
    text += "," + std::to_string(static_cast<int>(r % 200) - 100) + "." + std::to_string(r % 7) + ",";
    text += (r % 5 == 0) ? "" : ((r & 2) ? "true" : "False");
    text += (r % 11 == 0) ? "\r\n\r\n" : "\r\n";
  }
  const Outcome whole = read_cut(text, 0, 1);
  ASSERT_TRUE(whole.table) << whole.error;
  EXPECT_EQ(whole.table->rows(), 3000u);
  for (const std::size_t chunk : {7, 100, 4096}) {
    const Outcome cut = read_cut(text, chunk, 4);
    ASSERT_TRUE(cut.table) << cut.error;
    EXPECT_EQ(difference(*cut.table, *whole.table), "") << chunk;
  }
  const Outcome late = read_cut(text + "1,2,3,4,5\r\n", 50, 4);
  EXPECT_EQ(late.error,
            "Cannot read 't.csv': line " + std::to_string(lines + 1) + " has 5 fields, but the header has 4");
}

namespace {

// A column as one line: its kind, then each cell ("NA" when missing; -0 written as such).
std::string cells(const Column& c) {
  std::string s = c.kind() == ValueKind::Int ? "Int" : c.kind() == ValueKind::Float ? "Float" : "Other";
  for (std::size_t i = 0; i < c.size(); ++i) {
    s += ' ';
    if (c.is_null(i)) {
      s += "NA";
    } else if (c.kind() == ValueKind::Int) {
      s += std::to_string(c.int_data()[i]);
    } else if (c.kind() == ValueKind::Float) {
      char buf[32];
      const auto r = std::to_chars(buf, buf + sizeof buf, c.float_data()[i]);
      s.append(buf, r.ptr);
    } else {
      s += "?";
    }
  }
  return s;
}

}  // namespace

// Rows of plain numbers are read without splitting them first; every row around them that is
// anything else must come out as the general reader gives it.
TEST(CsvReaderChunks, NumberRowsAndTheRowsBetweenThem) {
  struct Case {
    const char* text;
    const char* a;
    const char* b;
  };
  const Case cases[] = {
      {"a,b\r\n1,2.5\r\n-3,4\r\n", "Int 1 -3", "Float 2.5 4"},
      {"a,b\n1,2\n3,4", "Int 1 3", "Int 2 4"},  // no line break at the end
      {"a,b\r1,2\r3,4\r", "Int 1 3", "Int 2 4"},
      {"a,b\n1,2\n,3\n4,\n5,6\n", "Int 1 NA 4 5", "Int 2 3 NA 6"},
      {"a,b\n1,2\n\"3\",4\n5,\"6\"\n", "Int 1 3 5", "Int 2 4 6"},
      {"a,b\n1,2\n 3 ,4\n5,6\n", "Int 1 3 5", "Int 2 4 6"},
      {"a,b\n1,2\n3,4\n2.5,1e3\n7,8\n", "Float 1 3 2.5 7", "Float 2 4 1000 8"},
      {"a,b\n1.5,2\n-0,-0.0\n", "Float 1.5 0", "Float 2 -0"},
      {"a,b\n1,2\n\n\n3,4\n\r\n5,6\n", "Int 1 3 5", "Int 2 4 6"},
      {"a,b\n1,2\n3\n4,5\n", "Int 1 3 4", "Int 2 NA 5"},
      {"a,b\n0.1,1\n0.12345678901234567,123456789012345678901\n", "Float 0.1 0.12345678901234566",
       "Float 1 123456789012345683968"},
      {"a,b\n1,2\n-,3\n", "Other ? ?", "Int 2 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    expect_same_when_cut(c.text);
    const Outcome whole = read_cut(c.text, 0, 1);
    ASSERT_TRUE(whole.table) << whole.error;
    EXPECT_EQ(cells(whole.table->column(0)), c.a);
    EXPECT_EQ(cells(whole.table->column(1)), c.b);
  }
  // A longer row after number rows is refused on its own line, whatever the line ends.
  for (const char* text : {"a,b\n1,2\n3,4\n5,6,7\n", "a,b\r\n1,2\r\n3,4\r\n5,6,7\r\n", "a,b\r1,2\r3,4\r5,6,7\r"})
    EXPECT_EQ(read_cut(text, 0, 1).error, "Cannot read 't.csv': line 4 has 3 fields, but the header has 2") << text;
  // A delimiter that numbers are written with splits them.
  const Outcome dots = read_cut("a.b\n1.5\n2.25\n", 0, 1, '.');
  ASSERT_TRUE(dots.table) << dots.error;
  EXPECT_EQ(cells(dots.table->column(0)), "Int 1 2");
  EXPECT_EQ(cells(dots.table->column(1)), "Int 5 25");
}

// A numeric file cut into chunks whose cuts fall inside quoted fields that themselves hold what
// looks like rows of numbers, with CRLF line ends, one row longer than many chunks and no line
// break at the end: the same table as read whole.
TEST(CsvReaderChunks, NumericFileCutInsideQuotedRows) {
  std::string text = "x,y,z\r\n";
  for (int i = 0; i < 2000; ++i) {
    text += std::to_string(i) + "," + std::to_string(i % 97) + "." + std::to_string(i % 10) + ",";
    if (i % 37 == 5) text += "\"" + std::to_string(i) + "\r\n1,2,3\r\n4,5,6\r\n\"";
    else if (i == 1234) text += "\"" + std::string(5000, '7') + "\"";
    else text += std::to_string(-i);
    text += "\r\n";
  }
  text += "1,2,3";
  const Outcome whole = read_cut(text, 0, 1);
  ASSERT_TRUE(whole.table) << whole.error;
  ASSERT_EQ(whole.table->rows(), 2001u);
  EXPECT_EQ(whole.table->column(0).kind(), ValueKind::Int);
  EXPECT_EQ(whole.table->column(1).kind(), ValueKind::Float);
  ASSERT_EQ(whole.table->column(2).kind(), ValueKind::Text);
  EXPECT_EQ(whole.table->column(2).text_data()[5], "5\r\n1,2,3\r\n4,5,6\r\n");
  EXPECT_EQ(whole.table->column(2).text_data()[1234], std::string(5000, '7'));
  EXPECT_EQ(whole.table->column(2).text_data()[2000], "3");
  EXPECT_EQ(whole.table->column(1).float_data()[1999], 59.9);
  for (const std::size_t chunk : {3, 64, 1000, 4096}) {
    for (const unsigned threads : {2u, 4u}) {
      const Outcome cut = read_cut(text, chunk, threads);
      ASSERT_TRUE(cut.table) << cut.error;
      EXPECT_EQ(difference(*cut.table, *whole.table), "") << chunk << " on " << threads;
    }
  }
}

// A file of mixed columns as the statistics files are (numbers with empty cells, repeated groups,
// dates, quoted names and comments with commas and doubled quotes, yes/no, the words a text column
// keeps), with a group column that turns to text only late: every cut on 1, 2, 3 and 8 threads
// gives the table read whole, cell for cell.
TEST(CsvReaderChunks, MixedFileReadAsWhole) {
  std::mt19937 rng(17);
  const char* groups[] = {"control", "low", "None", "high"};
  const char* words[] = {"stable", "improved", "no change", "late"};
  std::string text = "id,weight,group,visit,name,count,score,comment,smoker,late\n";
  for (int i = 0; i < 1500; ++i) {
    const unsigned r = rng();
    text += std::to_string(i) + ",";
    if (r % 20 != 0) text += std::to_string(40 + r % 60) + "." + std::to_string(r % 1000);
    text += std::string(",") + groups[(r >> 5) % 4];
    text += ",20" + std::to_string(10 + (r >> 7) % 10) + "-0" + std::to_string(1 + (r >> 9) % 9) + "-1" +
            std::to_string((r >> 11) % 10);
    text += ",\"Name" + std::to_string((r >> 13) % 7) + ", " + static_cast<char>('A' + (r >> 15) % 26) + ".\",";
    if ((r >> 17) % 25 != 0) text += std::to_string((r >> 18) % 50);
    text += "," + std::to_string(static_cast<int>((r >> 19) % 2000) - 1000) + ".25,\"";
    text += std::string(words[(r >> 21) % 4]) + ", " + ((r >> 23) % 3 == 0 ? "\"\"q\"\" " : "") + words[(r >> 25) % 4];
    text += std::string("\",") + ((r >> 27) % 3 == 0 ? "yes" : "no") + ",";
    text += i < 1400 ? std::to_string((r >> 28) % 9) : (r & 1 ? "null" : "later");
    text += '\n';
  }
  const Outcome whole = read_cut(text, std::numeric_limits<std::size_t>::max(), 1);
  ASSERT_TRUE(whole.table) << whole.error;
  const Table& t = *whole.table;
  ASSERT_EQ(t.rows(), 1500u);
  const ValueKind kinds[] = {ValueKind::Int, ValueKind::Float, ValueKind::Text, ValueKind::Text, ValueKind::Text,
                             ValueKind::Int, ValueKind::Float, ValueKind::Text, ValueKind::Text, ValueKind::Text};
  for (std::size_t j = 0; j < t.cols(); ++j) EXPECT_EQ(t.column(j).kind(), kinds[j]) << j;
  EXPECT_LT(t.column(1).count_valid(), 1500u);
  EXPECT_EQ(t.column(2).count_valid(), 1500u);  // "None" is a group
  EXPECT_NE(t.column(7).text_data()[0].find(", "), std::string::npos);
  for (const std::size_t chunk : {5, 61, 700, 9000}) {
    for (const unsigned threads : {1u, 2u, 3u, 8u}) {
      const Outcome cut = read_cut(text, chunk, threads);
      ASSERT_TRUE(cut.table) << cut.error;
      EXPECT_EQ(difference(*cut.table, t), "") << chunk << " on " << threads;
    }
  }
}

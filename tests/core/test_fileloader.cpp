/*
 * Runs the loader on sample files under kDir and on byte strings written in place, then checks the
 * resulting tables, the log lines and the wording of errors. Most tests go through load(), or
 * through fileloader_error_of() when a refusal is expected; load_csv_bytes and load_rtf_bytes
 * start from memory and take the name to use for the data. A test that checks logging creates its
 * FileloaderLogCapture before the load, since the capture sees only what is logged while it is
 * registered. What a load noticed without failing comes back through an optional LoadNotes
 * pointer.
 */
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <sstream>

#include "core/fileloader.h"
#include "core/log.h"

#include "../waiting_pipe.h"

using namespace tvx;

namespace {

// Ends in a slash because the tests append bare file names to it, and some of them expect the
// joined path word for word in messages.
const std::string kDir = std::string(TVX_TEST_DATA_DIR) + "/loader/";

// Collects the log lines written while it lives.
class FileloaderLogCapture {
 public:
  // The sink keeps a reference to out_, so out_ has to be constructed before it.
  FileloaderLogCapture() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(out_)) { add_log_sink(sink_); }
  // Unregistering comes before the members are destroyed; otherwise a later log line could be
  // written to a stream that no longer exists.
  ~FileloaderLogCapture() { remove_log_sink(sink_); }
  bool has(const std::string& piece) const { return out_.str().find(piece) != std::string::npos; }
  std::string text() const { return out_.str(); }

 private:
  // Must stay declared above sink_: members are built in declaration order and destroyed in
  // reverse, so the stream outlives this object's hold on the sink.
  std::ostringstream out_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

Table load(const std::string& name) { return FileLoader().load(kDir + name); }

// Returns an empty string when the load succeeds, so comparing with an expected message also fails
// if nothing was thrown. An exception that is not a ReadError passes through and fails the calling
// test.
std::string fileloader_error_of(const std::string& name) {
  try {
    load(name);
  } catch (const ReadError& e) {
    return e.what();
  }
  return "";
}

const std::string kFileTypeText =
    "This file type is not allowed. At this moment we can load only:['csv', 'xls', 'xlsx', 'rtf']";

}  // namespace

TEST(FileLoader, RefusesExtensionsCaseSensitively) {
  EXPECT_EQ(FileLoader::allowed_extensions, (std::vector<std::string>{"csv", "xls", "xlsx", "rtf"}));
  for (const char* name : {"data.CSV", "README", "data.txt"}) {
    FileloaderLogCapture log;
    try {
      load(name);
      FAIL() << name;
    } catch (const FileTypeError& e) {
      EXPECT_EQ(e.title(), "File Type");
      EXPECT_EQ(e.text(), kFileTypeText);
      EXPECT_EQ(std::string(e.what()), "File Type: " + kFileTypeText);
    }
    // With no dot in the path, the whole path counts as the extension, so README is reported as
    // kDir plus README. For the other names substr(5) cuts off "data.", leaving "CSV" or "txt".
    const std::string ext = std::string(name) == "README" ? kDir + "README" : std::string(name).substr(5);
    EXPECT_TRUE(log.has(" - fileloader - ERROR - FileLoader.load: unsupported file extension '" + ext + "' for file '" +
                        kDir + name + "'"))
        << log.text();
  }
  // The extension is what follows the last "." of the whole path.
  EXPECT_THROW(FileLoader().load("/data.v2/file"), FileTypeError);
}

TEST(FileLoader, Utf8WithHeadersAsWritten) {
  FileloaderLogCapture log;
  const Table t = load("utf8.csv");
  // The literal is split before the final e because a hex escape takes in every hex digit that
  // follows; \x9Fe would be read as one oversized escape.
  EXPECT_EQ(t.column_labels(), (std::vector<std::string>{"Name", "Age", "Height", "Smoker", "Visit",
                                                         "Gr\xC3\xB6\xC3\x9F"
                                                         "e"}));
  EXPECT_EQ(t.rows(), 3u);
  EXPECT_EQ(t.column(0).text_data()[2],
            "C\xC3\xA4"
            "cilie");
  EXPECT_EQ(t.column(1).kind(), ValueKind::Int);
  // A missing cell leaves the column Int and is marked as null, instead of turning the column into
  // Float or Text.
  EXPECT_TRUE(t.column(1).is_null(1));
  EXPECT_EQ(t.column(2).kind(), ValueKind::Float);
  EXPECT_EQ(t.column(3).kind(), ValueKind::Bool);
  EXPECT_EQ(t.column(4).kind(), ValueKind::Text);  // dates are found when the variable is built
  EXPECT_TRUE(log.has("FileLoader.load: CSV encoding='utf-8' delimiter=','"));
  EXPECT_TRUE(log.has("FileLoader.load: CSV loaded \u2014 3 rows, 6 columns"));
}

TEST(FileLoader, ByteOrderMarkDoesNotReachTheFirstHeader) {
  const Table t = load("utf8_bom.csv");
  EXPECT_EQ(t.column_labels()[0], "Name");
  EXPECT_EQ(t.column(1).float_data(), (std::vector<double>{1.5, 2.0}));
}

TEST(FileLoader, Latin1SemicolonWithDecimalCommas) {
  FileloaderLogCapture log;
  const Table t = load("latin1.csv");
  EXPECT_EQ(t.column_labels(), (std::vector<std::string>{"Stadt", "Einwohner",
                                                         "Fl\xC3\xA4"
                                                         "che"}));
  EXPECT_EQ(t.column(0).text_data()[0], "M\xC3\xBCnchen");
  EXPECT_EQ(t.column(1).int_data()[0], 1488202);
  EXPECT_EQ(t.column(2).float_data(), (std::vector<double>{310.7, 405.02, 217.0}));
  EXPECT_TRUE(log.has("FileLoader.load: CSV encoding='latin-1' delimiter=';'")) << log.text();
  // Latin-1 was chosen by detection before the read, so the second read that late_latin1.csv needs
  // must not occur here.
  EXPECT_FALSE(log.has("fallback"));
}

TEST(FileLoader, Cp1252PunctuationIsRead) {
  const Table t = load("cp1252.csv");
  EXPECT_EQ(t.column_labels()[1], "Preis in \xE2\x82\xAC");
  EXPECT_EQ(t.column(0).text_data()[0], "T\xC3\xBCr \xE2\x80\x9Egro\xC3\x9F\xE2\x80\x9C");
  EXPECT_EQ(t.column(2).text_data()[0], "L\xC3\xA4nge \xE2\x80\x93 2 m");
}

TEST(FileLoader, LaterLatin1ByteReadsTheWholeFileAgain) {
  FileloaderLogCapture log;
  const Table t = load("late_latin1.csv");
  EXPECT_TRUE(log.has(" - WARNING - FileLoader.load: encoding fallback to latin-1 for 'late_latin1.csv'"))
      << log.text();
  // The encoding line still names the first guess, utf-8, although the text finally comes from the
  // Latin-1 read; only the warning tells of the change.
  EXPECT_TRUE(log.has("CSV encoding='utf-8'"));
  // Stops the test on a wrong count, because row 500 is indexed next. Exactly 501 rows also shows
  // that rows from the abandoned first read are not kept twice.
  ASSERT_EQ(t.rows(), 501u);
  EXPECT_EQ(t.column(1).text_data()[500], "caf\xC3\xA9");
  EXPECT_EQ(t.column(1).text_data()[0], "row00000");
}

TEST(FileLoader, Delimiters) {
  struct Case {
    const char* file;
    std::vector<std::string> labels;
  };
  // Expected header labels show which delimiter was taken: a wrong choice would leave the header
  // in one piece or cut it elsewhere.
  const Case cases[] = {
      {"tab.csv", {"id", "score", "label"}},
      {"pipe.csv", {"id", "name", "value"}},
      {"semicolon_decimal.csv", {"Gruppe", "Messwert", "Anzahl", "Code"}},
      // A space is not a delimiter taken: the file reads with "," as one column.
      {"space_delimited.csv", {"a b c"}},
      {"one_column.csv", {"Temperature"}},
  };
  for (const Case& c : cases) EXPECT_EQ(load(c.file).column_labels(), c.labels) << c.file;
  const Table semi = load("semicolon_decimal.csv");
  EXPECT_EQ(semi.column(1).float_data(), (std::vector<double>{1.5, -0.25, 3.0}));
  EXPECT_EQ(semi.column(3).kind(), ValueKind::Text);
  const Table one = load("one_column.csv");
  EXPECT_EQ(one.column(0).float_data(), (std::vector<double>{21.5, 22.0, 23.25}));
  // The spaces stay inside the cell, so a full line comes back as one text value.
  EXPECT_EQ(load("space_delimited.csv").column(0).text_data()[1], "4 5 6");
}

TEST(FileLoader, OneColumnFromLinesOfAnotherSeparatorIsNoted) {
  // The space is kept as no delimiter, but the read says which separator the lines share.
  LoadNotes spaces;
  EXPECT_EQ(FileLoader().load(kDir + "space_delimited.csv", &spaces).cols(), 1u);
  EXPECT_EQ(spaces.other_separator, ' ');
  // A true single column, and a table read with its delimiter, are read without a note.
  for (const char* file : {"one_column.csv", "tab.csv", "semicolon_decimal.csv"}) {
    LoadNotes n;
    FileLoader().load(kDir + file, &n);
    EXPECT_FALSE(n.other_separator) << file;
  }
  // Each of the three lines holds two colons, so the colon is reported as the shared separator
  // while the table keeps its single column.
  LoadNotes colons;
  EXPECT_EQ(load_csv_bytes("a:b:c\n1:2:3\n4:5:6\n", "colons.csv", &colons).cols(), 1u);
  EXPECT_EQ(colons.other_separator, ':');
}

// The same word is judged by its column. In Price, NA and None stand beside 12.5 and become
// missing, giving a count of 2. In AirBags, None is kept as text, so all 3 cells are valid, and
// NULL in Note stays a word too. The empty Note cell adds no entry.
TEST(FileLoader, CellsReadAsMissingFromAWordAreCountedPerColumn) {
  LoadNotes n;
  const Table t = load_csv_bytes("AirBags,Price,Note\nNone,12.5,\nDriver only,NA,x\nNone,None,NULL\n", "cars.csv", &n);
  EXPECT_EQ(t.column(0).count_valid(), 3u);
  EXPECT_EQ(t.column(2).text_data()[2], "NULL");
  EXPECT_EQ(n.words_missing, (std::vector<std::pair<std::string, std::size_t>>{{"Price", 2}}));
  LoadNotes none;
  // Column b has an empty cell, but no word was turned into a missing value, so the list stays
  // empty.
  load_csv_bytes("a,b\n1,\n2,x\n", "plain.csv", &none);
  EXPECT_TRUE(none.words_missing.empty());
}

// A quoted line break belongs to its cell and does not end the row, doubled quotes or not; the CR
// LF inside it is kept unchanged.
TEST(FileLoader, QuotedFieldsWithDelimitersAndLineBreaks) {
  const Table t = load("quoted.csv");
  ASSERT_EQ(t.rows(), 3u);
  EXPECT_EQ(t.column(1).text_data(), (std::vector<std::string>{"Hello, world", "two\r\nlines", "say \"hi\""}));
  EXPECT_EQ(t.column(2).int_data(), (std::vector<std::int64_t>{5, 6, 7}));
}

// Rows longer than the header are refused, while shorter ones are accepted and their absent cells
// become null.
TEST(FileLoader, BadCsvFilesGiveOneClearMessage) {
  EXPECT_EQ(fileloader_error_of("ragged_long.csv"),
            "Cannot read 'ragged_long.csv': line 3 has 3 fields, but the header has 2");
  EXPECT_EQ(fileloader_error_of("empty.csv"), "Cannot read 'empty.csv': the file is empty");
  EXPECT_EQ(fileloader_error_of("binary.csv"),
            "Cannot read 'binary.csv': the file holds binary data (NUL bytes), not text");
  // Only the start is compared, as the reason after the colon is left open. Here the message
  // carries the full path, unlike the content errors above, which give the bare file name.
  EXPECT_NE(fileloader_error_of("missing_file.csv").find("Cannot read '" + kDir + "missing_file.csv': "),
            std::string::npos);
  const Table shortrows = load("ragged_short.csv");
  EXPECT_TRUE(shortrows.column(2).is_null(1));
}

TEST(FileLoader, RtfTableFromAWordProcessor) {
  FileloaderLogCapture log;
  const Table t = load("table.rtf");
  EXPECT_EQ(t.column_labels(), (std::vector<std::string>{"Patient",
                                                         "Gr\xC3\xB6\xC3\x9F"
                                                         "e",
                                                         "Gewicht"}));
  ASSERT_EQ(t.rows(), 3u);
  EXPECT_EQ(t.column(0).text_data(), (std::vector<std::string>{"A-1", "J\xC3\xBCrgen", "C-3"}));
  EXPECT_EQ(t.column(1).int_data(), (std::vector<std::int64_t>{172, 180, 165}));
  // Decimal commas are numbers only in ";" text.
  EXPECT_EQ(t.column(2).kind(), ValueKind::Text);
  EXPECT_TRUE(log.has("FileLoader.load: loading RTF file 'table.rtf'"));
  // Cells of an RTF table are reported with a tab as delimiter, and the log line holds a real tab
  // character between the quotes.
  EXPECT_TRUE(log.has("FileLoader.load: RTF parsed as table using delimiter '\t' \u2014 3 rows, 3 columns"));
}

TEST(FileLoader, RtfTabSeparatedText) {
  const Table t = load("tabs.rtf");
  EXPECT_EQ(t.column_labels(), (std::vector<std::string>{"group", "value"}));
  EXPECT_EQ(t.column(1).int_data(), (std::vector<std::int64_t>{1, 2, 3}));
}

// No separator occurs equally often on each line: commas number 1, 0 and 1, and the tab and
// semicolon appear only in the third. The text therefore becomes one column with the supplied
// label "text", and the first paragraph stays data instead of becoming the header.
TEST(FileLoader, RtfProseIsOneTextColumn) {
  FileloaderLogCapture log;
  const Table t = load("prose.rtf");
  ASSERT_EQ(t.column_labels(), (std::vector<std::string>{"text"}));
  EXPECT_EQ(t.column(0).kind(), ValueKind::Text);
  EXPECT_EQ(t.column(0).text_data(),
            (std::vector<std::string>{
                "This is the first paragraph of the report, with a comma.",
                "Second paragraph: the results are clear\xE2\x80\x94"
                "and final.",
                "Third line with \xE2\x80\x9Cquotes\xE2\x80\x9D and a tab\there; more text, and more."}));
  EXPECT_TRUE(log.has(" - WARNING - FileLoader.load: no tabular structure detected in RTF file 'prose.rtf'"));
}

TEST(FileLoader, RtfProseWithOneCommaPerLineStaysText) {
  // Every line has one comma but the lines are not a table of two columns? They are: the same
  // number of cells on every line is read as a table, as a spreadsheet program would.
  const Table t = load_rtf_bytes("{\\rtf1 name, age\\par Anna, 3\\par}", "x.rtf");
  EXPECT_EQ(t.cols(), 2u);
  // Lines with different numbers of commas are prose.
  const Table p = load_rtf_bytes("{\\rtf1 One line\\par Two, three, four\\par}", "x.rtf");
  // The two lines hold 0 and 2 commas, so they do not agree on a number of cells.
  EXPECT_EQ(p.column_labels(), (std::vector<std::string>{"text"}));
}

TEST(FileLoader, BadRtfFiles) {
  FileloaderLogCapture log;
  // This message stands alone, without the "Cannot read" prefix and file name that the other two
  // RTF errors carry.
  EXPECT_EQ(fileloader_error_of("empty.rtf"), "RTF file appears empty after stripping formatting.");
  EXPECT_TRUE(log.has(" - WARNING - RTF file appears empty after stripping formatting."));
  EXPECT_EQ(fileloader_error_of("not_utf8.rtf"),
            "Cannot read 'not_utf8.rtf': the RTF file is not UTF-8 text (byte 14)");
  EXPECT_EQ(fileloader_error_of("unbalanced.rtf"),
            "Cannot read 'unbalanced.rtf': the RTF is damaged: its braces do not balance");
}

TEST(FileLoader, RtfTableWithACaptionIsReadAsItsTable) {
  // A caption above the table once made the whole document one text column.
  FileloaderLogCapture log;
  const Table t = load_rtf_bytes(
      "{\\rtf1 Table 1: weights\\par\\trowd\\cellx1000\\cellx2000\\pard\\intbl name\\cell kg\\cell\\row"
      "\\trowd\\cellx1000\\cellx2000\\pard\\intbl Anna\\cell 3.5\\cell\\row"
      "\\trowd\\cellx1000\\cellx2000\\pard\\intbl Ben\\cell 4\\cell\\row\\pard Source: a note\\par}",
      "c.rtf");
  EXPECT_EQ(t.column_labels(), (std::vector<std::string>{"name", "kg"}));
  ASSERT_EQ(t.rows(), 2u);
  EXPECT_EQ(t.column(1).float_data(), (std::vector<double>{3.5, 4}));
  // The 3 table rows include the header, which is why the table has 2 data rows; the 2 lines left
  // out are the caption and the source note.
  EXPECT_TRUE(
      log.has("FileLoader.load: RTF table read from its 3 table rows; the 2 line(s) of text around it are left out"));
}

TEST(FileLoader, PipesAndDevicesAreRefusedAtOnce) {
  // A FIFO named .csv once blocked the reader for ever; /dev/zero behind .rtf was read until
  // memory ran out.
  const std::filesystem::path dir =
      std::filesystem::path(testing::TempDir()) / ("tvx_loader_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // A reader that opened the pipe would read this table and return it, never wait.
  const tvx_test::WaitingPipe pipe(dir / "pipe.csv", "a,b\n1,2\n");
  // The link has an allowed extension and is not itself a device, so the refusal depends on
  // looking at what it points to.
  std::filesystem::create_symlink("/dev/zero", dir / "zero.rtf");
  std::filesystem::create_directory(dir / "folder.xlsx");
  struct Case {
    std::string name;
    std::string reason;
  };
  const Case cases[] = {
      {"pipe.csv", "it is a pipe, not a file"},
      {"zero.rtf", "it is a device, not a file"},
      {"folder.xlsx", "it is a folder, not a file"},
  };
  for (const Case& c : cases) {
    const std::string path = (dir / c.name).string();
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    // Stays empty if the load throws no ReadError, and then both searches below fail.
    std::string error;
    try {
      FileLoader().load(path);
    } catch (const ReadError& e) {
      error = e.what();
    }
    // Nothing was read: the device read up to the RTF reader's cap would have taken 256 MiB.
    getrusage(RUSAGE_SELF, &after);
    // On Linux ru_maxrss is the peak resident size in KiB and never falls, so the difference is
    // the growth of that peak. The limit 32 << 10 is 32768 KiB, or 32 MiB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 << 10) << c.name;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // Removes the symlink itself and does not follow it to the device.
  std::filesystem::remove_all(dir);
}

TEST(FileLoader, CsvFromMemoryDetectsLikeFromAFile) {
  // The semicolon is taken as delimiter, which makes the comma in 1,5 a decimal mark and gives
  // 1.5.
  const Table t = load_csv_bytes("a;b\n1,5;x\n", "mem.csv");
  EXPECT_EQ(t.column(0).float_data(), (std::vector<double>{1.5}));
  // Position 0 means the message begins with these words, not merely contains them.
  EXPECT_EQ(fileloader_error_of("missing.rtf").find("Cannot read"), 0u);
}

// The .docx writer: escaping, element order Word insists on, pictures, saving, and the file read
// back by an independent reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "report/docx_document.h"
#include "report_test_support.h"

namespace tvx::report {
namespace {

using namespace tvx::report::testing;
namespace fs = std::filesystem;

// Each case is one input and the exact text expected back. Bad bytes are dropped, not replaced,
// and reading resumes at the next byte that can start a character: in "bad\xC3(" the lead byte C3
// needs a continuation byte, "(" is not one, so only C3 goes and "(" stays. The "|" after some bad
// sequences shows the same.
TEST(ReportXmlEscape, EscapesMarkupAndDropsWhatXmlForbids) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a<b>&c", "a&lt;b&gt;&amp;c"},
      {"\"quoted\"", "&quot;quoted&quot;"},
      {"x\x01y\x1Fz\x0B", "xyz"},          // controls other than tab/LF/CR
      {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},  // allowed controls stay
      {"\xEF\xBF\xBE\xEF\xBF\xBF|", "|"},  // U+FFFE, U+FFFF
      {"\xED\xA0\x80|", "|"},              // an encoded surrogate
      {"\xC3\xA4\xE2\x80\x94\xF0\x9F\x98\x80", "\xC3\xA4\xE2\x80\x94\xF0\x9F\x98\x80"},  // ä — 😀
      {"bad\xC3(", "bad("},                                                              // truncated sequence
      {"\xC0\xAF", ""},                                                                  // overlong form
      {"\xFF\xFE", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::xml_escape(c.in), c.out) << c.in;
}

// The two sides differ, so a reader that swapped width and height would fail here.
TEST(ReportPngSize, ReadsTheHeaderAndRefusesOtherFiles) {
  EXPECT_EQ(png_size(png_of(37, 11)), (std::pair<std::uint32_t, std::uint32_t>{37, 11}));
  // The text is longer than the part of a PNG that holds its size, so it must be refused for its
  // signature and not for its length.
  EXPECT_THROW(png_size("GIF89a........................"), DocxError);
  EXPECT_THROW(png_size(""), DocxError);
  // A PNG keeps its width in bytes 16 to 19 and its height in bytes 20 to 23. Cutting at 20 leaves
  // a good signature and a width but no height, which must throw and not be read past the end.
  EXPECT_THROW(png_size(png_of(10, 10).substr(0, 20)), DocxError);
}

TEST(ReportDocxXml, RunTextKeepsBreaksTabsAndSurvivesHostileCharacters) {
  Document doc;
  doc.add_paragraph("a<&>b\x01\nline 2\r\nline 3\tafter tab");
  const auto xml = parse_xml(doc.document_xml());
  const pugi::xml_node p = xml->select_node("//w:p").node();
  std::string seq;
  // The names of all children are joined in order, so the comparison also fails on an extra
  // element, such as run properties on a plain run.
  for (pugi::xml_node n : p.child("w:r").children()) seq += std::string(n.name()) + "|";
  // "\r\n" must give one w:br, not two, and the \x01 before the first break must not split or add
  // a text element.
  EXPECT_EQ(seq, "w:t|w:br|w:t|w:br|w:t|w:tab|w:t|");
  EXPECT_STREQ(p.child("w:r").child("w:t").text().get(), "a<&>b");
  // Without xml:space="preserve" Word trims the spaces at the ends of a w:t, which would matter
  // where a text is cut at a break or a tab.
  EXPECT_STREQ(p.child("w:r").child("w:t").attribute("xml:space").value(), "preserve");
}

TEST(ReportDocxXml, RunPropertiesAreInSchemaOrder) {
  Document doc;
  Paragraph& p = doc.add_heading("H", 2);
  p.align = Align::center;
  // The heading's own text is removed, so the run added next is the only one in the paragraph and
  // the one whose properties are looked up below.
  p.items.clear();
  report::Run& r = p.add_run("x", true, true);
  r.size_pt = 15;
  const auto xml = parse_xml(doc.document_xml());
  std::string ppr, rpr;
  for (pugi::xml_node n : xml->select_node("//w:pPr").node().children()) ppr += std::string(n.name()) + " ";
  for (pugi::xml_node n : xml->select_node("//w:rPr").node().children()) rpr += std::string(n.name()) + " ";
  EXPECT_EQ(ppr, "w:pStyle w:jc ");
  // The elements ending in Cs are the complex-script twins of bold, italic and size; the schema
  // wants each right after its plain form.
  EXPECT_EQ(rpr, "w:b w:bCs w:i w:iCs w:sz w:szCs ");
  // w:sz counts half-points, so 15 pt is written as 30.
  EXPECT_STREQ(xml->select_node("//w:sz").node().attribute("w:val").value(), "30");
  EXPECT_STREQ(xml->select_node("//w:pStyle").node().attribute("w:val").value(), "Heading2");
}

// The shape of the descriptives layout: a borderless table whose left cell holds a bordered
// table and whose right cell holds a picture; then two more pictures and a page break.
Document nested_document(const std::string& png_wide, const std::string& png_tall) {
  Document doc;
  doc.add_heading("Report", 0);
  // Both table references are last used before the next block is added to the document, so nothing
  // here relies on their staying valid while the body grows.
  Table& layout = doc.add_table(1, 2);
  // Only the first two of the three rows get text. The empty third row checks that a cell without
  // content is still written with a paragraph.
  Table& inner = layout.cell(0, 0).add_table(3, 2, "TableGrid");
  inner.report_borders = true;
  inner.cell(0, 0).set_text("Metric", true);
  inner.cell(0, 1).set_text("Value", true);
  for (std::size_t c = 0; c < 2; ++c) inner.cell(0, c).bottom_border = true;
  inner.cell(1, 0).set_text("Mean", false, true);
  inner.cell(1, 1).set_text("2.5");
  // Only the width is given, in inches; the height follows from the pixels. A 200 by 100 picture
  // at 5.0 becomes 5 by 2.5 inches.
  layout.cell(0, 1).first_paragraph().add_picture_bytes(png_wide, 5.0);
  doc.add_paragraph().add_picture_bytes(png_tall, 2.0);
  doc.add_page_break();
  // The same bytes are placed a second time, so a document built here also shows how a repeated
  // picture gets its ids.
  doc.add_paragraph().add_picture_bytes(png_wide, 6.5);
  return doc;
}

TEST(ReportDocxXml, EveryCellEndsWithAParagraphAndPropertiesKeepSchemaOrder) {
  const Document doc = nested_document(png_of(200, 100), png_of(50, 150));
  const auto xml = parse_xml(doc.document_xml());
  const auto cells = xml->select_nodes("//w:tc");
  ASSERT_EQ(cells.size(), 8u);  // 2 layout cells + 6 nested
  // Word reports a document as damaged when a cell does not end in a paragraph, even if the cell
  // holds a table.
  for (const auto& c : cells) EXPECT_STREQ(c.node().last_child().name(), "w:p");
  // The left layout cell holds the nested table, followed by a paragraph.
  const pugi::xml_node left = xml->select_node("/w:document/w:body/w:tbl/w:tr/w:tc").node();
  EXPECT_TRUE(left.child("w:tbl"));

  // Word refuses properties out of their schema order.
  const std::vector<std::string> tbl_order = {"w:tblStyle",   "w:tblW",      "w:jc",
                                              "w:tblBorders", "w:tblLayout", "w:tblLook"};
  const std::vector<std::string> tc_order = {"w:tcW", "w:gridSpan", "w:vMerge", "w:tcBorders", "w:shd", "w:vAlign"};
  // Walks the properties with a cursor into the allowed order, searching only from the last match
  // onward. A property may be absent, but one that goes back or is not in the list fails: after
  // w:jc at index 2, w:tblW at index 1 is no longer found.
  const auto in_order = [](pugi::xml_node props, const std::vector<std::string>& order) {
    std::size_t at = 0;
    for (pugi::xml_node n : props.children()) {
      const auto it = std::find(order.begin() + static_cast<long>(at), order.end(), n.name());
      if (it == order.end()) return false;
      at = static_cast<std::size_t>(it - order.begin());
    }
    return true;
  };
  for (const auto& t : xml->select_nodes("//w:tblPr")) EXPECT_TRUE(in_order(t.node(), tbl_order));
  for (const auto& t : xml->select_nodes("//w:tcPr")) EXPECT_TRUE(in_order(t.node(), tc_order));
  // The bordered table: outer 1.5 pt, inside 0.75 pt; its header cells a 1.5 pt bottom line.
  const pugi::xml_node borders = xml->select_node("//w:tblBorders").node();
  std::string b;
  for (pugi::xml_node n : borders.children())
    b += std::string(n.name()) + ":" + n.attribute("w:val").value() + "/" + n.attribute("w:sz").value() + "/" +
         n.attribute("w:space").value() + "/" + n.attribute("w:color").value() + " ";
  // Border widths are in eighths of a point: 12 is 1.5 pt and 6 is 0.75 pt. The string also fixes
  // the order of the six sides, which the schema prescribes.
  EXPECT_EQ(b,
            "w:top:single/12/0/000000 w:left:single/12/0/000000 w:bottom:single/12/0/000000 "
            "w:right:single/12/0/000000 w:insideH:single/6/0/000000 w:insideV:single/6/0/000000 ");
  EXPECT_EQ(xml->select_nodes("//w:tcBorders/w:bottom[@w:sz='12']").size(), 2u);
  EXPECT_EQ(xml->select_nodes("//w:tblBorders").size(), 1u);  // the layout table has none
}

TEST(ReportDocxXml, PicturesHaveUniqueIdsAndTheirOwnAspectRatio) {
  const Document doc = nested_document(png_of(200, 100), png_of(50, 150));
  const auto xml = parse_xml(doc.document_xml());
  const auto inlines = xml->select_nodes("//wp:inline");
  ASSERT_EQ(inlines.size(), 3u);
  std::set<std::string> ids, embeds;
  // The heights follow from the pixels: 200 by 100 halves the width, 50 by 150 triples it, so 2
  // inches wide becomes 6 high. The 6.5 inches are written as 6 plus a half to stay in whole
  // numbers.
  const std::vector<std::pair<long long, long long>> expected = {
      {5 * EMU_PER_INCH, 5 * EMU_PER_INCH / 2},
      {2 * EMU_PER_INCH, 6 * EMU_PER_INCH},
      {6 * EMU_PER_INCH + EMU_PER_INCH / 2, (6 * EMU_PER_INCH + EMU_PER_INCH / 2) / 2}};
  for (std::size_t i = 0; i < inlines.size(); ++i) {
    const pugi::xml_node n = inlines[i].node();
    ids.insert(n.child("wp:docPr").attribute("id").value());
    embeds.insert(n.select_node(".//a:blip").node().attribute("r:embed").value());
    EXPECT_EQ(n.child("wp:extent").attribute("cx").as_llong(), expected[i].first) << i;
    EXPECT_EQ(n.child("wp:extent").attribute("cy").as_llong(), expected[i].second) << i;
  }
  EXPECT_EQ(ids.size(), 3u);
  // The first and third pictures have equal bytes, yet each placement is expected to have a
  // relationship id of its own.
  EXPECT_EQ(embeds.size(), 3u);
  EXPECT_EQ(xml->select_nodes("//w:br[@w:type='page']").size(), 1u);
}

TEST(ReportDocxSave, PackageHoldsEveryPartAndItsRelationships) {
  const fs::path dir = fresh_dir("package");
  const std::string path = (dir / "doc.docx").string();
  ASSERT_TRUE(nested_document(png_of(20, 10), png_of(10, 20)).save(path));
  const auto rels = parse_xml(read_part(path, "word/_rels/document.xml.rels"));
  const auto doc = document_of(path);
  // Every picture's relationship leads to a media part that exists and is a PNG.
  for (const auto& blip : doc->select_nodes("//a:blip")) {
    const std::string id = blip.node().attribute("r:embed").value();
    const pugi::xml_node rel = rels->select_node(("//*[@Id='" + id + "']").c_str()).node();
    // A missing relationship stops the test here, since its empty Target would send the next read
    // to a part that does not exist.
    ASSERT_TRUE(rel) << id;
    // Targets are relative to the folder of the part that owns the relationships, here word/, so
    // the prefix is put back to get the name inside the package.
    const std::string media = read_part(path, std::string("word/") + rel.attribute("Target").value());
    EXPECT_NO_THROW(png_size(media));
  }
  const auto types = parse_xml(read_part(path, "[Content_Types].xml"));
  EXPECT_TRUE(types->select_node("//*[@PartName='/word/document.xml']"));
  EXPECT_TRUE(types->select_node("//*[@Extension='png']"));
  parse_xml(read_part(path, "word/styles.xml"));
  parse_xml(read_part(path, "word/numbering.xml"));
  // Nothing but the document is left in the folder.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
  // A temporary or half-written file left by the save would raise the count to 2.
  EXPECT_EQ(files, 1u);
}

TEST(ReportDocxSave, FailureIsAnOutcomeAndLeavesTheOldFile) {
  const fs::path dir = fresh_dir("save_fail");
  Document doc;
  doc.add_paragraph("x");
  // The save does not create missing folders; it returns an outcome with ok false and an error
  // that names the target, and does not throw.
  const SaveOutcome missing_dir = doc.save((dir / "no" / "such" / "doc.docx").string());
  EXPECT_FALSE(missing_dir.ok);
  EXPECT_NE(missing_dir.error.find("doc.docx"), std::string::npos) << missing_dir.error;

  // A target that is a folder cannot be replaced: the save fails and the folder stays.
  fs::create_directories(dir / "taken.docx" / "inside");
  // The target has a subfolder in it, so the check after this also shows that the save did not
  // clear the folder to make room.
  EXPECT_FALSE(doc.save((dir / "taken.docx").string()).ok);
  EXPECT_TRUE(fs::is_directory(dir / "taken.docx" / "inside"));
  std::size_t stray = 0;
  // Each comparison adds 0 or 1, so stray counts the entries other than the target. It covers both
  // failed saves above.
  for (const auto& e : fs::directory_iterator(dir)) stray += e.path().filename() != "taken.docx";
  EXPECT_EQ(stray, 0u);

  // A save over an older file replaces it whole.
  const std::string path = (dir / "old.docx").string();
  { std::ofstream(path) << "old"; }
  ASSERT_TRUE(doc.save(path));
  // The angle brackets tie the match to a whole element text, so an "x" in a tag or attribute name
  // does not count.
  EXPECT_NE(read_part(path, "word/document.xml").find(">x<"), std::string::npos);
}

TEST(ReportDocxSave, PythonDocxReadsHeadingsTablesAndPictures) {
  if (!python_docx_available()) GTEST_SKIP() << "python3-docx is not installed";
  const fs::path dir = fresh_dir("python");
  const std::string path = (dir / "doc.docx").string();
  Document doc = nested_document(png_of(200, 100), png_of(50, 150));
  doc.section.landscape = true;
  // Margins are in twentieths of a point, 1440 to the inch, so 720 is half an inch. The reader
  // gives them back in EMU, where the same margin is EMU_PER_INCH / 2.
  doc.section.margin_top = doc.section.margin_bottom = doc.section.margin_left = doc.section.margin_right = 720;
  doc.normal_font = "Times New Roman";
  doc.normal_size_pt = 12;
  doc.add_heading("Level one <&>", 1);
  doc.add_heading("Level three", 3);
  doc.add_paragraph("bullet", "ListBullet");
  ASSERT_TRUE(doc.save(path));
  const nlohmann::json r = read_with_python_docx(path);
  ASSERT_FALSE(r.is_null());
  std::vector<std::pair<std::string, std::string>> paras;
  for (const auto& p : r["paragraphs"]) paras.emplace_back(p["style"], p["text"]);
  // Heading level 0 is the document title and comes back with the style Title, not as a numbered
  // heading.
  EXPECT_EQ(paras.front(), (std::pair<std::string, std::string>{"Title", "Report"}));
  EXPECT_NE(std::find(paras.begin(), paras.end(), std::pair<std::string, std::string>{"Heading 1", "Level one <&>"}),
            paras.end());
  EXPECT_NE(std::find(paras.begin(), paras.end(), std::pair<std::string, std::string>{"Heading 3", "Level three"}),
            paras.end());
  EXPECT_NE(std::find(paras.begin(), paras.end(), std::pair<std::string, std::string>{"List Bullet", "bullet"}),
            paras.end());
  // python-docx lists only the tables directly in the body here; the nested one is reached through
  // its cell below.
  ASSERT_EQ(r["tables"].size(), 1u);
  const auto& layout = r["tables"][0]["rows"][0];
  ASSERT_EQ(layout.size(), 2u);
  ASSERT_EQ(layout[0]["tables"].size(), 1u);
  const auto& inner = layout[0]["tables"][0];
  // The writer was given the style id "TableGrid"; python-docx answers with the style's display
  // name, so a match shows that the id leads to a defined style.
  EXPECT_EQ(inner["style"], "Table Grid");
  EXPECT_EQ(inner["rows"][0][0]["text"], "Metric");
  EXPECT_EQ(inner["rows"][1][1]["text"], "2.5");
  EXPECT_EQ(layout[1]["pictures"], 1);
  // The picture inside the layout cell counts too. Index 1 is the tall one: 50 by 150 pixels at 2
  // inches wide gives 6 inches of height.
  ASSERT_EQ(r["pictures"].size(), 3u);
  EXPECT_EQ(r["pictures"][1]["width"], 2 * EMU_PER_INCH);
  EXPECT_EQ(r["pictures"][1]["height"], 6 * EMU_PER_INCH);
  EXPECT_EQ(r["section"]["orientation"], 1);  // landscape
  EXPECT_GT(r["section"]["page_width"].get<long long>(), r["section"]["page_height"].get<long long>());
  for (const auto& m : r["section"]["margins"]) EXPECT_EQ(m, EMU_PER_INCH / 2);
  EXPECT_EQ(r["normal_font"], "Times New Roman");
  EXPECT_EQ(r["normal_size"], 12.0);
}

}  // namespace
}  // namespace tvx::report

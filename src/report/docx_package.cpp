// The fixed parts of the package (content types, relationships, styles, numbering) and the save:
// everything zipped into a temporary file beside the target, which is then moved over it.
#include <fmt/format.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <filesystem>
#include <system_error>

#include "report/docx_document.h"
#include "report/docx_parts.h"

namespace tvx::report {

namespace {

// Builds the package parts as XML text and zips them into a .docx. Document::save drives the work:
// writing the body fills a Package with pointers to the document's pictures, the relationships
// part then names them by position, and their bytes enter the zip under the same positions. Style
// and numbering ids link the parts by plain text, so an id changed in one part must be changed in
// the others. Failures come back from save as a SaveOutcome, and the state kept between saves is
// one counter for temporary names.
constexpr const char* XML_DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// The template's styles. Sizes in half-points; colours are the classic blue heading palette.
std::string style(const std::string& type, const std::string& id, const std::string& name, const std::string& body,
                  bool is_default = false) {
  // The arguments go in unescaped, so they must already be valid XML. The body follows w:name and
  // has to keep the schema order: basedOn, next, uiPriority, qFormat, pPr, rPr.
  return fmt::format("<w:style w:type=\"{}\"{} w:styleId=\"{}\"><w:name w:val=\"{}\"/>{}</w:style>", type,
                     is_default ? " w:default=\"1\"" : "", id, name, body);
}

// Sizes are in half-points and `before` is in twentieths of a point: level 1 with 28 and 480 gives
// 14 pt text with 24 pt above it. Outline levels count from 0, hence level - 1.
std::string heading_style(int level, int half_pt, const char* color, int before) {
  return style("paragraph", "Heading" + std::to_string(level), "heading " + std::to_string(level),
               fmt::format("<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:uiPriority w:val=\"9\"/>"
                           "<w:qFormat/><w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before=\"{}\" w:after=\"80\"/>"
                           "<w:outlineLvl w:val=\"{}\"/></w:pPr><w:rPr><w:b/><w:bCs/><w:color w:val=\"{}\"/>"
                           "<w:sz w:val=\"{}\"/><w:szCs w:val=\"{}\"/></w:rPr>",
                           before, level - 1, color, half_pt, half_pt));
}

}  // namespace

// The document's font overrides go into "Normal". Title and headings are based on it, so they take
// over its font but keep the sizes they set themselves.
std::string styles_part_xml(const Document& doc) {
  std::string normal_rpr;
  if (!doc.normal_font.empty()) {
    // The font name is free text placed in attributes, so a quote or ampersand in it would break
    // the part.
    const std::string f = detail::xml_escape(doc.normal_font);
    normal_rpr += fmt::format("<w:rFonts w:ascii=\"{0}\" w:hAnsi=\"{0}\" w:eastAsia=\"{0}\" w:cs=\"{0}\"/>", f);
  }
  if (doc.normal_size_pt) {
    // w:sz takes whole half-points: 10.5 pt gives 21, and 10.3 pt (20.6) is rounded to 21 as well.
    const long hp = std::lround(*doc.normal_size_pt * 2);
    normal_rpr += fmt::format("<w:sz w:val=\"{0}\"/><w:szCs w:val=\"{0}\"/>", hp);
  }
  std::string out = XML_DECL;
  out += fmt::format("<w:styles xmlns:w=\"{}\">", ns::WORDML);
  // These defaults hold where no style says otherwise: 11 pt text, 6 pt after a paragraph and 1.1
  // line spacing (264 of 240).
  out +=
      "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\" w:eastAsia=\"Calibri\" "
      "w:cs=\"Calibri\"/><w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/><w:lang w:val=\"en-US\"/></w:rPr></w:rPrDefault>"
      "<w:pPrDefault><w:pPr><w:spacing w:after=\"120\" w:line=\"264\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>"
      "</w:docDefaults>";
  out += style("paragraph", "Normal", "Normal",
               "<w:qFormat/>" + (normal_rpr.empty() ? std::string() : "<w:rPr>" + normal_rpr + "</w:rPr>"), true);
  out += style("paragraph", "Title", "Title",
               "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:uiPriority w:val=\"10\"/><w:qFormat/>"
               "<w:pPr><w:pBdr><w:bottom w:val=\"single\" w:sz=\"8\" w:space=\"4\" w:color=\"4F81BD\"/></w:pBdr>"
               "<w:spacing w:after=\"300\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr>"
               "<w:rPr><w:color w:val=\"17365D\"/><w:spacing w:val=\"5\"/><w:sz w:val=\"52\"/><w:szCs w:val=\"52\"/>"
               "</w:rPr>");
  out += heading_style(1, 28, "365F91", 480);
  out += heading_style(2, 26, "4F81BD", 200);
  out += heading_style(3, 22, "4F81BD", 200);
  // numId 1 must match the w:num written by numbering_part_xml, or the paragraphs lose their
  // bullets.
  out += style("paragraph", "ListBullet", "List Bullet",
               "<w:basedOn w:val=\"Normal\"/><w:uiPriority w:val=\"36\"/><w:qFormat/><w:pPr><w:numPr>"
               "<w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr><w:ind w:left=\"360\" w:hanging=\"360\"/>"
               "</w:pPr>");
  // The side margins add up to 216 twips, which stays within the 230 that BodyWriter::cell takes
  // off the width for a nested table.
  out += style("table", "TableNormal", "Normal Table",
               "<w:uiPriority w:val=\"99\"/><w:semiHidden/><w:unhideWhenUsed/><w:tblPr><w:tblInd w:w=\"0\" "
               "w:type=\"dxa\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"108\" w:type=\"dxa\"/>"
               "<w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr>",
               true);
  // The paragraph spacing is set back to 0 and single lines, since the document defaults would
  // otherwise add 6 pt under the text of each cell.
  out += style("table", "TableGrid", "Table Grid",
               "<w:basedOn w:val=\"TableNormal\"/><w:uiPriority w:val=\"59\"/><w:pPr><w:spacing w:after=\"0\" "
               "w:line=\"240\" w:lineRule=\"auto\"/></w:pPr><w:tblPr><w:tblBorders>"
               "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
               "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
               "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
               "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
               "<w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
               "<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
               "</w:tblBorders></w:tblPr>");
  out += "</w:styles>";
  return out;
}

// A bullet is found in two steps: the ListBullet style names num 1, and num 1 points to
// abstractNum 0, which holds the bullet and its indent.
std::string numbering_part_xml() {
  return std::string(XML_DECL) +
         fmt::format(
             "<w:numbering xmlns:w=\"{}\"><w:abstractNum w:abstractNumId=\"0\"><w:multiLevelType "
             "w:val=\"singleLevel\"/><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"bullet\"/>"
             "<w:lvlText w:val=\"\xE2\x80\xA2\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"360\" "
             "w:hanging=\"360\"/></w:pPr></w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId "
             "w:val=\"0\"/></w:num></w:numbering>",
             ns::WORDML);
}

// Pictures are covered by the png extension, so their number does not matter here. A further XML
// part of its own type needs an Override here, a relationship, and an entry in Document::save.
std::string content_types_xml() {
  return std::string(XML_DECL) +
         fmt::format(
             "<Types xmlns=\"{}\"><Default Extension=\"rels\" "
             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Default Extension=\"png\" ContentType=\"image/png\"/>"
             "<Override PartName=\"/word/document.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
             "<Override PartName=\"/word/styles.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
             "<Override PartName=\"/word/numbering.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/>"
             "</Types>",
             ns::CONTENT_TYPES);
}

std::string package_rels_xml() {
  return std::string(XML_DECL) + fmt::format(
                                     "<Relationships xmlns=\"{}\"><Relationship Id=\"rId1\" Type=\"{}\" "
                                     "Target=\"word/document.xml\"/></Relationships>",
                                     ns::PACKAGE_RELS, ns::REL_DOCUMENT);
}

// Needs the Package that document_body_xml has already filled; an empty one would leave the body's
// picture ids without a target. Targets are relative to the word folder.
std::string document_rels_xml(const Package& pkg) {
  std::string out = std::string(XML_DECL) + fmt::format("<Relationships xmlns=\"{}\">", ns::PACKAGE_RELS);
  out += fmt::format("<Relationship Id=\"rId1\" Type=\"{}\" Target=\"styles.xml\"/>", ns::REL_STYLES);
  out += fmt::format("<Relationship Id=\"rId2\" Type=\"{}\" Target=\"numbering.xml\"/>", ns::REL_NUMBERING);
  // The offset must agree with Package::add_image, which counts after adding: the first picture (i
  // = 0) is rId11 and image1.png in both places.
  for (std::size_t i = 0; i < pkg.images().size(); ++i)
    out += fmt::format("<Relationship Id=\"rId{}\" Type=\"{}\" Target=\"media/image{}.png\"/>", i + 11, ns::REL_IMAGE,
                       i + 1);
  out += "</Relationships>";
  return out;
}

// The Package is dropped afterwards, so picture ids appear in the text without the list they refer
// to.
std::string Document::document_xml() const {
  Package pkg;
  return document_body_xml(*this, pkg);
}

std::string Document::styles_xml() const { return styles_part_xml(*this); }

namespace {

struct ZipEntry {
  std::string name;
  // Borrowed, not copied: the string must stay alive and unchanged until write_zip returns.
  const std::string* data;
  bool compress;
};

// Zips the entries into `path`. Returns an empty text on success, else the reason.
std::string write_zip(const std::string& path, const std::vector<ZipEntry>& entries) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) {
    // Without an archive handle the reason exists only as a code, which needs an error object to
    // become text.
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::string msg = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return msg;
  }
  for (const auto& e : entries) {
    // The final 0 leaves the buffer with the caller. libzip reads it later, during zip_close.
    zip_source_t* src = zip_source_buffer(z, e.data->data(), e.data->size(), 0);
    if (!src) {
      std::string msg = zip_strerror(z);
      zip_discard(z);
      return msg;
    }
    const zip_int64_t idx = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (idx < 0) {
      // A source belongs to the archive only once it has been added, so a failed add must free it
      // here.
      zip_source_free(src);
      std::string msg = zip_strerror(z);
      zip_discard(z);
      return msg;
    }
    // PNG data is already compressed, so save asks for pictures to be stored as they are.
    zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), e.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
  }
  // The file is written at this point, so errors such as a full disk show up here. A failed close
  // leaves the handle open, and zip_discard releases it.
  if (zip_close(z) != 0) {
    std::string msg = zip_strerror(z);
    zip_discard(z);
    return msg;
  }
  return {};
}

// Together with the process id this keeps temporary names apart when several threads save to the
// same target.
std::atomic<unsigned> g_save_counter{0};

}  // namespace

SaveOutcome Document::save(const std::string& path) const {
  namespace fs = std::filesystem;
  SaveOutcome outcome;
  try {
    Package pkg;
    // The body first: writing it collects the pictures that the relationships name.
    std::deque<std::string> parts;
    // A deque keeps its strings in place as it grows. In a vector, a later emplace_back could move
    // them and leave the entries with dangling pointers.
    const std::string& body = parts.emplace_back(document_body_xml(*this, pkg));
    std::vector<ZipEntry> entries;
    entries.push_back({"[Content_Types].xml", &parts.emplace_back(content_types_xml()), true});
    entries.push_back({"_rels/.rels", &parts.emplace_back(package_rels_xml()), true});
    entries.push_back({"word/document.xml", &body, true});
    entries.push_back({"word/styles.xml", &parts.emplace_back(styles_part_xml(*this)), true});
    entries.push_back({"word/numbering.xml", &parts.emplace_back(numbering_part_xml()), true});
    entries.push_back({"word/_rels/document.xml.rels", &parts.emplace_back(document_rels_xml(pkg)), true});
    for (std::size_t i = 0; i < pkg.images().size(); ++i)
      entries.push_back({"word/media/image" + std::to_string(i + 1) + ".png", pkg.images()[i], false});

    const fs::path target(path);
    // A path that is empty or ends in a slash, such as "reports/", has no file name to write to.
    if (target.filename().empty()) return {false, "'" + path + "' is not a file name"};
    // Staying in the target's folder keeps the rename within one file system, where it replaces
    // the target in one step. For "a.docx" the name looks like ".a.docx.4711-0.tmp".
    const fs::path tmp = target.parent_path() / fmt::format(".{}.{}-{}.tmp", target.filename().string(), ::getpid(),
                                                            g_save_counter.fetch_add(1));
    if (std::string msg = write_zip(tmp.string(), entries); !msg.empty()) {
      std::error_code ec;
      // The error_code form keeps a failed clean-up from throwing and hiding the real reason.
      fs::remove(tmp, ec);
      return {false, "cannot write '" + path + "': " + msg};
    }
    std::error_code ec;
    fs::rename(tmp, target, ec);
    if (ec) {
      std::error_code ignored;
      fs::remove(tmp, ignored);
      return {false, "cannot write '" + path + "': " + ec.message()};
    }
  } catch (const std::exception& e) {
    return {false, std::string("cannot write '") + path + "': " + e.what()};
  }
  return outcome;
}

}  // namespace tvx::report

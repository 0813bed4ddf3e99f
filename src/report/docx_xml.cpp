// WordprocessingML for the document model: one function per element, in schema order, and the
// assemble function that writes the document body. Word is strict about element order inside
// property elements (pPr, rPr, tblPr, tcPr) and about every table cell ending in a paragraph;
// LibreOffice is lenient, so these rules are kept here rather than relied on being forgiven.
#include <fmt/format.h>

#include <cmath>

#include "core/utf8.h"
#include "report/docx_document.h"
#include "report/docx_parts.h"

namespace tvx::report {

namespace detail {

namespace {

bool xml_allowed(char32_t cp) {
  if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0D;
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  return cp != 0xFFFE && cp != 0xFFFF;
}

}  // namespace

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t len = utf8::decode(text, i, cp);
    if (len == 0) {
      ++i;
      continue;
    }
    if (xml_allowed(cp)) {
      switch (cp) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.append(text.substr(i, len));
      }
    }
    i += len;
  }
  return out;
}

}  // namespace detail

namespace {

using detail::xml_escape;

// Half-points, as w:sz counts font sizes.
int half_points(double pt) { return static_cast<int>(std::lround(pt * 2)); }

std::string jc_value(Align a) {
  switch (a) {
    case Align::left: return "left";
    case Align::center: return "center";
    case Align::right: return "right";
    case Align::inherit: break;
  }
  return {};
}

// w:rPr children in schema order: b, i, sz, szCs.
std::string run_properties(const Run& r) {
  std::string p;
  if (r.bold) p += "<w:b/><w:bCs/>";
  if (r.italic) p += "<w:i/><w:iCs/>";
  if (r.size_pt) p += fmt::format("<w:sz w:val=\"{0}\"/><w:szCs w:val=\"{0}\"/>", half_points(*r.size_pt));
  return p.empty() ? p : "<w:rPr>" + p + "</w:rPr>";
}

// The run's text split at line breaks and tabs, each piece in its own w:t. "\r\n" and a lone
// "\r" count as one break.
std::string run_content(std::string_view text) {
  std::string out;
  std::string piece;
  const auto flush = [&] {
    if (!piece.empty()) out += "<w:t xml:space=\"preserve\">" + xml_escape(piece) + "</w:t>";
    piece.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      flush();
      out += "<w:br/>";
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\t') {
      flush();
      out += "<w:tab/>";
    } else {
      piece += c;
    }
  }
  flush();
  return out;
}

std::string run_xml(const Run& r) { return "<w:r>" + run_properties(r) + run_content(r.text) + "</w:r>"; }

std::string drawing_xml(const Picture& p, int doc_pr_id, const std::string& rel_id) {
  return fmt::format(
      "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
      "<wp:extent cx=\"{cx}\" cy=\"{cy}\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>"
      "<wp:docPr id=\"{id}\" name=\"Picture {id}\"/>"
      "<wp:cNvGraphicFramePr><a:graphicFrameLocks xmlns:a=\"{a}\" noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
      "<a:graphic xmlns:a=\"{a}\"><a:graphicData uri=\"{pic}\"><pic:pic xmlns:pic=\"{pic}\">"
      "<pic:nvPicPr><pic:cNvPr id=\"{id}\" name=\"image{id}.png\"/><pic:cNvPicPr/></pic:nvPicPr>"
      "<pic:blipFill><a:blip r:embed=\"{rel}\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
      "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"{cx}\" cy=\"{cy}\"/></a:xfrm>"
      "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>"
      "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>",
      fmt::arg("cx", p.cx), fmt::arg("cy", p.cy), fmt::arg("id", doc_pr_id), fmt::arg("rel", rel_id),
      fmt::arg("a", ns::DRAWINGML), fmt::arg("pic", ns::PICTURE));
}

std::string border(const char* side, int size) {
  return fmt::format("<w:{} w:val=\"single\" w:sz=\"{}\" w:space=\"0\" w:color=\"000000\"/>", side, size);
}

// w:tblBorders children in schema order: top, left, bottom, right, insideH, insideV.
std::string table_borders_xml() {
  return "<w:tblBorders>" + border("top", 12) + border("left", 12) + border("bottom", 12) + border("right", 12) +
         border("insideH", 6) + border("insideV", 6) + "</w:tblBorders>";
}

class BodyWriter {
 public:
  explicit BodyWriter(Package& pkg) : pkg_(pkg) {}

  void blocks(const std::deque<Block>& bs, int width_twips, std::string& out) {
    for (const auto& b : bs) {
      if (const auto* p = std::get_if<Paragraph>(&b)) paragraph(*p, out);
      else table(*std::get<std::unique_ptr<Table>>(b), width_twips, out);
    }
  }

 private:
  // w:pPr children in schema order: pStyle, pageBreakBefore ... jc.
  void paragraph(const Paragraph& p, std::string& out) {
    out += "<w:p>";
    std::string ppr;
    if (!p.style.empty()) ppr += "<w:pStyle w:val=\"" + xml_escape(p.style) + "\"/>";
    if (p.page_break_before) ppr += "<w:pageBreakBefore/>";
    if (p.align != Align::inherit) ppr += "<w:jc w:val=\"" + jc_value(p.align) + "\"/>";
    if (!ppr.empty()) out += "<w:pPr>" + ppr + "</w:pPr>";
    for (const auto& it : p.items) {
      if (const auto* r = std::get_if<Run>(&it)) {
        out += run_xml(*r);
      } else if (const auto* pic = std::get_if<Picture>(&it)) {
        const int id = ++picture_count_;
        const std::string rel = pkg_.add_image(pic->png);
        out += drawing_xml(*pic, id, rel);
      } else {
        out += "<w:r><w:br w:type=\"page\"/></w:r>";
      }
    }
    out += "</w:p>";
  }

  // w:tblPr children in schema order: tblStyle, tblW, tblBorders, tblLayout, tblLook.
  void table(const Table& t, int width_twips, std::string& out) {
    const int col_w = std::max(1, width_twips / static_cast<int>(t.cols()));
    out += "<w:tbl><w:tblPr>";
    if (!t.style.empty()) out += "<w:tblStyle w:val=\"" + xml_escape(t.style) + "\"/>";
    out += "<w:tblW w:w=\"0\" w:type=\"auto\"/>";
    if (t.report_borders) out += table_borders_xml();
    out += t.autofit ? "<w:tblLayout w:type=\"autofit\"/>" : "<w:tblLayout w:type=\"fixed\"/>";
    out +=
        "<w:tblLook w:val=\"04A0\" w:firstRow=\"1\" w:lastRow=\"0\" w:firstColumn=\"1\" w:lastColumn=\"0\" "
        "w:noHBand=\"0\" w:noVBand=\"1\"/>";
    out += "</w:tblPr><w:tblGrid>";
    for (std::size_t c = 0; c < t.cols(); ++c) out += fmt::format("<w:gridCol w:w=\"{}\"/>", col_w);
    out += "</w:tblGrid>";
    for (std::size_t r = 0; r < t.rows(); ++r) {
      out += "<w:tr>";
      for (std::size_t c = 0; c < t.cols(); ++c) cell(t.cell(r, c), col_w, out);
      out += "</w:tr>";
    }
    out += "</w:tbl>";
  }

  // w:tcPr children in schema order: tcW, tcBorders. A cell must end with a paragraph, so one
  // is added after a trailing nested table (or in a cell left with nothing).
  void cell(const Cell& c, int width_twips, std::string& out) {
    out += fmt::format("<w:tc><w:tcPr><w:tcW w:w=\"{}\" w:type=\"dxa\"/>", width_twips);
    if (c.bottom_border) out += "<w:tcBorders>" + border("bottom", 12) + "</w:tcBorders>";
    out += "</w:tcPr>";
    // Nested tables get the cell's width less its default side margins (0.08 in each side).
    blocks(c.blocks(), std::max(1, width_twips - 230), out);
    if (c.blocks().empty() || !std::holds_alternative<Paragraph>(c.blocks().back())) out += "<w:p/>";
    out += "</w:tc>";
  }

  Package& pkg_;
  int picture_count_ = 0;
};

}  // namespace

std::string document_body_xml(const Document& doc, Package& pkg) {
  const Section& s = doc.section;
  const int page_w = s.landscape ? s.page_h : s.page_w;
  const int page_h = s.landscape ? s.page_w : s.page_h;
  const int text_w = page_w - s.margin_left - s.margin_right;
  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  out +=
      fmt::format("<w:document xmlns:w=\"{}\" xmlns:r=\"{}\" xmlns:wp=\"{}\" xmlns:a=\"{}\" xmlns:pic=\"{}\"><w:body>",
                  ns::WORDML, ns::RELATIONSHIPS, ns::WP_DRAWING, ns::DRAWINGML, ns::PICTURE);
  BodyWriter(pkg).blocks(doc.blocks(), text_w, out);
  // w:sectPr children in schema order: pgSz, pgMar, cols, docGrid.
  out += "<w:sectPr>";
  out += fmt::format("<w:pgSz w:w=\"{}\" w:h=\"{}\"{}/>", page_w, page_h, s.landscape ? " w:orient=\"landscape\"" : "");
  out += fmt::format(
      "<w:pgMar w:top=\"{}\" w:right=\"{}\" w:bottom=\"{}\" w:left=\"{}\" w:header=\"720\" w:footer=\"720\" "
      "w:gutter=\"0\"/>",
      s.margin_top, s.margin_right, s.margin_bottom, s.margin_left);
  out += "<w:cols w:space=\"720\"/><w:docGrid w:linePitch=\"360\"/></w:sectPr>";
  out += "</w:body></w:document>";
  return out;
}

}  // namespace tvx::report

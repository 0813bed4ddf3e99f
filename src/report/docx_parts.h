#pragma once
// Private to the .docx writer: namespace URIs, the package's parts and the pictures collected
// while the body is written.
#include <string>
#include <vector>

#include "report/docx_document.h"

namespace tvx::report {

namespace ns {
inline constexpr const char* WORDML = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr const char* RELATIONSHIPS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* WP_DRAWING = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
inline constexpr const char* DRAWINGML = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr const char* PICTURE = "http://schemas.openxmlformats.org/drawingml/2006/picture";
inline constexpr const char* PACKAGE_RELS = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr const char* CONTENT_TYPES = "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr const char* REL_DOCUMENT =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr const char* REL_STYLES = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr const char* REL_NUMBERING =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering";
inline constexpr const char* REL_IMAGE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
}  // namespace ns

// The pictures of one write, named word/media/image{n}.png and related as rId{n + 10} (rId1 to
// rId9 are kept for the fixed parts).
class Package {
 public:
  // Registers a picture and returns its relationship id.
  std::string add_image(const std::string& png) {
    images_.push_back(&png);
    return "rId" + std::to_string(images_.size() + 10);
  }
  const std::vector<const std::string*>& images() const { return images_; }

 private:
  std::vector<const std::string*> images_;
};

std::string document_body_xml(const Document& doc, Package& pkg);
std::string styles_part_xml(const Document& doc);
std::string numbering_part_xml();
std::string content_types_xml();
std::string package_rels_xml();
std::string document_rels_xml(const Package& pkg);

}  // namespace tvx::report

#pragma once
// Shared by the report tests: reading parts back out of a written package, a small PNG, the
// independent reader (python-docx) and result fixtures.
#include <gtest/gtest.h>
#include <zip.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <string>

#include "../temp_dir.h"
#include "analysis/stat_analysis.h"
#include "analysis/statvar.h"
#include "render/render.h"

namespace tvx::report::testing {

// One part of a zip package, or the test fails.
inline std::string read_part(const std::string& path, const std::string& part) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) {
    ADD_FAILURE() << "cannot open " << path;
    return {};
  }
  std::string out;
  zip_stat_t st;
  if (zip_stat(z, part.c_str(), 0, &st) == 0) {
    zip_file_t* f = zip_fopen(z, part.c_str(), 0);
    out.resize(st.size);
    zip_fread(f, out.data(), st.size);
    zip_fclose(f);
  } else {
    ADD_FAILURE() << "no part " << part << " in " << path;
  }
  zip_close(z);
  return out;
}

inline std::unique_ptr<pugi::xml_document> parse_xml(const std::string& xml) {
  auto doc = std::make_unique<pugi::xml_document>();
  const pugi::xml_parse_result r = doc->load_string(xml.c_str());
  EXPECT_TRUE(r) << r.description() << " at offset " << r.offset;
  return doc;
}

inline std::unique_ptr<pugi::xml_document> document_of(const std::string& docx_path) {
  return parse_xml(read_part(docx_path, "word/document.xml"));
}

// A blank figure of w x h pixels.
inline nlohmann::ordered_json blank_figure(int w, int h) {
  return {{"data", nlohmann::ordered_json::array()}, {"layout", {{"width", w}, {"height", h}}}};
}

inline std::string png_of(int w, int h) { return render::render_png(nlohmann::json(blank_figure(w, h)), 1.0); }

inline std::filesystem::path fresh_dir(const std::string& name) {
  const auto p = tvx_test::program_temp_dir().path() / ("tvx_report_" + name);
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

// What python-docx finds in the file (tests/data/report/read_docx.py); null when python3 or its
// docx module is missing.
inline nlohmann::json read_with_python_docx(const std::string& path) {
  const std::string script = std::string(TVX_TEST_DATA_DIR) + "/report/read_docx.py";
  const std::string cmd = "/usr/bin/python3 '" + script + "' '" + path + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return nullptr;
  std::string out;
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int st = pclose(p);
  if (st != 0) {
    ADD_FAILURE() << "python-docx could not read " << path << ":\n" << out;
    return nullptr;
  }
  return nlohmann::json::parse(out);
}

inline bool python_docx_available() { return std::system("/usr/bin/python3 -c 'import docx' >/dev/null 2>&1") == 0; }

inline std::shared_ptr<Statvar> variable(const std::string& name) {
  return std::make_shared<Statvar>(name, Column::floats({1.0, 2.0, 3.0}));
}

// A result with the fields a report reads set by hand.
inline std::shared_ptr<StatAnalysis> result(const std::string& test, const std::string& a, const std::string& b,
                                            const std::string& text) {
  auto v1 = variable(a);
  auto v2 = variable(b);
  // The process-wide name cleaner makes repeated names distinct; the reports show names as given.
  v1->name = a;
  v2->name = b;
  auto s = std::make_shared<StatAnalysis>(v1, v2);
  s->v1 = Slot(v1);
  s->v2 = Slot(v2);
  s->test = test;
  s->result_text = text;
  s->report_text = "Report of " + a + " and " + b;
  return s;
}

}  // namespace tvx::report::testing

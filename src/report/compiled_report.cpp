// The compiled summary report of the most prominent findings.
#include "report/compiled_report.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <regex>

#include "core/i18n.h"
#include "core/log.h"
#include "core/owned_temp_folder.h"

namespace tvx::report {

namespace fs = std::filesystem;

namespace {

// sig_p holds one of several types; anything other than a bool or a Significance counts as not
// significant.
bool is_significant(const StatAnalysis& s) {
  if (const auto* b = std::get_if<bool>(&s.sig_p)) return *b;
  if (const auto* g = std::get_if<stats::Significance>(&s.sig_p)) return g->value() == 1;
  return false;
}

// A decimal number as a strict reader takes it: digits with at most one point (at least one
// digit), then an optional exponent. Returns false for anything else.
bool read_decimal(const std::string& text, double& out) {
  static const std::regex kDecimal(R"(^(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)");
  if (!std::regex_match(text, kDecimal)) return false;
  out = std::strtod(text.c_str(), nullptr);
  return true;
}

}  // namespace

double extract_p_value(std::string_view text) {
  // The number pattern is loose and would also capture "1.2.3". read_decimal then checks the whole
  // capture, because strtod alone would quietly accept the leading 1.2.
  static const std::regex kP(R"(\bp\s*[=<]\s*([0-9.]+(?:e[+-]?\d+)?))", std::regex::icase);
  const std::string s(text);
  std::smatch m;
  if (!std::regex_search(s, m, kP)) return 1.0;
  std::string number = m[1].str();
  double p = 1.0;
  if (read_decimal(number, p)) return p;
  // "p = 0.03." ends a sentence: the point is not part of the number.
  if (number.size() > 1 && number.back() == '.') {
    number.pop_back();
    if (read_decimal(number, p)) return p;
  }
  // 1.0 places a significant result with no readable p-value behind those with smaller ones.
  return 1.0;
}

// Entries must not be null. With a significant result at p = 0.04, one that is not significant,
// and a significant one at p = 0.001, the order is 2, 0, 1.
std::vector<std::size_t> prominent_findings(const std::vector<std::shared_ptr<StatAnalysis>>& results) {
  std::vector<std::size_t> sig, rest;
  for (std::size_t i = 0; i < results.size(); ++i) (is_significant(*results[i]) ? sig : rest).push_back(i);
  // Indexed by position in results, not in sig, so the comparison can look values up while sig is
  // being reordered. Reading them beforehand also keeps the text search out of the sort.
  std::vector<double> p(results.size(), 1.0);
  for (std::size_t i : sig) p[i] = extract_p_value(results[i]->result_text);
  std::stable_sort(sig.begin(), sig.end(), [&](std::size_t a, std::size_t b) { return p[a] < p[b]; });
  sig.insert(sig.end(), rest.begin(), rest.end());
  if (sig.size() > 3) sig.resize(3);
  return sig;
}

CompiledReportOutcome compile_report(const std::vector<std::shared_ptr<StatAnalysis>>& results,
                                     const std::string& file_path, const PictureWriter& writer) {
  const auto log = get_logger("qstats");
  CompiledReportOutcome outcome;
  // Declared outside the try block so that the clean-up at the end runs after success and failure
  // alike. It stays empty until the folder exists.
  std::string folder;
  try {
    if (results.empty()) throw std::runtime_error("there are no results");
    const std::vector<std::size_t> findings = prominent_findings(results);
    const std::size_t total = results.size();
    // Counts over all results, not just the findings shown. As results is not empty here, findings
    // holds one to three entries, which the wording below relies on.
    std::size_t sig = 0;
    for (const auto& r : results) sig += is_significant(*r) ? 1 : 0;
    const char* word = findings.size() == 3 ? "three" : findings.size() == 2 ? "two" : "one";

    Document doc;
    doc.add_heading(tr("report_title_analysis"), 0);
    // The spaces around "<" are non-breaking, so "p < 0.05" never splits across lines.
    doc.add_paragraph(fmt::format(
        "This report summarises {0} statistical {1} performed on the selected variables. {2} out of {0} test(s) "
        "showed statistically significant results (p\u00A0<\u00A00.05). The {3} most prominent finding(s) are "
        "presented below.",
        total, total == 1 ? "analysis" : "analyses", sig, word));

    std::error_code tmp_ec;
    const fs::path tmp_root = fs::temp_directory_path(tmp_ec);
    if (tmp_ec) throw std::runtime_error("cannot find the temporary folder for the pictures: " + tmp_ec.message());
    // Reports of programs killed while they drew leave their folders; they go first.
    remove_stale_owned_folders(tmp_root, "torvenix-report-");
    // Keep this prefix equal to the one in the sweep above, which looks for leftovers by it.
    folder = make_owned_temp_folder(tmp_root, "torvenix-report-").string();

    for (std::size_t k = 0; k < findings.size(); ++k) {
      const StatAnalysis& s = *results[findings[k]];
      const std::size_t i = k + 1;
      doc.add_heading(fmt::format("Finding {}{}: {} \u2014 {}", i, is_significant(s) ? " [Significant]" : "",
                                  shown_test_name(s.test.value_or("")), s.describe_variables()),
                      1);
      if (const std::string note = s.data_changed_note(); !note.empty()) doc.add_paragraph(note);
      // The report text is preferred for display, but the ranking reads p-values from result_text,
      // so the two can differ.
      const std::string text = s.report_text && !s.report_text->empty() ? *s.report_text : s.result_text;
      if (!text.empty()) doc.add_paragraph(text);
      if (s.figure) {
        // The inner try keeps a failed picture from ending the whole report; the loop goes on with
        // the next finding.
        try {
          FigureJson fig = *s.figure_document();
          fig["layout"]["width"] = 800;
          fig["layout"]["height"] = 500;
          const std::string path = (fs::path(folder) / fmt::format("plot_{}.png", i)).string();
          writer(fig, path, 2.0);
          // Built apart and moved into the document only once the picture is in, so a failure
          // leaves no empty paragraph behind.
          Paragraph p;
          p.add_picture(path, 6.0);
          doc.add_paragraph() = std::move(p);
        } catch (const std::exception& e) {
          log->warn("compile_report: plot {} failed: {}", i, e.what());
        }
      }
    }
    const SaveOutcome saved = doc.save(file_path);
    // A failed save comes back as a value; throwing sends it down the same path as the other
    // errors.
    if (!saved) throw std::runtime_error(saved.error);
    outcome.ok = true;
    outcome.message = tr("msg_report_saved", {{"file_path", file_path}});
  } catch (const std::exception& e) {
    log->error("compile_report: {}", e.what());
    outcome.ok = false;
    outcome.message = std::string("Failed to generate report:\n") + e.what();
  }
  // The document holds the picture bytes itself, so the files are no longer needed. The error code
  // overload keeps a failed removal from throwing or changing the outcome.
  if (!folder.empty()) {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  return outcome;
}

}  // namespace tvx::report

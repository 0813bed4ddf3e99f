#pragma once
// The compiled summary report of Quick Statistics: a short document presenting the three most
// prominent findings among the results (the significant ones with the smallest p-values first).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/stat_analysis.h"
#include "report/file_exporter.h"

namespace tvx::report {

// The p-value a result text states: the first "p" starting a word followed by "=" or "<" and a
// number (digits and points, an optional exponent), any case; 1.0 when there is none or the
// number does not read. A single point ending a sentence ("p = 0.03.") is not part of the number.
double extract_p_value(std::string_view text);

// Positions of the findings: the significant results in ascending order of their texts' p-value
// (equal values keep the list order), then the others in list order; the first three.
std::vector<std::size_t> prominent_findings(const std::vector<std::shared_ptr<StatAnalysis>>& results);

struct CompiledReportOutcome {
  bool ok = false;
  // "Report saved:\n{file_path}" or "Failed to generate report:\n{e}".
  std::string message;
};

// Writes the report to `file_path`. The pictures are rendered at 800 x 500 pixels, scale 2, in a
// temporary folder removed afterwards; a picture that fails leaves its finding without one (a
// warning is logged). Never throws.
CompiledReportOutcome compile_report(const std::vector<std::shared_ptr<StatAnalysis>>& results,
                                     const std::string& file_path, const PictureWriter& writer = render_picture);

}  // namespace tvx::report

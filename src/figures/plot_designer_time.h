#pragma once
// Figure builders of a date variable, alone or split by a grouping variable (members of the
// PLotDesigner builder collection, see plot_designer_variable.h).
//
// Values become dates as figdata::as_date reads them (Date and DateTime cells, ISO texts); others
// count as missing. The dates are binned by the hour, day, month ("ME") or year ("YE"), a frequency
// chosen from the spread of the gaps between consecutive values; dates go into the documents as
// ISO texts.
#include <string>
#include <string_view>
#include <vector>

#include "core/column.h"
#include "figures/figure.h"
#include "figures/plot_designer_data.h"

namespace tvx::PLotDesigner {

// The binning of a set of dates: the frequency code written into titles ("h", "D", "ME", "YE"),
// the interval edges and the count of dates per interval. The edges are the starts of the hours,
// days, months or years from the period of the earliest date to the one after the latest: each
// date lies in one period [edge, next edge), and every date is counted.
struct DateBins {
  std::string freq;
  std::vector<figdata::Micros> edges;
  std::vector<figdata::Micros> midpoints() const;
  std::vector<long> counts(const std::vector<figdata::Micros>& dates) const;
};
// Dates in the order given (the spread is taken over consecutive values, unsorted). Throws
// std::invalid_argument for no dates.
DateBins date_bins(const std::vector<figdata::Micros>& dates);
// The dates of a column in row order, missing and unreadable cells left out.
std::vector<figdata::Micros> column_dates(const Column& data);

// Without dates these give the placeholder.
FigurePair time_hist_plot(const Column& data, std::string_view name, int width, int height);
FigurePair time_area_plot(const Column& data, std::string_view name, int width, int height);
FigurePair time_line_plot(const Column& data, std::string_view name, int width, int height);
// One box per calendar year (or month, for dates closer together); falls back to
// time_hist_plot (kind "Time-Histogram") with fewer than 2 periods.
FigurePair time_box_period(const Column& data, std::string_view name, int width, int height);

// Dates and groups are matched by row label.
FigurePair time_area_plot_grouped(const Column& date_data, std::string_view date_name, const Column& group_data,
                                  std::string_view group_name, int width, int height);
FigurePair time_line_plot_grouped(const Column& date_data, std::string_view date_name, const Column& group_data,
                                  std::string_view group_name, int width, int height);
FigurePair time_hist_plot_grouped(const Column& date_data, std::string_view date_name, const Column& group_data,
                                  std::string_view group_name, int width, int height);
FigurePair time_box_period_grouped(const Column& date_data, std::string_view date_name, const Column& group_data,
                                   std::string_view group_name, int width, int height);

}  // namespace tvx::PLotDesigner

#pragma once
// Boxes and violins: per-position sample groups, their statistics and the side-by-side placement.
#include "render/traces.h"

namespace tvx::render::detail {

struct BoxGroup {
  double pos = NAN;            // position-axis coordinate
  std::vector<double> values;  // sorted, value-axis coordinates
  double q1 = NAN, med = NAN, q3 = NAN, lf = NAN, uf = NAN, mean = NAN, sd = NAN;
  double min = NAN, max = NAN;
  double notchspan = NAN;  // given with precomputed quartiles; else 1.57 IQR / sqrt(n)
};

class BoxBase : public Trace {
 public:
  Data x, y;
  std::vector<BoxGroup> groups;
  double half_width = 0.25;  // in position units, resolved by set_box_positions
  double shift = 0;          // offset in group mode
  double dpos = 0.5;         // half the distance between neighbouring positions (or width / 2)
  bool grouped = false;
  Color line_color, fillcolor;
  double line_width = 2;
  MarkerStyle marker;
  std::string points = "outliers";  // "all", "outliers", "suspectedoutliers", "false"
  double jitter = 0, pointpos = 0;
  double width_given = 0;  // `width` in position units, 0 = automatic
  bool horizontal() const { return orientation == "h"; }
  Axis* pa() const { return horizontal() ? ya : xa; }
  Axis* va() const { return horizontal() ? xa : ya; }
  void load() override;
  void axis_values(char l, std::vector<const Data*>& out, std::vector<std::string>& extra) const override;
  // Reads samples or precomputed statistics into `groups`.
  void read_groups(Figure& fig, bool allow_precomputed);
  void read_common(Figure& fig, const char* points_key);
  void draw_points(Canvas& c, const BoxGroup& g, double centre_px, double half_px) const;
  void legend_symbol(Canvas& c, double x, double y) const override;
  virtual bool is_violin() const { return false; }
  // Pushes the position-axis extent of the boxes: the whole slot around each position, wider
  // where points are drawn beside the boxes (plotly.js's rules).
  void position_extent(const std::string& side);
  bool precomputed() const;
  std::string pos_name() const;
};

}  // namespace tvx::render::detail

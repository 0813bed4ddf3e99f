#include "render/contour_paths.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tvx::render::detail {

namespace {

double dist(const GridPoint& a, const GridPoint& b) { return std::hypot(a.c - b.c, a.r - b.r); }

// The crossings of one level on the grid lines, numbered: the horizontal line between (r, c) and
// (r, c + 1) first, then the vertical one between (r, c) and (r + 1, c).
class Crossings {
 public:
  Crossings(const std::vector<std::vector<double>>& z, double level)
      : z_(z), level_(level), rows_(static_cast<int>(z.size())), cols_(static_cast<int>(z[0].size())) {}
  int count() const { return horizontal() + (rows_ - 1) * cols_; }
  int h(int r, int c) const { return r * (cols_ - 1) + c; }
  int v(int r, int c) const { return horizontal() + r * cols_ + c; }
  bool above(int r, int c) const { return z_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] > level_; }
  double at(int r, int c) const { return z_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]; }
  // Where the level crosses grid line `id` (one end above the level, the other not).
  GridPoint point(int id) const {
    if (id < horizontal()) {
      const int r = id / (cols_ - 1), c = id % (cols_ - 1);
      return {c + (level_ - at(r, c)) / (at(r, c + 1) - at(r, c)), static_cast<double>(r)};
    }
    id -= horizontal();
    const int r = id / cols_, c = id % cols_;
    return {static_cast<double>(c), r + (level_ - at(r, c)) / (at(r + 1, c) - at(r, c))};
  }

 private:
  int horizontal() const { return rows_ * (cols_ - 1); }
  const std::vector<std::vector<double>>& z_;
  double level_;
  int rows_, cols_;
};

}  // namespace

LevelLines trace_level(const std::vector<std::vector<double>>& z, double level) {
  LevelLines out;
  const int rows = static_cast<int>(z.size()), cols = rows > 0 ? static_cast<int>(z[0].size()) : 0;
  if (rows < 2 || cols < 2) return out;
  const Crossings x(z, level);
  // Each cell's pieces of line run from a crossing where its corners, taken counter-clockwise,
  // pass from above to below the level, to one where they pass back: the region above on the
  // left. next[a] = b: a piece from crossing a to crossing b.
  std::vector<int> next(static_cast<std::size_t>(x.count()), -1);
  std::vector<char> reached(next.size(), 0);
  for (int r = 0; r + 1 < rows; ++r)
    for (int c = 0; c + 1 < cols; ++c) {
      const bool in[4] = {x.above(r, c), x.above(r, c + 1), x.above(r + 1, c + 1), x.above(r + 1, c)};
      const int edge[4] = {x.h(r, c), x.v(r, c + 1), x.h(r + 1, c), x.v(r, c)};  // edge k: corner k to k + 1
      const int n_in = in[0] + in[1] + in[2] + in[3];
      if (n_in == 0 || n_in == 4) continue;
      auto piece = [&](int from, int to) {
        next[static_cast<std::size_t>(edge[from])] = edge[to];
        reached[static_cast<std::size_t>(edge[to])] = 1;
      };
      if (n_in == 2 && in[0] == in[2]) {
        // A saddle: the corners a and a + 2 lie above. Joined through the middle of the cell when
        // the level is at or below the mean of the corners, else each cut off on its own.
        const int a = in[0] ? 0 : 1;
        const bool joined = !(level > (x.at(r, c) + x.at(r, c + 1) + x.at(r + 1, c + 1) + x.at(r + 1, c)) / 4);
        if (joined) {
          piece(a, (a + 1) % 4);
          piece((a + 2) % 4, (a + 3) % 4);
        } else {
          piece(a, (a + 3) % 4);
          piece((a + 2) % 4, (a + 1) % 4);
        }
        continue;
      }
      int from = 0, to = 0;
      for (int k = 0; k < 4; ++k) {
        if (in[k] && !in[(k + 1) % 4]) from = k;
        if (!in[k] && in[(k + 1) % 4]) to = k;
      }
      piece(from, to);
    }
  std::vector<char> used(next.size(), 0);
  auto follow = [&](int start) {
    GridLine line{x.point(start)};
    for (int e = start; next[static_cast<std::size_t>(e)] >= 0 && !used[static_cast<std::size_t>(e)];) {
      used[static_cast<std::size_t>(e)] = 1;
      e = next[static_cast<std::size_t>(e)];
      const GridPoint p = x.point(e);
      // A level through a grid value crosses two grid lines at one point.
      if (dist(p, line.back()) > 1e-9) line.push_back(p);
    }
    return line;
  };
  // Lines that start on the border (no piece reaches their first crossing), then the loops.
  for (std::size_t id = 0; id < next.size(); ++id)
    if (next[id] >= 0 && !reached[id]) out.edge_paths.push_back(follow(static_cast<int>(id)));
  for (std::size_t id = 0; id < next.size(); ++id)
    if (next[id] >= 0 && !used[id]) {
      GridLine loop = follow(static_cast<int>(id));
      if (loop.size() > 1 && dist(loop.front(), loop.back()) < 1e-9) loop.pop_back();
      if (loop.size() >= 3) out.loops.push_back(std::move(loop));
    }
  out.border_above = out.edge_paths.empty() && x.above(0, 0);
  return out;
}

bool fill_gaps(std::vector<std::vector<double>>& z) {
  bool any = false, gaps = false;
  for (const auto& row : z)
    for (double v : row) (std::isfinite(v) ? any : gaps) = true;
  if (!any) return false;
  // Each pass gives every gap beside known values their mean, until none is left.
  while (gaps) {
    gaps = false;
    std::vector<std::vector<double>> filled = z;
    for (std::size_t r = 0; r < z.size(); ++r)
      for (std::size_t c = 0; c < z[r].size(); ++c) {
        if (std::isfinite(z[r][c])) continue;
        double sum = 0;
        int n = 0;
        auto add = [&](std::size_t rr, std::size_t cc) {
          if (rr < z.size() && cc < z[rr].size() && std::isfinite(z[rr][cc])) {
            sum += z[rr][cc];
            ++n;
          }
        };
        add(r - 1, c);
        add(r + 1, c);
        add(r, c - 1);
        add(r, c + 1);
        if (n > 0) filled[r][c] = sum / n;
        else gaps = true;
      }
    z = std::move(filled);
  }
  return true;
}

void thin_points(GridLine& line, bool closed, double smoothing) {
  if (line.size() < 3 || !(smoothing > 0)) return;
  std::vector<double> gaps;
  double total = 0;
  for (std::size_t i = 1; i < line.size(); ++i) {
    gaps.push_back(dist(line[i - 1], line[i]));
    total += gaps.back();
  }
  const double threshold = 0.2 * smoothing * total / static_cast<double>(gaps.size());
  GridLine out;
  for (std::size_t i = 0; i < line.size();) {
    // The run line[i..j] whose gaps add up to less than the threshold.
    std::size_t j = i;
    double run = 0;
    while (j + 1 < line.size() && run + gaps[j] < threshold) run += gaps[j++];
    if (j == i) {
      out.push_back(line[i++]);
      continue;
    }
    const std::size_t n = j - i + 1, mid = i + n / 2;
    GridPoint keep =
        n % 2 ? line[mid] : GridPoint{(line[mid - 1].c + line[mid].c) / 2, (line[mid - 1].r + line[mid].r) / 2};
    if (!closed && i == 0) keep = line.front();
    if (!closed && j + 1 == line.size()) keep = line.back();
    out.push_back(keep);
    i = j + 1;
  }
  if (out.size() >= (closed ? 3u : 2u)) line = std::move(out);
}

std::vector<Outline> level_outlines(const LevelLines& lines, int rows, int cols) {
  std::vector<Outline> out;
  for (const GridLine& loop : lines.loops) out.push_back({{loop}, {{}}, true});
  const double w = cols - 1, h = rows - 1, around = 2 * (w + h);
  const GridPoint corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  const double corner_at[4] = {0, w, w + h, 2 * w + h};
  if (lines.edge_paths.empty()) {
    if (lines.border_above) out.push_back({{}, {{corners[0], corners[1], corners[2], corners[3]}}, false});
    return out;
  }
  // Where a point of the border lies along it, counter-clockwise from the corner (0, 0).
  const double eps = 1e-9;
  auto along = [&](const GridPoint& p) {
    if (p.r <= eps) return std::max(0.0, p.c);
    if (p.c >= w - eps) return w + p.r;
    if (p.r >= h - eps) return w + h + (w - p.c);
    return 2 * w + h + (h - p.r);
  };
  auto ahead = [&](double from, double to) {
    const double d = std::fmod(to - from + around, around);
    return d < 0 ? d + around : d;
  };
  // A start on the very point where a line ends belongs to the region behind it (two regions
  // that touch at a border point): the next start lies a full round away.
  auto next_start = [&](double from, double to) {
    const double d = ahead(from, to);
    return d < eps ? d + around : d;
  };
  const std::size_t n = lines.edge_paths.size();
  std::vector<char> used(n, 0);
  for (std::size_t first = 0; first < n; ++first) {
    if (used[first]) continue;
    Outline o;
    for (std::size_t i = first; o.pieces.size() <= n;) {
      used[i] = 1;
      o.pieces.push_back(lines.edge_paths[i]);
      // Along the border, counter-clockwise, to the nearest start of an edge path.
      const double end = along(lines.edge_paths[i].back());
      std::size_t best = first;
      double best_d = next_start(end, along(lines.edge_paths[first].front()));
      for (std::size_t j = 0; j < n; ++j) {
        if (used[j]) continue;
        const double d = next_start(end, along(lines.edge_paths[j].front()));
        if (d < best_d) {
          best_d = d;
          best = j;
        }
      }
      std::vector<std::pair<double, GridPoint>> passed;
      for (int k = 0; k < 4; ++k)
        if (const double d = ahead(end, corner_at[k]); d > eps && d < best_d - eps) passed.emplace_back(d, corners[k]);
      std::sort(passed.begin(), passed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      std::vector<GridPoint> run;
      for (const auto& [d, p] : passed) run.push_back(p);
      o.border_runs.push_back(std::move(run));
      if (best == first) break;
      i = best;
    }
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace tvx::render::detail

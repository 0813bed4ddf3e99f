#include "workspace/multiple_comparisons_model.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "analysis/stat_analysis.h"
#include "core/i18n.h"
#include "core/log.h"

namespace tvx::gui {

namespace {

const std::string kTicked = "☑", kUnticked = "☐", kDash = "—";

std::string all_tests() { return tr("mcorr_all_tests"); }

// The entry's text as a number, as a float() of the text would read it: surrounding blanks and a
// leading "+" allowed, nothing else around the number.
std::optional<double> parse_float(std::string s) {
  const auto not_blank = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), not_blank));
  s.erase(std::find_if(s.rbegin(), s.rend(), not_blank).base(), s.end());
  if (!s.empty() && s[0] == '+') s.erase(0, 1);
  if (s.empty()) return std::nullopt;
  double v = 0.0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// A row key begins with the title of its result's tab in the interface language of the moment it
// was stored: the same key with the title in the language in use, so that a tick outlives a
// change of language (and a project saved in the other one).
std::string key_in_current_language(const std::string& key) {
  const std::size_t bar = key.find('|');
  if (bar == std::string::npos) return key;
  const auto source = in_current_language(std::string_view(key.data(), bar), {"nav_qstat_title", "nav_cstat_title"});
  return source ? *source + key.substr(bar) : key;
}

}  // namespace

const char* colour_name(RowColour c) {
  switch (c) {
    case RowColour::kept: return "kept";
    case RowColour::lost: return "lost";
    case RowColour::plain: return "plain";
    case RowColour::blocked: return "blocked";
  }
  return "plain";
}

Level read_level(const std::string& entry) {
  std::string s = entry;
  std::replace(s.begin(), s.end(), ',', '.');
  Level out;
  const auto v = parse_float(s);
  if (v && !std::isnan(*v) && *v > 0.0 && *v < 1.0) out.value = *v;
  out.text = multiplicity::plain_decimal(out.value);
  return out;
}

std::string format_mcorr_p(std::optional<double> p) {
  if (!p || std::isnan(*p)) return kDash;
  if (*p < 0.0001) return "< 0.0001";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", *p);
  return buf;
}

MultipleComparisonsModel::MultipleComparisonsModel() : filter_(all_tests()) { filter_values_ = {filter_}; }

std::vector<std::string> MultipleComparisonsModel::method_labels() {
  std::vector<std::string> out;
  for (const auto& c : multiplicity::available()) out.push_back(c.label());
  return out;
}

void MultipleComparisonsModel::refresh(const McorrResults& qstats, const McorrResults& cstats) {
  rows_ = multiplicity::build_rows(qstats, tr("nav_qstat_title"));
  auto custom = multiplicity::build_rows(cstats, tr("nav_cstat_title"));
  rows_.insert(rows_.end(), std::make_move_iterator(custom.begin()), std::make_move_iterator(custom.end()));
  tick_from_selection();
  // Keys of results that are gone, or can no longer be ticked, leave the selection.
  selection_.clear();
  for (const auto& r : rows_)
    if (ticked(r)) selection_.insert(r.key);
  rebuild_filter_values();
  recompute();
  // The family the tab opens with is the one chosen; later refreshes may change it.
  if (!chosen_once_) settle_family();
}

namespace {

std::string member_label(const multiplicity::Row& r) {
  return tr("mcorr_family_member", {{"test", r.test}, {"variables", r.variables}, {"p", format_mcorr_p(r.p)}});
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
  return out;
}

}  // namespace

void MultipleComparisonsModel::settle_family() {
  chosen_once_ = true;
  chosen_.clear();
  for (const auto& r : rows_)
    if (ticked(r)) chosen_.push_back({r.stat, r.key, member_label(r)});
}

FamilyChange MultipleComparisonsModel::family_change() const {
  FamilyChange out;
  // A member is the same result, whatever its key: a removed result's key may now name another.
  const auto same = [](const FamilyMember& m, const multiplicity::Row& r) {
    if (!r.stat) return m.stat.expired() && m.key == r.key;
    return m.stat.lock() == r.stat;
  };
  for (const auto& m : chosen_)
    if (std::none_of(rows_.begin(), rows_.end(), [&](const auto& r) { return ticked(r) && same(m, r); }))
      out.left.push_back(m.label);
  for (const auto& r : rows_)
    if (ticked(r) && std::none_of(chosen_.begin(), chosen_.end(), [&](const auto& m) { return same(m, r); }))
      out.came.push_back(member_label(r));
  return out;
}

std::string MultipleComparisonsModel::family_change_text() const {
  const FamilyChange c = family_change();
  if (c.empty()) return {};
  std::vector<std::string> parts;
  if (!c.left.empty()) parts.push_back(tr("mcorr_family_left", {{"names", joined(c.left, ", ")}}));
  if (!c.came.empty()) parts.push_back(tr("mcorr_family_came", {{"names", joined(c.came, ", ")}}));
  return tr("mcorr_family_changed", {{"m", family_size_}, {"changes", joined(parts, "; ")}});
}

void MultipleComparisonsModel::tick_from_selection() {
  for (auto& r : rows_) r.selected = r.selectable() && selection_.count(r.key) > 0;
}

void MultipleComparisonsModel::rebuild_filter_values() {
  std::set<std::string> tests;
  for (const auto& r : rows_) tests.insert(r.test);
  filter_values_.assign(1, all_tests());
  filter_values_.insert(filter_values_.end(), tests.begin(), tests.end());
  if (std::find(filter_values_.begin(), filter_values_.end(), filter_) == filter_values_.end())
    filter_ = filter_values_.front();
}

std::optional<std::string> MultipleComparisonsModel::recompute() {
  const Level level = read_level(alpha_text_);
  level_ = level.value;
  alpha_text_ = level.text;
  try {
    family_size_ = multiplicity::apply_to_rows(rows_, method_, level_);
  } catch (const std::exception& e) {
    module_log<"multiplicity_tab">()->error("recompute: the correction failed: {}", e.what());
    family_size_ = 0;
    return tr("mcorr_msg_failed", {{"error", std::string(e.what())}});
  }
  return std::nullopt;
}

bool MultipleComparisonsModel::toggle(std::size_t row) {
  if (row >= rows_.size() || !rows_[row].selectable()) return false;
  auto& r = rows_[row];
  r.selected = !r.selected;
  if (r.selected) selection_.insert(r.key);
  else selection_.erase(r.key);
  settle_family();
  return true;
}

void MultipleComparisonsModel::select_shown() {
  for (auto& r : rows_)
    if (passes_filter(r) && r.selectable()) r.selected = true;
  selection_.clear();
  for (const auto& r : rows_)
    if (ticked(r)) selection_.insert(r.key);
  settle_family();
}

void MultipleComparisonsModel::clear_shown() {
  for (auto& r : rows_)
    if (passes_filter(r) && r.selectable()) r.selected = false;
  selection_.clear();
  for (const auto& r : rows_)
    if (ticked(r)) selection_.insert(r.key);
  settle_family();
}

bool MultipleComparisonsModel::set_method_label(const std::string& label) {
  for (const auto& c : multiplicity::available())
    if (c.label() == label) {
      method_ = std::string(c.key);
      return true;
    }
  return false;
}

bool MultipleComparisonsModel::passes_filter(const multiplicity::Row& row) const {
  return filter_.empty() || filter_ == all_tests() || row.test == filter_;
}

RowColour MultipleComparisonsModel::colour_of(const multiplicity::Row& row) const {
  if (!ticked(row) || !row.rejected) return row.selectable() ? RowColour::plain : RowColour::blocked;
  if (*row.rejected) return RowColour::kept;
  return row.p && *row.p < level_ ? RowColour::lost : RowColour::plain;
}

McorrCells MultipleComparisonsModel::cells_of(std::size_t index) const {
  const auto& r = rows_.at(index);
  McorrCells c;
  c.row = index;
  c.pick = !r.selectable() ? kDash : (r.selected ? kTicked : kUnticked);
  c.test = r.test;
  c.variables = r.variables;
  c.raw = format_mcorr_p(r.p);
  c.adjusted = ticked(r) ? format_mcorr_p(r.adjusted) : "";
  c.colour = colour_of(r);
  if (ticked(r) && r.rejected) c.verdict = tr(*r.rejected ? "significant" : "not_significant");
  std::vector<std::string> notes;
  if (r.reason) notes.push_back(r.reason_text());
  if (r.was_corrected) notes.push_back(tr("mcorr_note_was_corrected"));
  if (r.stat)
    if (std::string mark = r.stat->data_changed_mark(); !mark.empty()) notes.push_back(std::move(mark));
  notes.push_back(r.source);
  for (std::size_t i = 0; i < notes.size(); ++i) c.note += (i ? " · " : "") + notes[i];
  return c;
}

std::vector<McorrCells> MultipleComparisonsModel::shown() const {
  std::vector<McorrCells> out;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (passes_filter(rows_[i])) out.push_back(cells_of(i));
  return out;
}

std::string MultipleComparisonsModel::summary() const {
  std::size_t family = 0, before = 0, after = 0, blocked = 0;
  for (const auto& r : rows_) {
    if (!r.selectable()) ++blocked;
    if (!ticked(r)) continue;
    ++family;
    if (r.p && *r.p < level_) ++before;
    if (r.rejected && *r.rejected) ++after;
  }
  std::string s = tr("mcorr_summary", {{"eligible", rows_.size()},
                                       {"family", family},
                                       {"before", before},
                                       {"after", after},
                                       {"alpha", multiplicity::plain_decimal(level_)}});
  if (blocked > 0) s += "  " + tr("mcorr_summary_blocked", {{"n", blocked}});
  return s;
}

std::string MultipleComparisonsModel::sentence() const {
  const bool any = std::any_of(rows_.begin(), rows_.end(), [this](const auto& r) { return ticked(r); });
  if (!any) return tr("mcorr_sentence_empty");
  return multiplicity::describe(method_, static_cast<long long>(family_size_), level_);
}

std::string MultipleComparisonsModel::empty_text() {
  std::string tests;
  for (std::string_view t : multiplicity::ELIGIBLE_TESTS) tests += "\n  • " + std::string(t);
  return tr("mcorr_empty", {{"tests", tests}});
}

std::vector<std::size_t> MultipleComparisonsModel::family() const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (ticked(rows_[i])) out.push_back(i);
  return out;
}

report::Document MultipleComparisonsModel::export_document() {
  if (auto error = recompute()) throw std::runtime_error(*error);
  const auto members = family();
  report::Document doc;
  doc.add_heading(tr("mcorr_doc_title"), 0);
  doc.add_paragraph(multiplicity::describe(method_, static_cast<long long>(members.size()), level_));
  if (const std::string change = family_change_text(); !change.empty()) doc.add_paragraph(change);
  report::Table& table = doc.add_table(members.size() + 1, 5, "TableGrid");
  const char* headings[] = {"mcorr_col_test", "mcorr_col_variables", "mcorr_col_raw_p", "mcorr_col_adj_p",
                            "mcorr_col_verdict"};
  for (std::size_t c = 0; c < 5; ++c) table.cell(0, c).set_text(tr(headings[c]));
  for (std::size_t k = 0; k < members.size(); ++k) {
    const auto& r = rows_[members[k]];
    table.cell(k + 1, 0).set_text(r.test);
    // The numbers came from data that have changed since: the row says so here as on screen.
    const std::string mark = r.stat ? r.stat->data_changed_mark() : std::string();
    table.cell(k + 1, 1).set_text(mark.empty() ? r.variables : r.variables + " \u2014 " + mark);
    table.cell(k + 1, 2).set_text(format_mcorr_p(r.p));
    table.cell(k + 1, 3).set_text(format_mcorr_p(r.adjusted));
    table.cell(k + 1, 4).set_text(tr(r.rejected && *r.rejected ? "significant" : "not_significant"));
  }
  return doc;
}

nlohmann::json MultipleComparisonsModel::get_state() const {
  // std::set iterates in ascending byte order: the stored list is sorted.
  return {{"method", method_},
          {"alpha", alpha_text_},
          {"selected", std::vector<std::string>(selection_.begin(), selection_.end())}};
}

void MultipleComparisonsModel::set_state(const nlohmann::json& state) {
  if (!state.is_object()) return;
  if (const auto it = state.find("method"); it != state.end() && it->is_string()) {
    const std::string key = it->get<std::string>();
    if (multiplicity::is_registered(key)) method_ = key;
    else module_log<"multiplicity_tab">()->warn("set_state: unknown method '{}' ignored; keeping '{}'", key, method_);
  }
  if (const auto it = state.find("alpha"); it != state.end()) {
    if (it->is_string() && !it->get<std::string>().empty()) alpha_text_ = it->get<std::string>();
    else if (it->is_number()) alpha_text_ = multiplicity::plain_decimal(it->get<double>());
  }
  if (const auto it = state.find("selected"); it != state.end() && it->is_array()) {
    selection_.clear();
    for (const auto& k : *it)
      if (k.is_string()) selection_.insert(key_in_current_language(k.get<std::string>()));
  }
  tick_from_selection();
  recompute();
  settle_family();
}

}  // namespace tvx::gui

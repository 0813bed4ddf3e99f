/*
 * Keeps the rows of test results, their ticks, the method and the level of a multiple-comparisons
 * correction, and derives the table cells, summary and report from them. refresh builds the rows,
 * restores the ticks from selection_ by key and calls recompute, which applies the correction.
 * chosen_ and left_out_ record the family as last settled, and match_family compares it with the
 * present ticks. Changing a tick or the method does not recompute, so recompute has to follow
 * before corrected values are read. set_state looks its keys up in the rows, so refresh comes
 * before it.
 */
#include "workspace/multiple_comparisons_model.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

#include "analysis/stat_analysis.h"
#include "core/i18n.h"
#include "core/log.h"

namespace tvx::gui {

namespace {

const std::string kTicked = "☑", kUnticked = "☐", kDash = "—";

// A function, not a constant, so the text follows the interface language in use at each call.
std::string all_tests() { return tr("mcorr_all_tests"); }

// The entry's text as a number, as a float() of the text would read it: surrounding blanks and a
// leading "+" allowed, nothing else around the number.
std::optional<double> parse_float(std::string s) {
  const auto not_blank = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), not_blank));
  // base() of the reverse iterator points just past the last non-blank character, so only the
  // blanks behind it go.
  s.erase(std::find_if(s.rbegin(), s.rend(), not_blank).base(), s.end());
  // from_chars takes no leading plus sign, so one is removed by hand.
  if (!s.empty() && s[0] == '+') s.erase(0, 1);
  if (s.empty()) return std::nullopt;
  double v = 0.0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // The pointer check refuses leftovers: "0.05x" parses as 0.05 but stops at the 'x'. Words such
  // as "nan" and "inf" do parse, so callers must check the range themselves.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// A row key begins with the title of its result's tab in the interface language of the moment it
// was stored: the same key with the title in the language in use, so that a tick outlives a
// change of language (and a project saved in the other one).
std::string key_in_current_language(const std::string& key) {
  const std::size_t bar = key.find('|');
  if (bar == std::string::npos) return key;
  // Only the part before the first bar is a title. When in_current_language gives nothing for it,
  // the key stays as it is.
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
  // A decimal comma counts as a point, so "0,05" is read as 0.05.
  std::replace(s.begin(), s.end(), ',', '.');
  Level out;
  const auto v = parse_float(s);
  // Both bounds are excluded: 0 and 1 are refused, 0.999 is taken.
  out.taken = v && !std::isnan(*v) && *v > 0.0 && *v < 1.0;
  if (out.taken) out.value = *v;
  // Made from the value, not from the entry. After a refused entry it is therefore the text of
  // Level's default value, and recompute puts it in place of what was typed.
  out.text = multiplicity::plain_decimal(out.value);
  return out;
}

std::string format_mcorr_p(std::optional<double> p) {
  if (!p || std::isnan(*p)) return kDash;
  // Four decimals would show a p of 0.00004 as 0.0000, which reads as zero.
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
  // The results of qstats come before those of cstats. Row indices handed out by shown and family
  // refer to this combined order and hold only until the next refresh.
  rows_ = multiplicity::build_rows(qstats, tr("nav_qstat_title"));
  auto custom = multiplicity::build_rows(cstats, tr("nav_cstat_title"));
  rows_.insert(rows_.end(), std::make_move_iterator(custom.begin()), std::make_move_iterator(custom.end()));
  // Has to run before selection_ is cleared, because it is the old selection that says which of
  // the new rows are ticked.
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

std::string member_label(const std::string& test, const std::string& variables, std::optional<double> p) {
  return tr("mcorr_family_member", {{"test", test}, {"variables", variables}, {"p", format_mcorr_p(p)}});
}

std::string member_label(const multiplicity::Row& r) { return member_label(r.test, r.variables, r.p); }

std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
  return out;
}

// A key without its occurrence: the tab, the test and the variables it names.
std::string_view identity_of(std::string_view key) {
  // Searches from the end, because a variable name may itself contain '#': "Q|T|a#1#2" gives
  // "Q|T|a#1".
  const std::size_t hash = key.rfind('#');
  return hash == std::string_view::npos ? key : key.substr(0, hash);
}

// The test and the variables a key names ("{source}|{test}|{variables}#{occurrence}").
std::pair<std::string, std::string> named_by_key(std::string_view key) {
  const std::string_view id = identity_of(key);
  // Only the first two bars split the key, and later ones stay in the variables. "Q|T|a, b#1"
  // gives test "T" and variables "a, b".
  const std::size_t first = id.find('|');
  if (first == std::string_view::npos) return {std::string(id), {}};
  const std::size_t second = id.find('|', first + 1);
  if (second == std::string_view::npos) return {std::string(id.substr(first + 1)), {}};
  return {std::string(id.substr(first + 1, second - first - 1)), std::string(id.substr(second + 1))};
}

}  // namespace

MultipleComparisonsModel::FamilyMember MultipleComparisonsModel::member_of(const multiplicity::Row& r) {
  return {r.stat, r.key, r.test, r.variables, r.p};
}

// Makes the present ticks the family that later changes are measured against. The user's own ticks
// end here, so they are not reported as changes; a refresh settles only the first time, so what it
// alters shows up in family_change. left_out_ remembers the results that were there without a
// tick, for match_family.
void MultipleComparisonsModel::settle_family() {
  chosen_once_ = true;
  chosen_.clear();
  left_out_.clear();
  for (const auto& r : rows_) {
    if (ticked(r)) chosen_.push_back(member_of(r));
    else if (r.stat) left_out_.push_back(r.stat);
  }
}

MultipleComparisonsModel::FamilyMatch MultipleComparisonsModel::match_family() const {
  // Pairs members and rows one to one. A row index holding -1 has no member yet, and claim fills
  // both sides together.
  FamilyMatch m{std::vector<long>(rows_.size(), -1), std::vector<bool>(chosen_.size(), false)};
  const auto claim = [&](std::size_t member, std::size_t row) {
    m.member_of_row[row] = static_cast<long>(member);
    m.member_found[member] = true;
  };
  // The same result first, whatever its key now: a removed result's key may now name another.
  for (std::size_t k = 0; k < chosen_.size(); ++k) {
    // Members hold their results weakly, so a deleted result gives null here and is left to the
    // passes by key below.
    const auto stat = chosen_[k].stat.lock();
    if (!stat) continue;
    for (std::size_t i = 0; i < rows_.size(); ++i)
      if (m.member_of_row[i] < 0 && ticked(rows_[i]) && rows_[i].stat == stat) {
        claim(k, i);
        break;
      }
  }
  // A member whose result is no longer listed, or that a stored state named, is the ticked row of
  // its key, or else of its test and variables: a result run again is a new object of the same
  // member. A member whose result is still listed but not ticked has left.
  const auto listed = [&](const std::shared_ptr<StatAnalysis>& stat) {
    return stat && std::any_of(rows_.begin(), rows_.end(), [&](const auto& r) { return r.stat == stat; });
  };
  // Ticks follow keys, so a result left unticked can become ticked in a refresh when it takes over
  // the key of a removed one. It must then count as a newcomer, not as the old member run again.
  const auto was_left_out = [&](const std::shared_ptr<StatAnalysis>& stat) {
    return stat && std::any_of(left_out_.begin(), left_out_.end(), [&](const auto& w) { return w.lock() == stat; });
  };
  // The exact pass runs over the whole family before the looser one. Take members "Q|T|a#1" and
  // "Q|T|a#2" with only a row "Q|T|a#2" left: the second member claims it, and the first is
  // reported as gone. A single mixed pass would let the first member take that row.
  for (const bool exact : {true, false}) {
    for (std::size_t k = 0; k < chosen_.size(); ++k) {
      if (m.member_found[k] || listed(chosen_[k].stat.lock())) continue;
      for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (m.member_of_row[i] >= 0 || !ticked(rows_[i]) || was_left_out(rows_[i].stat)) continue;
        if (exact ? rows_[i].key == chosen_[k].key : identity_of(rows_[i].key) == identity_of(chosen_[k].key)) {
          claim(k, i);
          break;
        }
      }
    }
  }
  return m;
}

FamilyChange MultipleComparisonsModel::family_change() const {
  FamilyChange out;
  const FamilyMatch m = match_family();
  // A departed member is worded from the text and p stored with it, since its row may no longer
  // exist. A newcomer is worded from its row.
  for (std::size_t k = 0; k < chosen_.size(); ++k)
    if (!m.member_found[k]) out.left.push_back(member_label(chosen_[k].test, chosen_[k].variables, chosen_[k].p));
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (ticked(rows_[i]) && m.member_of_row[i] < 0) out.came.push_back(member_label(rows_[i]));
  return out;
}

std::string MultipleComparisonsModel::family_change_text() const {
  const FamilyChange c = family_change();
  if (c.empty()) return {};
  std::vector<std::string> parts;
  if (!c.left.empty()) parts.push_back(tr("mcorr_family_left", {{"names", joined(c.left, ", ")}}));
  if (!c.came.empty()) parts.push_back(tr("mcorr_family_came", {{"names", joined(c.came, ", ")}}));
  // The size comes from the last recompute, so that must have run since the ticks last changed.
  return tr("mcorr_family_changed", {{"m", family_size_}, {"changes", joined(parts, "; ")}});
}

void MultipleComparisonsModel::tick_from_selection() {
  // A key in the selection does not tick a row that cannot be selected.
  for (auto& r : rows_) r.selected = r.selectable() && selection_.count(r.key) > 0;
}

void MultipleComparisonsModel::rebuild_filter_values() {
  // The set removes repeats and sorts the test names; the entry for all tests is put in front of
  // them.
  std::set<std::string> tests;
  for (const auto& r : rows_) tests.insert(r.test);
  filter_values_.assign(1, all_tests());
  filter_values_.insert(filter_values_.end(), tests.begin(), tests.end());
  // Falls back to all tests when no row of the filtered test is left. The same happens after a
  // change of language, when the stored text for all tests no longer matches the new one.
  if (std::find(filter_values_.begin(), filter_values_.end(), filter_) == filter_values_.end())
    filter_ = filter_values_.front();
}

// Gives the message to show when the correction fails, or nothing on success. The failure is
// caught here, so callers such as refresh carry on with a family size of 0.
std::optional<std::string> MultipleComparisonsModel::recompute() {
  const Level level = read_level(alpha_text_);
  level_ = level.value;
  // The typed text is replaced by the level actually used, so a refused entry does not stay on
  // display.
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
  // False tells the caller that nothing changed: the index is out of range or the row cannot be
  // ticked.
  if (row >= rows_.size() || !rows_[row].selectable()) return false;
  auto& r = rows_[row];
  r.selected = !r.selected;
  if (r.selected) selection_.insert(r.key);
  else selection_.erase(r.key);
  // Settled at once, because this change is the user's choice. The adjusted values and
  // family_size_ still belong to the old family until recompute runs.
  settle_family();
  return true;
}

void MultipleComparisonsModel::select_shown() {
  for (auto& r : rows_)
    if (passes_filter(r) && r.selectable()) r.selected = true;
  // Rebuilt from the full row list, not just the shown rows, so ticks hidden by the filter stay in
  // the selection.
  selection_.clear();
  for (const auto& r : rows_)
    if (ticked(r)) selection_.insert(r.key);
  settle_family();
}

void MultipleComparisonsModel::clear_shown() {
  // Only rows that pass the filter lose their tick; hidden members remain in the family.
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
      // The label is only for matching. The key is what gets kept, because set_state and
      // is_registered work with keys. An unknown label leaves the method as it was.
      method_ = std::string(c.key);
      return true;
    }
  return false;
}

bool MultipleComparisonsModel::passes_filter(const multiplicity::Row& row) const {
  return filter_.empty() || filter_ == all_tests() || row.test == filter_;
}

RowColour MultipleComparisonsModel::colour_of(const multiplicity::Row& row) const {
  // rejected is optional: without a value there is no verdict, and the row is coloured like an
  // unticked one.
  if (!ticked(row) || !row.rejected) return row.selectable() ? RowColour::plain : RowColour::blocked;
  if (*row.rejected) return RowColour::kept;
  // Lost means the raw p is under the level but the correction did not reject. At level 0.05, a
  // raw p of 0.03 that is not rejected is lost, while 0.2 is plain.
  return row.p && *row.p < level_ ? RowColour::lost : RowColour::plain;
}

McorrCells MultipleComparisonsModel::cells_of(std::size_t index) const {
  // at() throws on an index out of range, such as one kept from before a refresh that shortened
  // the list.
  const auto& r = rows_.at(index);
  McorrCells c;
  c.row = index;
  c.pick = !r.selectable() ? kDash : (r.selected ? kTicked : kUnticked);
  c.test = r.test;
  c.variables = r.variables;
  c.raw = format_mcorr_p(r.p);
  // An unticked row stays empty here, while a ticked row without an adjusted value shows the dash
  // of format_mcorr_p.
  c.adjusted = ticked(r) ? format_mcorr_p(r.adjusted) : "";
  c.colour = colour_of(r);
  if (ticked(r) && r.rejected) c.verdict = tr(*r.rejected ? "significant" : "not_significant");
  std::vector<std::string> notes;
  if (r.reason) notes.push_back(r.reason_text());
  if (r.was_corrected) notes.push_back(tr("mcorr_note_was_corrected"));
  if (r.stat)
    if (std::string mark = r.stat->data_changed_mark(); !mark.empty()) notes.push_back(std::move(mark));
  // Added unconditionally and last, so the note ends with the row's source even when nothing else
  // applies.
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
  // Runs over the full list whatever the filter, so the figures do not change when the user
  // narrows the view.
  for (const auto& r : rows_) {
    if (!r.selectable()) ++blocked;
    if (!ticked(r)) continue;
    ++family;
    // Counts family members significant before the correction, by raw p strictly below the level.
    // The next line counts those the correction rejected, so the two figures show what it cost.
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
  // The ticks are read now, but the size is that of the last recompute; the two agree only if it
  // ran after the last tick.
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
  // Recomputes first, so the report matches the present ticks, method and level even if the caller
  // has not done so. A failure is thrown, because a table without a correction behind it must not
  // be exported.
  if (auto error = recompute()) throw std::runtime_error(*error);
  const auto members = family();
  report::Document doc;
  doc.add_heading(tr("mcorr_doc_title"), 0);
  doc.add_paragraph(multiplicity::describe(method_, static_cast<long long>(members.size()), level_));
  if (const std::string change = family_change_text(); !change.empty()) doc.add_paragraph(change);
  // One heading row and one row per member, which is why member k is written to row k + 1.
  report::Table& table = doc.add_table(members.size() + 1, 5, "TableGrid");
  const char* headings[] = {"mcorr_col_test", "mcorr_col_variables", "mcorr_col_raw_p", "mcorr_col_adj_p",
                            "mcorr_col_verdict"};
  for (std::size_t c = 0; c < 5; ++c) table.cell(0, c).set_text(tr(headings[c]));
  // Covers the whole family, including ticked rows the filter hides on screen.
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
  nlohmann::json family = nlohmann::json::array();
  // Stores the family as it was settled, not the present ticks, so a change not yet settled can
  // still be reported after the project is opened again. The link to the result object cannot be
  // stored; key, test and variables stand for it.
  for (const auto& m : chosen_) {
    nlohmann::json member = {{"key", m.key}, {"test", m.test}, {"variables", m.variables}};
    // An unknown p is written as null, which set_state reads back as no value.
    member["p"] = m.p ? nlohmann::json(*m.p) : nlohmann::json();
    family.push_back(std::move(member));
  }
  nlohmann::json out = {{"method", method_},
                        {"alpha", alpha_text_},
                        {"selected", std::vector<std::string>(selection_.begin(), selection_.end())}};
  // Left out until a family has been settled, so that a reader falls back to the ticks instead of
  // finding an empty family.
  if (chosen_once_) out["family"] = std::move(family);
  return out;
}

namespace {

// The stored family's members: each an object with a text key; the rest is left out.
std::vector<const nlohmann::json*> stored_members(const nlohmann::json& state) {
  // The pointers lead into the state passed in, which must outlive the returned list.
  std::vector<const nlohmann::json*> out;
  const auto it = state.find("family");
  if (it == state.end() || !it->is_array()) return out;
  for (const auto& m : *it)
    if (m.is_object() && m.contains("key") && m["key"].is_string()) out.push_back(&m);
  return out;
}

std::string text_or(const nlohmann::json& m, const char* field, std::string fallback) {
  const auto it = m.find(field);
  return it != m.end() && it->is_string() ? it->get<std::string>() : fallback;
}

}  // namespace

void MultipleComparisonsModel::set_state(const nlohmann::json& state) {
  if (!state.is_object()) return;
  if (const auto it = state.find("method"); it != state.end() && it->is_string()) {
    const std::string key = it->get<std::string>();
    // An unknown key is logged and the present method kept, so method_ is not set to a key that
    // is_registered refuses.
    if (multiplicity::is_registered(key)) method_ = key;
    else module_log<"multiplicity_tab">()->warn("set_state: unknown method '{}' ignored; keeping '{}'", key, method_);
  }
  if (const auto it = state.find("alpha"); it != state.end()) {
    // Taken without a range check, because recompute below passes it through read_level and
    // replaces a text it refuses.
    if (it->is_string() && !it->get<std::string>().empty()) alpha_text_ = it->get<std::string>();
    else if (it->is_number()) alpha_text_ = multiplicity::plain_decimal(it->get<double>());
  }
  // Without a list of ticks in the state, the present selection stays. Entries that are not text
  // are skipped.
  if (const auto it = state.find("selected"); it != state.end() && it->is_array()) {
    selection_.clear();
    for (const auto& k : *it)
      if (k.is_string()) selection_.insert(key_in_current_language(k.get<std::string>()));
  }
  // The ticks go onto the rows before the correction runs, and before the family below asks which
  // rows are ticked.
  tick_from_selection();
  recompute();
  // The family as it was chosen: the stored one, else the stored selection. A member whose row
  // is here is that row's result; the others are known by what their keys name.
  const auto row_of = [&](const std::string& key) -> const multiplicity::Row* {
    for (const auto& r : rows_)
      if (r.key == key) return &r;
    return nullptr;
  };
  // The family is filled by hand because settle_family would take the present ticks and so hide
  // how they differ from the stored family.
  chosen_.clear();
  left_out_.clear();
  chosen_once_ = true;
  const auto members = stored_members(state);
  // Tests for the list itself, not for usable members: a stored empty list means an empty family
  // and must not fall back to the ticks.
  if (state.contains("family") && state["family"].is_array()) {
    for (const nlohmann::json* m : members) {
      const std::string key = key_in_current_language((*m)["key"].get<std::string>());
      const auto [test, variables] = named_by_key(key);
      // Test and variables stored with the member win; the parts named by its key fill in when
      // they are missing or not text.
      FamilyMember member{{}, key, text_or(*m, "test", test), text_or(*m, "variables", variables), std::nullopt};
      if (const auto p = m->find("p"); p != m->end() && p->is_number()) member.p = p->get<double>();
      // Only a ticked row lends its result. Otherwise the pointer stays empty and match_family
      // looks for the member by key.
      if (const auto* r = row_of(key); r && ticked(*r)) member.stat = r->stat;
      chosen_.push_back(std::move(member));
    }
  } else {
    for (const std::string& key : selection_) {
      if (const auto* r = row_of(key)) {
        if (ticked(*r)) chosen_.push_back(member_of(*r));
        continue;
      }
      // No row has this key, yet the member is kept, so family_change can name it as gone. Its p
      // is unknown and shows as a dash.
      const auto [test, variables] = named_by_key(key);
      chosen_.push_back({{}, key, test, variables, std::nullopt});
    }
    // In row order, as a tick makes it; the results not here after them.
    std::stable_sort(chosen_.begin(), chosen_.end(), [&](const FamilyMember& a, const FamilyMember& b) {
      const auto place = [&](const FamilyMember& m) {
        for (std::size_t i = 0; i < rows_.size(); ++i)
          if (rows_[i].key == m.key) return i;
        return rows_.size();
      };
      // Members without a row share the place rows_.size(), so they go last, and the stable sort
      // keeps them in the key order of selection_.
      return place(a) < place(b);
    });
  }
  for (const auto& r : rows_)
    if (!ticked(r) && r.stat) left_out_.push_back(r.stat);
}

nlohmann::json MultipleComparisonsModel::state_over(const nlohmann::json& state, const McorrResults& qstats,
                                                    const McorrResults& cstats) {
  // An empty state is handed back as it is, so a project without one does not gain default
  // settings.
  if (!state.is_object() || state.empty()) return state;
  // As the window builds the tab (its results first, then the stored state), and as the tab is
  // shown again (a refresh).
  MultipleComparisonsModel tab;
  tab.refresh(qstats, cstats);
  tab.set_state(state);
  // This refresh drops keys from the selection whose rows are gone or cannot be ticked. It does
  // not settle the family again, so the result has a cleaned "selected" list but the family as it
  // was stored.
  tab.refresh(qstats, cstats);
  return tab.get_state();
}

std::vector<std::string> MultipleComparisonsModel::state_problems(const nlohmann::json& state,
                                                                  const McorrResults& qstats,
                                                                  const McorrResults& cstats) {
  std::vector<std::string> out;
  // Null or an empty map means that nothing was stored, which is no problem to report.
  if (state.is_null() || (state.is_object() && state.empty())) return out;
  if (!state.is_object()) return {"mcorr_state: the Multiple Comparisons state is not a map; it was set aside"};
  const std::string fallback = multiplicity::label_of(multiplicity::DEFAULT_METHOD);
  if (const auto it = state.find("method"); it != state.end()) {
    if (!it->is_string() || !multiplicity::is_registered(it->get<std::string>()))
      out.push_back("mcorr_state.method: '" + (it->is_string() ? it->get<std::string>() : it->dump()) +
                    "' is no correction procedure of the program; the family is corrected with " + fallback +
                    " in its place");
  }
  if (const auto it = state.find("alpha"); it != state.end()) {
    // A value that is not text is quoted in its JSON form, so the message can still show what was
    // found.
    const std::string text = it->is_string() ? it->get<std::string>() : it->dump();
    std::string s = text;
    std::replace(s.begin(), s.end(), ',', '.');
    const auto v = parse_float(s);
    if (!it->is_string() || !v || std::isnan(*v) || !(*v > 0.0 && *v < 1.0))
      out.push_back("mcorr_state.alpha: '" + text + "' is no significance level; " +
                    multiplicity::plain_decimal(multiplicity::DEFAULT_ALPHA) + " is used in its place");
  }
  // Used only for its rows, to look the stored keys up. The state under test is never applied to
  // it.
  MultipleComparisonsModel probe;
  probe.refresh(qstats, cstats);
  const auto check_keys = [&](const nlohmann::json& list, const std::string& field) {
    std::set<std::string> seen;
    for (const auto& k : list) {
      if (!k.is_string()) {
        out.push_back("mcorr_state." + field + ": an entry is not a key; it was left out");
        continue;
      }
      // Translated before the lookup and the duplicate check, so a key stored under the other
      // language's title still finds its row, and the same result under both titles counts as a
      // repeat.
      const std::string key = key_in_current_language(k.get<std::string>());
      const auto [test, variables] = named_by_key(key);
      // An entry gets at most one message, and a repeat is tested first. A key that is not in the
      // project but listed twice gives one message that it is missing and one that it is ticked
      // twice.
      const auto it = std::find_if(probe.rows_.begin(), probe.rows_.end(), [&](const auto& r) { return r.key == key; });
      // A family the file ticks a result of twice is one smaller than it says.
      if (!seen.insert(key).second)
        out.push_back("mcorr_state." + field + ": the result '" + test + ": " + variables +
                      "' is ticked twice; the family counts it once");
      else if (it == probe.rows_.end())
        out.push_back("mcorr_state." + field + ": the ticked result '" + test + ": " + variables +
                      "' is not in the project; the family is corrected without it");
      else if (!it->selectable())
        out.push_back("mcorr_state." + field + ": the ticked result '" + test + ": " + variables +
                      "' cannot be ticked; the family is corrected without it");
    }
  };
  // A missing list is no problem; only one of the wrong kind is reported.
  if (const auto it = state.find("selected"); it != state.end()) {
    if (it->is_array()) check_keys(*it, "selected");
    else out.push_back("mcorr_state.selected: the ticks are not a list; they were set aside");
  }
  return out;
}

}  // namespace tvx::gui

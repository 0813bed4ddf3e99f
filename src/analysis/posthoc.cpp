/*
 * Holds the registry of post-hoc procedures, says which of them each test offers, and grades them
 * against the data at hand. Look-ups go from a test name to its list of keys and from a key to its
 * entry in kMethods. For grading, assess() takes the facts of the context's columns (group count,
 * smallest group, equal variances, normality) from a small cache and passes them to
 * assess_facts(), which gives each offered method a colour and a reason. The tables are tied
 * together only by their key strings, and verify_posthoc_registry() reports keys and test names
 * that do not match.
 */
#include "analysis/posthoc.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "analysis/posthoc_compute.h"
#include "analysis/stat_analysis.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/number_format.h"
#include "stats/k_group_tests.h"
#include "stats/normality.h"

namespace tvx::posthoc {
namespace {

constexpr std::string_view I = FAMILY_INDEPENDENT, R = FAMILY_REPEATED, A = FAMILY_ANCOVA;

// Each row holds the key, the design family, the English label used when no translation exists,
// and whether a control group is needed. get() hands out pointers into this vector, so it must
// stay constant.
const std::vector<PostHoc> kMethods{
    {"tukey", I, "Tukey HSD"},
    {"games_howell", I, "Games-Howell (unequal variances)"},
    {"scheffe", I, "Scheffé"},
    {"tamhane", I, "Tamhane T2 (unequal variances)"},
    {"dunnett", I, "Dunnett (vs control)", true},
    {"welch_bonferroni", I, "Welch t + Bonferroni"},
    {"welch_holm", I, "Welch t + Holm"},
    {"welch_sidak", I, "Welch t + Šidák"},
    {"welch_fdr_bh", I, "Welch t + FDR (Benjamini-Hochberg)"},
    {"dunn_bonferroni", I, "Dunn + Bonferroni"},
    {"dunn_holm", I, "Dunn + Holm"},
    {"dunn_fdr_bh", I, "Dunn + FDR (Benjamini-Hochberg)"},
    {"conover_bonferroni", I, "Conover-Iman + Bonferroni"},
    {"conover_holm", I, "Conover-Iman + Holm"},
    {"nemenyi", I, "Nemenyi"},
    {"dscf", I, "Dwass-Steel-Critchlow-Fligner"},
    {"mannwhitney_holm", I, "Mann-Whitney + Holm"},
    {"paired_t_holm", R, "Paired t + Holm"},
    {"paired_t_bonferroni", R, "Paired t + Bonferroni"},
    {"paired_t_fdr_bh", R, "Paired t + FDR (Benjamini-Hochberg)"},
    {"wilcoxon_holm", R, "Wilcoxon + Holm"},
    {"wilcoxon_bonferroni", R, "Wilcoxon + Bonferroni"},
    {"wilcoxon_fdr_bh", R, "Wilcoxon + FDR (Benjamini-Hochberg)"},
    {"nemenyi_friedman", R, "Nemenyi (Friedman)"},
    {"conover_friedman", R, "Conover (Friedman)"},
    {"siegel_friedman", R, "Siegel (Friedman)"},
    {"miller_friedman", R, "Miller (Friedman)"},
    {"emm_bonferroni", A, "Adjusted means + Bonferroni"},
    {"emm_holm", A, "Adjusted means + Holm"},
    {"emm_sidak", A, "Adjusted means + Šidák"},
    {"emm_fdr_bh", A, "Adjusted means + FDR (Benjamini-Hochberg)"},
};

// Keys whose p-values are adjusted by a separate correction; the others adjust their own.
const std::map<std::string_view, std::string_view> kCorrection{
    {"welch_bonferroni", "bonferroni"},
    {"welch_holm", "holm"},
    {"welch_sidak", "sidak"},
    {"welch_fdr_bh", "fdr_bh"},
    {"dunn_bonferroni", "bonferroni"},
    {"dunn_holm", "holm"},
    {"dunn_fdr_bh", "fdr_bh"},
    {"conover_bonferroni", "bonferroni"},
    {"conover_holm", "holm"},
    {"mannwhitney_holm", "holm"},
    {"paired_t_holm", "holm"},
    {"paired_t_bonferroni", "bonferroni"},
    {"paired_t_fdr_bh", "fdr_bh"},
    {"wilcoxon_holm", "holm"},
    {"wilcoxon_bonferroni", "bonferroni"},
    {"wilcoxon_fdr_bh", "fdr_bh"},
    {"emm_bonferroni", "bonferroni"},
    {"emm_holm", "holm"},
    {"emm_sidak", "sidak"},
    {"emm_fdr_bh", "fdr_bh"},
};

using Keys = std::vector<std::string_view>;
// The order matters: the first key is the default of the tests that use this list as it stands,
// here "welch_bonferroni" for the one-way ANOVA.
const Keys kParametric{"welch_bonferroni", "welch_holm", "welch_sidak", "welch_fdr_bh", "tukey",
                       "games_howell",     "scheffe",    "tamhane",     "dunnett"};
const Keys kRank{"dunn_bonferroni", "dunn_holm", "dunn_fdr_bh", "conover_bonferroni",
                 "conover_holm",    "nemenyi",   "dscf",        "mannwhitney_holm"};

// Moves "tukey" to the front, which makes it the default for the two-way ANOVA; the other keys
// keep their order.
Keys two_way_keys() {
  Keys k{"tukey"};
  for (auto key : kParametric)
    if (key != "tukey") k.push_back(key);
  return k;
}

// Built on the first call and kept for the life of the process, so the pointers that offered()
// returns into it stay valid. In each list the first key is the default and the rest follow in the
// order offered.
const std::vector<std::pair<std::string_view, Keys>>& methods_by_test() {
  static const std::vector<std::pair<std::string_view, Keys>> table{
      {StatAnalysis::TEST_ANOVA, kParametric},
      {StatAnalysis::TEST_KRUSKALWALLIS, kRank},
      {StatAnalysis::TEST_TWOAWAYANOVA, two_way_keys()},
      {StatAnalysis::TEST_SCHEIRERRAYHARE, kRank},
      {StatAnalysis::TEST_REPEATEDANOVA,
       {"paired_t_holm", "paired_t_bonferroni", "paired_t_fdr_bh", "wilcoxon_holm", "wilcoxon_bonferroni",
        "wilcoxon_fdr_bh"}},
      {StatAnalysis::TEST_FRIEDMAN,
       {"wilcoxon_holm", "wilcoxon_bonferroni", "wilcoxon_fdr_bh", "nemenyi_friedman", "conover_friedman",
        "siegel_friedman", "miller_friedman", "paired_t_holm"}},
      {StatAnalysis::TEST_ANCOVA, {"emm_bonferroni", "emm_holm", "emm_sidak", "emm_fdr_bh"}},
  };
  return table;
}

// Null means that the test has no post-hoc list; callers check for it.
const Keys* offered(std::string_view test) {
  for (const auto& [name, keys] : methods_by_test())
    if (name == test) return &keys;
  return nullptr;
}

// Holds the same nine keys as kParametric, as a set for assess_facts(). A key added there has to
// be added here too, or the checks for tiny groups and non-normal data pass it by. The paired t
// and adjusted-means keys are not members, so those two checks do not apply to them.
const std::set<std::string_view> kParametricSet{"tukey",        "dunnett",      "scheffe",
                                                "tamhane",      "welch_holm",   "welch_sidak",
                                                "games_howell", "welch_fdr_bh", "welch_bonferroni"};

// The endings of the translation keys for test-specific descriptions, used by description_for().
const std::map<std::string_view, std::string_view> kTestSlug{
    {StatAnalysis::TEST_ANOVA, "anova"},
    {StatAnalysis::TEST_TWOAWAYANOVA, "two_way"},
    {StatAnalysis::TEST_KRUSKALWALLIS, "kruskal"},
    {StatAnalysis::TEST_SCHEIRERRAYHARE, "scheirer"},
    {StatAnalysis::TEST_REPEATEDANOVA, "rm_anova"},
    {StatAnalysis::TEST_FRIEDMAN, "friedman"},
    {StatAnalysis::TEST_ANCOVA, "ancova"},
};

// A translation that exists: tr() gives the key itself for a missing one.
std::optional<std::string> translation(const std::string& key, const TrArgs& args = {}) {
  std::string text = tr(key, args);
  if (text == key) return std::nullopt;
  return text;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  // The size test comes first because the unsigned subtraction would wrap for a suffix longer than
  // the text.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// ---- the facts of a context, computed once ----

DataFacts compute_facts(const PosthocContext& c) {
  // A fact stays unset until it has been worked out, and the early returns below rely on that:
  // unset means unknown, which assess_facts() does not treat as a failed check.
  DataFacts f;
  const auto column = [&](const char* role) -> const Column* {
    const auto it = c.columns.find(role);
    return it == c.columns.end() ? nullptr : it->second.get();
  };
  try {
    if (c.family == FAMILY_REPEATED) {
      const Column* cond = column("conditions");
      const Column* values = column("values");
      if (!cond || !values) return f;
      const auto wide = build_repeated_wide(*cond, *values, column("subjects"));
      if (!wide || wide->conditions.size() < 2) return f;
      const std::size_t k = wide->conditions.size();
      f.k = static_cast<double>(k);
      // In a repeated design this is the number of rows in the wide table, the same for all
      // conditions.
      f.min_n = static_cast<double>(wide->rows.size());
      bool all = true;
      // Normality is judged on the differences between two conditions, not on the conditions
      // themselves. Four conditions give up to six differences; the first that fails ends both
      // loops.
      for (std::size_t a = 0; a < k && all; ++a)
        for (std::size_t b = a + 1; b < k && all; ++b) {
          std::vector<double> d;
          for (const auto& row : wide->rows) d.push_back(row[b] - row[a]);
          all = stats::is_normally_distributed(std::move(d));
        }
      f.diff_normal = all;
      return f;
    }
    const Column* values = nullptr;
    const Column* groups = nullptr;
    // The roles under which the columns are stored depend on the family. A factorial design is
    // judged by its first factor alone.
    if (c.family == FAMILY_FACTORIAL) {
      values = column("values");
      groups = column("f1");
    } else if (c.family == FAMILY_ANCOVA) {
      values = column("dv");
      groups = column("groups");
    } else {
      values = column("values");
      groups = column("groups");
    }
    if (!values || !groups) return f;
    const LongForm data = clean_long(*values, *groups);
    std::map<std::string, std::vector<double>> by;
    for (std::size_t i = 0; i < data.groups.size(); ++i) by[data.groups[i]].push_back(data.values[i]);
    stats::Samples samples;
    // Groups with fewer than two values are left out, since they have no spread to test. Sizes 5,
    // 1 and 4 therefore give k = 2 and a smallest group of 4.
    for (auto& [g, v] : by)
      if (v.size() >= 2) samples.push_back(std::move(v));
    if (samples.size() < 2) return f;
    f.k = static_cast<double>(samples.size());
    std::size_t smallest = samples[0].size();
    for (const auto& s : samples) smallest = std::min(smallest, s.size());
    f.min_n = static_cast<double>(smallest);
    const stats::FTestResult lev = stats::levene_median(samples);
    // With a NaN p-value both facts stay unset, so the grading takes the variances neither as
    // equal nor as unequal.
    if (!std::isnan(lev.p)) {
      f.levene_p = lev.p;
      f.homogeneous = stats::variances_equal(lev.p);
    }
    bool all = true;
    // Once one group fails, the && skips the test for the groups after it.
    for (const auto& s : samples) all = all && stats::is_normally_distributed(s);
    f.normal = all;
  } catch (const std::exception& e) {
    // The facts set before the exception are kept and returned; the later ones stay unknown.
    module_log<"posthoc">()->debug("posthoc: could not compute the data facts: {}", e.what());
  }
  return f;
}

// The facts of the last few contexts, keyed by the family and the identity of its columns. An
// entry watches its columns without keeping them: once a new data file replaces them, the entry
// holds nothing of theirs and is dropped at the next look-up. Identity is the owner's, which stays
// unique while a watcher lives, so a new column at a freed address never matches an old entry.
class FactsCache {
 public:
  // The facts are computed between two short locked sections, so a slow computation does not hold
  // up other threads. Two threads that miss on the same context at the same moment both compute
  // and both store an entry; the look-up then finds the newer one first.
  DataFacts get(const PosthocContext& c) {
    std::vector<Watched> key;
    for (const auto& [role, col] : c.columns) key.push_back({col, col.get()});
    {
      std::lock_guard lock(mutex_);
      // Dropping dead entries first means that the comparison below runs only over entries whose
      // columns still exist.
      entries_.remove_if([](const Entry& e) { return e.gone(); });
      for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->family == c.family && it->same_columns(key)) {
          // Moves the hit to the front without copying it, which keeps the list in order of last
          // use.
          entries_.splice(entries_.begin(), entries_, it);
          return entries_.front().facts;
        }
    }
    DataFacts facts = compute_facts(c);
    std::lock_guard lock(mutex_);
    entries_.push_front({c.family, std::move(key), facts});
    // The back is the entry unused for longest, so a seventeenth context pushes that one out.
    if (entries_.size() > kEntries) entries_.pop_back();
    return facts;
  }

 private:
  static constexpr std::size_t kEntries = 16;
  // The owner and the address: one owner may hold several columns.
  struct Watched {
    std::weak_ptr<const Column> owner;
    const Column* column;
    bool operator==(const Watched& o) const {
      // Two owners are the same when neither orders before the other. This also works for expired
      // pointers, where comparing the results of lock() would make all of them look alike.
      return column == o.column && !owner.owner_before(o.owner) && !o.owner.owner_before(owner);
    }
  };
  struct Entry {
    std::string family;
    std::vector<Watched> columns;
    DataFacts facts;

    bool gone() const {
      return std::any_of(columns.begin(), columns.end(), [](const Watched& w) { return w.owner.expired(); });
    }
    bool same_columns(const std::vector<Watched>& other) const { return columns == other; }
  };
  // Guards entries_, including its order, which a look-up changes too.
  std::mutex mutex_;
  std::list<Entry> entries_;
};

FactsCache& facts_cache() {
  static FactsCache cache;
  return cache;
}

}  // namespace

std::string PostHoc::label() const {
  // For "tukey" this looks up "posthoc_tukey" and falls back to the English label.
  return translation("posthoc_" + std::string(key)).value_or(std::string(label_en));
}

const std::vector<PostHoc>& methods() { return kMethods; }

const PostHoc* get(std::string_view key) {
  // The returned pointer goes into kMethods and stays valid for the life of the process; an
  // unknown key gives null.
  for (const auto& m : kMethods)
    if (m.key == key) return &m;
  return nullptr;
}

std::vector<const PostHoc*> available(std::string_view test) {
  std::vector<const PostHoc*> out;
  // A listed key without a registry entry is skipped silently here; verify_posthoc_registry() is
  // what reports it.
  if (const Keys* keys = offered(test))
    for (auto k : *keys)
      if (const PostHoc* m = get(k)) out.push_back(m);
  return out;
}

std::optional<std::string> default_key(std::string_view test) {
  const Keys* keys = offered(test);
  if (!keys || keys->empty()) return std::nullopt;
  return std::string(keys->front());
}

std::optional<std::string> family_of(std::string_view key) {
  if (const PostHoc* m = get(key)) return std::string(m->family);
  return std::nullopt;
}

std::string label_of(std::string_view key) {
  if (const PostHoc* m = get(key)) return m->label();
  // An unknown key is shown as its own text, so the label is not lost.
  return std::string(key);
}

bool needs_control(std::string_view key) {
  const PostHoc* m = get(key);
  return m && m->needs_control;
}

std::string header_for(std::string_view key) {
  return tr("result_header_pairwise_generic", {{"method", label_of(key)}});
}

std::optional<std::string_view> correction_of(std::string_view key) {
  const auto it = kCorrection.find(key);
  // No value covers two cases: a procedure that adjusts its own p-values, such as "tukey", and a
  // key that is not known.
  if (it == kCorrection.end()) return std::nullopt;
  return it->second;
}

bool is_offered(std::string_view test, std::string_view key) {
  const Keys* keys = offered(test);
  return keys && std::find(keys->begin(), keys->end(), key) != keys->end();
}

DataFacts data_facts(const PosthocContext* context) {
  if (!context) return {};
  // Computes afresh on each call; only assess() goes through the cache.
  return compute_facts(*context);
}

// Gives one grade per offered method, in the order of the offer. With unequal variances and a
// smallest group of 2, "tukey" is red for the variances, "welch_holm" red for the tiny group and
// "dunn_holm" stays green.
std::vector<Grade> assess_facts(std::string_view test, const DataFacts& f) {
  const std::string p_txt = f.levene_p ? format_number(*f.levene_p, ".3f") : std::string("n/a");
  std::vector<Grade> out;
  for (const PostHoc* m : available(test)) {
    const std::string_view key = m->key;
    const bool parametric = kParametricSet.count(key) > 0;
    // Green is the starting point; a method keeps it when none of the conditions below applies.
    Grade g{std::string(key), "green", tr("posthoc_ok")};
    const auto set = [&](const char* status, const std::string& reason) {
      g.status = status;
      g.reason = reason;
    };
    // The first match wins, so the red cases stand before the yellow ones and a method gets one
    // reason only: "paired_t_fdr_bh" shows the FDR note even when the differences are not normal.
    // An unset optional equals neither true nor false, so unknown facts trigger nothing. A
    // smallest group of 3 passes, 2 does not. For "dunnett" the count is that of the comparisons
    // with the control: four groups give 3, an unknown number gives 0.
    if ((key == "tukey" || key == "scheffe") && f.homogeneous == false) {
      set("red", tr("posthoc_warn_unequal_var", {{"method", m->label()}, {"p", p_txt}}));
    } else if (parametric && f.min_n && *f.min_n < 3) {
      set("red", tr("posthoc_warn_tiny_group", {{"n", static_cast<long long>(*f.min_n)}}));
    } else if ((key == "games_howell" || key == "tamhane") && f.homogeneous == true) {
      set("yellow", tr("posthoc_warn_var_equal_ok", {{"p", p_txt}}));
    } else if (key == "dunnett") {
      set("yellow", tr("posthoc_warn_many_to_one", {{"m", static_cast<long long>(f.k ? *f.k - 1 : 0)}}));
    } else if (key == "scheffe") {
      set("yellow", tr("posthoc_warn_conservative"));
    } else if (key == "nemenyi") {
      set("yellow", tr("posthoc_warn_nemenyi"));
    } else if (ends_with(key, "_fdr_bh")) {
      set("yellow", tr("posthoc_warn_fdr"));
    } else if (key.substr(0, 9) == "paired_t_" && f.diff_normal == false) {
      set("yellow", tr("posthoc_warn_diff_nonnormal"));
    } else if (parametric && f.normal == false) {
      set("yellow", tr("posthoc_warn_nonnormal"));
    }
    out.push_back(std::move(g));
  }
  return out;
}

std::vector<Grade> assess(std::string_view test, const PosthocContext* context) {
  // Without a context the facts are all unset, which leaves only the remarks that depend on the
  // method itself.
  return assess_facts(test, context ? facts_cache().get(*context) : DataFacts{});
}

std::string description_for(std::string_view test, std::optional<std::string_view> key) {
  std::string text;
  const auto slug = kTestSlug.find(test);
  // A test-specific text is tried first, for the one-way ANOVA "doc_pairwise_desc_anova"; a
  // missing or empty one gives way to the general text.
  if (slug != kTestSlug.end())
    if (auto own = translation("doc_pairwise_desc_" + std::string(slug->second))) text = *own;
  if (text.empty()) text = tr("doc_pairwise_desc");
  // The two-way ANOVA's main effects: Tukey's on the fitted model, every other procedure over all
  // rows.
  if (test == StatAnalysis::TEST_TWOAWAYANOVA && key && get(*key))
    text += " " + tr(*key == "tukey" ? "doc_pairwise_two_way_fitted" : "doc_pairwise_two_way_all_rows");
  // An unknown key adds nothing, and neither does a missing or empty translation of the sentence
  // naming the current method.
  if (key && get(*key)) {
    const auto current = translation("doc_pairwise_current", {{"method", label_of(*key)}});
    if (current && !current->empty()) text += " " + *current;
  }
  return text;
}

// Cross-checks the tables by their strings, which the compiler cannot do. Returns one message per
// mismatch; an empty list means that the tables agree.
std::vector<std::string> verify_posthoc_registry() {
  std::vector<std::string> problems;
  const auto names = StatAnalysis::TEST_EXPLANATION.keys();
  const std::set<std::string> known(names.begin(), names.end());
  for (const auto& [test, keys] : methods_by_test()) {
    if (!known.count(std::string(test)))
      problems.push_back("unknown test name in METHODS_BY_TEST: '" + std::string(test) + "'");
    std::set<std::string> families;
    for (auto k : keys) {
      if (const PostHoc* m = get(k)) families.insert(std::string(m->family));
      else problems.push_back(std::string(test) + ": unknown method key '" + std::string(k) + "'");
    }
    // All methods of one test must share a family, because the family tells which columns the data
    // are read from. The set is sorted, so the message lists the families in a fixed order.
    if (families.size() > 1) {
      std::string list;
      for (const auto& f : families) list += (list.empty() ? "'" : ", '") + f + "'";
      problems.push_back(std::string(test) + ": mixes design families [" + list + "]");
    }
  }
  for (const auto& [key, corr] : kCorrection)
    if (!get(key)) problems.push_back("unknown method key in the corrections: '" + std::string(key) + "'");
  return problems;
}

}  // namespace tvx::posthoc

#pragma once
// The post-hoc registry: every pairwise procedure offered after an omnibus test, which tests offer
// which (the first being the test's own), and the grading of each offered procedure green, yellow
// or red for the data of one result. The registry is constant and safe to read from any thread.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tvx {

struct PosthocContext;

namespace posthoc {

inline constexpr std::string_view FAMILY_INDEPENDENT = "independent";
inline constexpr std::string_view FAMILY_REPEATED = "repeated";
inline constexpr std::string_view FAMILY_ANCOVA = "ancova";
// The two-factor designs, whose tables are computed with the independent-family procedures.
inline constexpr std::string_view FAMILY_FACTORIAL = "factorial";

struct PostHoc {
  std::string_view key;
  std::string_view family;
  std::string_view label_en;
  bool needs_control = false;
  // The translation of "posthoc_" + key, else label_en.
  std::string label() const;
};

// The 31 procedures in registry order.
const std::vector<PostHoc>& methods();
// The procedures offered for a test name, default first; empty for a test without post-hoc stage.
std::vector<const PostHoc*> available(std::string_view test);
std::optional<std::string> default_key(std::string_view test);
const PostHoc* get(std::string_view key);
std::optional<std::string> family_of(std::string_view key);
// The translated label; an unregistered key gives the key itself.
std::string label_of(std::string_view key);
bool needs_control(std::string_view key);
// "Pairwise Comparisons ({method}):" in the interface language.
std::string header_for(std::string_view key);
// The separate correction of a key ("bonferroni", "holm", "sidak", "fdr_bh"), none when the
// procedure adjusts its p-values itself.
std::optional<std::string_view> correction_of(std::string_view key);
// True when the key is offered for the test.
bool is_offered(std::string_view test, std::string_view key);

// What the data of a result say about the procedures' assumptions; each fact may be absent.
struct DataFacts {
  std::optional<bool> homogeneous;
  std::optional<double> levene_p;
  std::optional<double> min_n;
  std::optional<double> k;
  std::optional<bool> normal;
  std::optional<bool> diff_normal;
};
// Computed afresh from the context's columns (none: every fact absent).
DataFacts data_facts(const PosthocContext* context);

struct Grade {
  std::string key;
  std::string status;  // "green", "yellow", "red"
  std::string reason;  // translated
};
// Every offered procedure of the test graded for the context's data, in offer order. The facts of
// one context are computed once and kept (a few contexts at a time), so a repeated assessment of
// the same result costs only the rules.
std::vector<Grade> assess(std::string_view test, const PosthocContext* context);
// The grading rules on given facts (assess without the data).
std::vector<Grade> assess_facts(std::string_view test, const DataFacts& facts);

// The explanation above a pairwise table: the test's own text (or the general one), and with a
// registered key the sentence naming the procedure shown.
std::string description_for(std::string_view test, std::optional<std::string_view> key = std::nullopt);

// The registry's inconsistencies as texts; empty when consistent.
std::vector<std::string> verify_posthoc_registry();

}  // namespace posthoc
}  // namespace tvx

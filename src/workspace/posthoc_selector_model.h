#pragma once
// The post-hoc selector of the result view without a display: the procedures offered for the
// shown result with their suitability marks, the control box, the status line, what a choice in
// the box leads to (nothing, the warning for an unsuitable procedure, or a recomputation), and the
// states of one build of the selector. The view in src/gui only turns these into widgets.
//
// A recomputation runs in two halves: `PosthocRecompute::run` computes the new pairwise state on
// a worker from its own copy of the result's test and post-hoc context (it reads nothing the
// interface thread may change), and the interface thread installs that state whole into the
// result. `PosthocRecomputations` keeps one recomputation per result at a time. Tk thread only,
// except `PosthocRecompute::run` and `PosthocRecomputations`.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/stat_analysis.h"

namespace tvx::gui {

// --- Suitability marks -------------------------------------------------------------------------

struct PosthocMark {
  std::string marker;      // "✓", "⚠", "✕"
  std::string colour_key;  // theme key
  std::string fallback;    // colour when the theme lacks the key
};
// The mark of a status ("green", "yellow", "red"); any other status reads as green.
const PosthocMark& posthoc_mark(std::string_view status);

// One offered procedure as the selector lists it.
struct PosthocOption {
  std::string key;
  std::string label;      // translated
  std::string status;     // "green", "yellow", "red"
  std::string reason;     // translated; posthoc_ok for a procedure the assessment leaves out
  std::string decorated;  // marker, two spaces, label
};

// --- What a choice leads to ---------------------------------------------------------------------

struct PosthocChoice {
  enum class Kind { nothing, confirm, recompute };
  Kind kind = Kind::nothing;
  std::string key;
  std::optional<std::string> control;
  // For confirm: the procedure's label and reason, for the warning's text.
  std::string label, reason;
};

enum class SelectorState { idle, confirming, recomputing, abandoned };

class PosthocSelectorModel {
 public:
  // Reads the offered procedures, their grades, the current procedure and the control choices of
  // the result. A failure to list the procedures is logged and counts as none; a failed
  // assessment is logged and grades every procedure green.
  explicit PosthocSelectorModel(const StatAnalysis& stat);

  // The selector is built only when more than one procedure is offered.
  bool shown() const { return options_.size() >= 2; }
  const std::vector<PosthocOption>& options() const { return options_; }
  std::vector<std::string> labels() const;
  // The decorated label of the current procedure (the first one when it is not offered).
  const std::string& current_label() const { return current_label_; }
  const std::string& current_key() const { return current_key_; }
  // The key behind a decorated label; none for a text that is no label of this build.
  std::optional<std::string> key_of(const std::string& decorated) const;
  const PosthocOption* option_of(const std::string& decorated) const;

  // The control box: its choices (empty: no control box), and the value it starts with (the
  // result's control when it has one, else the first choice).
  const std::vector<std::string>& control_choices() const { return control_choices_; }
  std::string initial_control() const;
  // Whether the control box is placed on the bar while `shown_label` is in the procedure box.
  bool control_visible(const std::string& shown_label) const;

  // The status line for the label in the procedure box: marker, two spaces, reason; and its mark.
  std::string status_text(const std::string& shown_label) const;
  const PosthocMark& status_mark(const std::string& shown_label) const;

  // A choice in either box: the label now in the procedure box and the control box's value.
  // Nothing when the choice equals what the table shows; the warning for a red procedure (the
  // state becomes confirming and the box goes back to the current label); else a recomputation.
  PosthocChoice choose(const std::string& shown_label, const std::optional<std::string>& control_value);

  // --- States of this build ---
  SelectorState state() const { return state_; }
  // The warning was closed (Close, or another choice made meanwhile).
  void confirmation_closed();
  // A recomputation started; false (nothing changes) while one runs already.
  bool start_recompute();
  // The recomputation failed: back to idle on the current label.
  void recompute_failed();
  // The widgets of this build are gone before the outcome came.
  void abandon();
  // A selector built while its result is recomputed starts in the recomputing state.
  void mark_running() { state_ = SelectorState::recomputing; }

 private:
  std::vector<PosthocOption> options_;
  std::string current_key_, current_label_;
  std::vector<std::string> control_choices_;
  std::optional<std::string> control_;  // the result's posthoc_control
  SelectorState state_ = SelectorState::idle;
};

// --- The recomputation ---------------------------------------------------------------------------

// What a worker needs to recompute a result's pairwise table: copies of its test and context (the
// context's columns are shared and immutable), the key and the control.
class PosthocRecompute {
 public:
  PosthocRecompute(const StatAnalysis& stat, std::string key, std::optional<std::string> control);
  // Any thread: the new pairwise state, or none when the procedure gives no table or throws
  // (logged, never thrown).
  std::optional<PairwiseState> run() const;
  const std::string& key() const { return key_; }
  const std::optional<std::string>& control() const { return control_; }

 private:
  std::shared_ptr<StatAnalysis> source_;
  std::string key_;
  std::optional<std::string> control_;
};

// The results with a recomputation under way. Any thread: a recomputation whose hand-off never
// runs (its window went first) ends from wherever its last reference goes (see Mark).
class PosthocRecomputations {
 public:
  static PosthocRecomputations& instance();
  bool running(const StatAnalysis* stat) const;
  // Marks a start and returns its ticket; none when the result is recomputed already.
  std::optional<std::uint64_t> begin(const StatAnalysis* stat);
  // Ends the recomputation of that ticket (a later one of the same result stays marked).
  void end(const StatAnalysis* stat, std::uint64_t ticket);

  // Ends its recomputation when it goes, however the job ends.
  class Mark {
   public:
    Mark(const StatAnalysis* stat, std::uint64_t ticket) : stat_(stat), ticket_(ticket) {}
    ~Mark() { instance().end(stat_, ticket_); }
    Mark(const Mark&) = delete;
    Mark& operator=(const Mark&) = delete;

   private:
    const StatAnalysis* stat_;
    std::uint64_t ticket_;
  };

 private:
  mutable std::mutex mutex_;
  std::map<const StatAnalysis*, std::uint64_t> running_;
  std::uint64_t next_ = 0;
};

}  // namespace tvx::gui

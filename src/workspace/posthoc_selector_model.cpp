/*
 * Grades the post-hoc procedures offered for a result, decides what a choice among them leads to,
 * and computes the chosen one from copies. The selector model is a snapshot taken in its
 * constructor, and the view speaks to it in decorated labels that are looked up to find the key.
 * choose only answers with a warning or a request to recompute; start_recompute is the separate
 * step that enters the recomputing state. The registry at the end is shared by all threads,
 * guarded by a mutex, and tells successive runs of one result apart by ticket.
 */
#include "workspace/posthoc_selector_model.h"

#include <algorithm>
#include <exception>

#include "analysis/posthoc.h"
#include "core/i18n.h"
#include "core/log.h"

namespace tvx::gui {
// The marks are static, so the returned reference stays valid after the call.
const PosthocMark& posthoc_mark(std::string_view status) {
  static const PosthocMark green{"\u2713", "test_green", "#1e6b3c"};
  static const PosthocMark yellow{"\u26a0", "test_yellow", "#9a6c00"};
  static const PosthocMark red{"\u2715", "test_red", "#7f1f1f"};
  if (status == "yellow") return yellow;
  if (status == "red") return red;
  return green;
}

PosthocSelectorModel::PosthocSelectorModel(const StatAnalysis& stat) {
  std::vector<std::pair<std::string, std::string>> offered;
  // Each read of the result has its own try block, so a failure in one leaves what the others
  // deliver in place.
  try {
    offered = stat.available_posthocs();
  } catch (const std::exception& e) {
    module_log<"posthoc_selector">()->error("could not list post-hoc procedures: {}", e.what());
    offered.clear();
  }
  std::map<std::string, posthoc::Grade> grades;
  try {
    const std::string test = stat.test.value_or(std::string());
    for (auto& g : posthoc::assess(test, stat.posthoc_context ? &*stat.posthoc_context : nullptr))
      grades.emplace(g.key, std::move(g));
  } catch (const std::exception& e) {
    module_log<"posthoc_selector">()->error("could not assess post-hoc procedures: {}", e.what());
    // Drops grades gathered before the failure, so that a broken assessment does not mark some
    // procedures and leave out others.
    grades.clear();
  }
  for (auto& [key, label] : offered) {
    PosthocOption o;
    o.key = key;
    o.label = label;
    const auto it = grades.find(key);
    o.status = it == grades.end() ? "green" : it->second.status;
    o.reason = it == grades.end() || it->second.reason.empty() ? tr("posthoc_ok") : it->second.reason;
    // Settles an unknown status as green in the option itself, so that the stored status agrees
    // with the mark and choose does not warn.
    if (o.status != "yellow" && o.status != "red") o.status = "green";
    o.decorated = posthoc_mark(o.status).marker + "  " + o.label;
    options_.push_back(std::move(o));
  }
  try {
    // Assigned first, so the key is kept when reading the control choices throws.
    current_key_ = stat.current_posthoc();
    control_choices_ = stat.posthoc_control_choices();
  } catch (const std::exception& e) {
    module_log<"posthoc_selector">()->error("could not read the post-hoc state: {}", e.what());
  }
  control_ = stat.posthoc_control;
  const auto current =
      std::find_if(options_.begin(), options_.end(), [&](const PosthocOption& o) { return o.key == current_key_; });
  // Without a match the first label is shown, but current_key_ keeps the result's own key.
  // Choosing that first entry therefore still counts as a change.
  if (current != options_.end()) current_label_ = current->decorated;
  else if (!options_.empty()) current_label_ = options_.front().decorated;
}

std::vector<std::string> PosthocSelectorModel::labels() const {
  std::vector<std::string> out;
  out.reserve(options_.size());
  for (const auto& o : options_) out.push_back(o.decorated);
  return out;
}

// Compares the whole text, marker included; of two equal labels the first is found. The pointer
// leads into options_ and must not outlive the model.
const PosthocOption* PosthocSelectorModel::option_of(const std::string& decorated) const {
  for (const auto& o : options_)
    if (o.decorated == decorated) return &o;
  return nullptr;
}

std::optional<std::string> PosthocSelectorModel::key_of(const std::string& decorated) const {
  if (const PosthocOption* o = option_of(decorated)) return o->key;
  return std::nullopt;
}

std::string PosthocSelectorModel::initial_control() const {
  // A stored but empty control counts as none and gives way to the first choice.
  if (control_ && !control_->empty()) return *control_;
  return control_choices_.empty() ? std::string() : control_choices_.front();
}

bool PosthocSelectorModel::control_visible(const std::string& shown_label) const {
  const auto key = key_of(shown_label);
  return !control_choices_.empty() && key && posthoc::needs_control(*key);
}

std::string PosthocSelectorModel::status_text(const std::string& shown_label) const {
  const PosthocOption* o = option_of(shown_label);
  if (!o) return {};
  return posthoc_mark(o->status).marker + "  " + o->reason;
}

const PosthocMark& PosthocSelectorModel::status_mark(const std::string& shown_label) const {
  const PosthocOption* o = option_of(shown_label);
  // A label unknown to this build gets the green mark, whereas status_text returns an empty text
  // for it.
  return posthoc_mark(o ? o->status : "green");
}

PosthocChoice PosthocSelectorModel::choose(const std::string& shown_label,
                                           const std::optional<std::string>& control_value) {
  PosthocChoice c;
  // While a recomputation runs, or once the widgets are gone, a choice is dropped: the default
  // kind is nothing.
  if (state_ == SelectorState::recomputing || state_ == SelectorState::abandoned) return c;
  // Any choice made while the warning is open replaces it.
  if (state_ == SelectorState::confirming) state_ = SelectorState::idle;
  const PosthocOption* o = option_of(shown_label);
  if (!o) return c;
  c.key = o->key;
  // A value left in a hidden control box is ignored, so it cannot make an unchanged procedure look
  // like a new choice.
  if (control_value && control_visible(shown_label)) c.control = control_value;
  // Key and control are compared together: the same procedure with another control goes on to a
  // recomputation.
  if (c.key == current_key_ && c.control == control_) return c;
  if (o->status == "red") {
    c.kind = PosthocChoice::Kind::confirm;
    c.label = o->label;
    c.reason = o->reason;
    state_ = SelectorState::confirming;
    return c;
  }
  // Covers green and yellow alike. The state stays idle until the caller gets true from
  // start_recompute.
  c.kind = PosthocChoice::Kind::recompute;
  return c;
}

void PosthocSelectorModel::confirmation_closed() {
  // Acts only on an open warning, so a late close does not reset a recomputation that has started
  // meanwhile.
  if (state_ == SelectorState::confirming) state_ = SelectorState::idle;
}

bool PosthocSelectorModel::start_recompute() {
  // An abandoned build is refused as well as a running one.
  if (state_ == SelectorState::recomputing || state_ == SelectorState::abandoned) return false;
  state_ = SelectorState::recomputing;
  return true;
}

void PosthocSelectorModel::recompute_failed() {
  // The test keeps an abandoned build abandoned when the failure arrives after its widgets have
  // gone.
  if (state_ == SelectorState::recomputing) state_ = SelectorState::idle;
}

void PosthocSelectorModel::abandon() { state_ = SelectorState::abandoned; }

// --- The recomputation -------------------------------------------------------------------------

PosthocRecompute::PosthocRecompute(const StatAnalysis& stat, std::string key, std::optional<std::string> control)
    : source_(std::make_shared<StatAnalysis>(std::make_shared<Statvar>())),
      key_(std::move(key)),
      control_(std::move(control)) {
  // The fresh analysis gets these two fields and nothing else from the result. If compute_pairwise
  // comes to read another field, it must be copied here too.
  source_->test = stat.test;
  source_->posthoc_context = stat.posthoc_context;
}

std::optional<PairwiseState> PosthocRecompute::run() const {
  try {
    return source_->compute_pairwise(key_, control_);
  } catch (const std::exception& e) {
    module_log<"posthoc_selector">()->error("post-hoc recompute failed for '{}': {}", key_, e.what());
  } catch (...) {
    module_log<"posthoc_selector">()->error("post-hoc recompute failed for '{}': unknown error", key_);
  }
  return std::nullopt;
}

PosthocRecomputations& PosthocRecomputations::instance() {
  static PosthocRecomputations r;
  return r;
}

// The pointer is only a key in the map and is never followed, here or in begin and end.
bool PosthocRecomputations::running(const StatAnalysis* stat) const {
  std::lock_guard lock(mutex_);
  return running_.count(stat) > 0;
}

// The test and the insertion share one lock, so of two threads asking for the same result only one
// gets a ticket. Tickets count up from 1 across all results.
std::optional<std::uint64_t> PosthocRecomputations::begin(const StatAnalysis* stat) {
  std::lock_guard lock(mutex_);
  if (running_.count(stat)) return std::nullopt;
  running_[stat] = ++next_;
  return next_;
}

void PosthocRecomputations::end(const StatAnalysis* stat, std::uint64_t ticket) {
  std::lock_guard lock(mutex_);
  // If ticket 3 has ended and the same result runs again under ticket 4, another end with 3 finds
  // 4 stored and erases nothing.
  if (const auto it = running_.find(stat); it != running_.end() && it->second == ticket) running_.erase(it);
}

}  // namespace tvx::gui

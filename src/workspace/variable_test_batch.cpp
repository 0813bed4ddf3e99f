/*
 * Expands the role lists of a request into combinations, runs one analysis for each and sorts the
 * results into delivered successes and failure lines. plan_batch chooses between crossing and
 * pairing the lists and fixes the comparison count; detach_batch then rebuilds that plan over
 * private copies, and run_batch loops over the copies. attach_result comes last, once per
 * delivered result, with the same job, because the job holds the link between the copies and the
 * shared variables. The self-pair check is shared by the count and the loop, so both leave out the
 * same combinations.
 */
#include "workspace/variable_test_batch.h"

#include <cmath>
#include <exception>
#include <stdexcept>

#include "core/log.h"
#include "workspace/derived_variables.h"
#include "workspace/quick_statistics_model.h"

namespace tvx::gui {

namespace {

// A null return means the slot holds a bundle. A non-null return may still point at an empty
// StatvarPtr, so callers test both levels before they read a name.
const StatvarPtr* single(const Slot& s) { return std::get_if<StatvarPtr>(&s); }

std::string join_names(const StatvarList& list) {
  std::string out;
  for (const auto& v : list) {
    if (!out.empty()) out += ", ";
    out += v ? v->name : std::string();
  }
  return out;
}

}  // namespace

std::vector<Combination> combinations_of(const std::vector<RoleList>& roles) {
  std::vector<const RoleList*> kept;
  for (const auto& r : roles)
    if (!r.empty()) kept.push_back(&r);
  // The single empty combination is the seed that the loop extends; starting from an empty vector
  // would leave nothing to extend. Lists {a, b} and {x, y} grow it from {} to {a}, {b} and then to
  // {a,x}, {a,y}, {b,x}, {b,y}.
  std::vector<Combination> out{Combination{}};
  // Extending every combination by the next list keeps the first list slowest.
  for (const RoleList* list : kept) {
    std::vector<Combination> next;
    next.reserve(out.size() * list->size());
    for (const Combination& c : out)
      for (const Slot& member : *list) {
        Combination longer = c;
        longer.push_back(member);
        next.push_back(std::move(longer));
      }
    out = std::move(next);
  }
  return out;
}

std::vector<Combination> side_by_side_of(const std::vector<RoleList>& roles) {
  std::vector<const RoleList*> kept;
  for (const auto& r : roles)
    if (!r.empty()) kept.push_back(&r);
  // Gives the same result as combinations_of when no list is left, and keeps front() below from
  // being called on an empty vector.
  if (kept.empty()) return {Combination{}};
  const std::size_t n = kept.front()->size();
  for (const RoleList* list : kept)
    if (list->size() != n) throw std::invalid_argument("role lists taken side by side differ in length");
  std::vector<Combination> out(n);
  for (std::size_t i = 0; i < n; ++i)
    for (const RoleList* list : kept) out[i].push_back((*list)[i]);
  return out;
}

// Names are compared, not pointers, so two separate objects with one name also count as a
// self-pair. Members after the second play no part: {a, a, x} is a self-pair and {a, x, a} is not.
// A bundle or an empty pointer in either place makes it false.
bool is_self_pair(const Combination& c) {
  if (c.size() < 2) return false;
  const StatvarPtr* a = single(c[0]);
  const StatvarPtr* b = single(c[1]);
  return a && b && *a && *b && (*a)->name == (*b)->name;
}

BatchPlan plan_batch(const BatchRequest& request) {
  BatchPlan plan;
  plan.combinations = request.side_by_side ? side_by_side_of(request.roles) : combinations_of(request.roles);
  // This tests whether a value was given, not whether it is non-zero, so an explicit 0 also takes
  // precedence over the Bonferroni count.
  if (request.multiple_test) {
    plan.m = request.multiple_test;
  } else if (request.bonferroni) {
    // Crossing {a, b} with {a, b} gives four combinations; a/a and b/b are self-pairs, so m
    // becomes 2.
    std::int64_t n = 0;
    for (const auto& c : plan.combinations)
      if (!is_self_pair(c)) ++n;
    plan.m = n;
  }
  // Self-pairs are included here, unlike in m, because run_batch takes a step for them before
  // skipping them.
  plan.steps = std::max<int>(1, static_cast<int>(plan.combinations.size()));
  plan.describe = request.describe;
  return plan;
}

// There is no lower bound: a main width of 54 gives 0, and anything narrower gives a negative
// figure width.
double batch_figure_width(int main_width) { return main_width * 5.0 / 9.0 - 30.0; }

int batch_figure_height(double width) { return static_cast<int>(width * kBatchAspectRatio); }

std::optional<std::string> failure_line(const Combination& c, const std::string& reason) {
  const std::string why = reason.empty() ? std::string("unknown error") : reason;
  if (c.size() == 1) {
    if (const StatvarPtr* v = single(c[0])) return "  \u2022 " + ((*v) ? (*v)->name : std::string()) + ": " + why;
    return "  \u2022 [" + join_names(std::get<StatvarList>(c[0])) + "]: " + why;
  }
  if (c.size() < 2) return std::nullopt;
  const StatvarPtr* a = single(c[0]);
  // A bundle or an empty pointer in the first of several slots ends here without a line. run_batch
  // then records no failure text for that combination, though it still counts as analysed.
  if (!a || !*a) return std::nullopt;
  if (const StatvarPtr* b = single(c[1]))
    return "  \u2022 " + (*a)->name + " \u00d7 " + ((*b) ? (*b)->name : std::string()) + ": " + why;
  return "  \u2022 " + (*a)->name + " \u00d7 [" + join_names(std::get<StatvarList>(c[1])) + "]: " + why;
}

std::string failure_window_text(const std::vector<std::string>& lines) {
  std::string text = "The following combinations could not be computed:\n";
  for (const auto& l : lines) text += "\n" + l;
  return text;
}

std::string batch_error_text(const std::string& test, const std::string& error) {
  return "An unexpected error occurred while running '" + test + "':\n" + error +
         "\n\nPlease check the log file for details.";
}

BatchJob detach_batch(const BatchPlan& plan, const StatvarPtr& subject) {
  BatchJob job;
  job.m = plan.m;
  job.combinations.reserve(plan.combinations.size());
  for (const Combination& c : plan.combinations) {
    Combination copy;
    for (const Slot& s : c) copy.push_back(job.variables.copy_of(s));
    job.combinations.push_back(std::move(copy));
  }
  job.subject = job.variables.copy_of(subject);
  // Looked up only after the copies are made, since the positions refer to what `variables` then
  // holds. Matching is by pointer, so a variable to describe that is in no combination and is not
  // the subject finds no position and is left out.
  const VarList& shared = job.variables.shared();
  for (const StatvarPtr& v : plan.describe)
    for (std::size_t i = 0; i < shared.size(); ++i)
      if (v && shared[i] == v) job.describe.push_back(i);
  return job;
}

void attach_result(const BatchJob& job, const std::shared_ptr<StatAnalysis>& result) {
  if (!result) return;
  job.variables.attach(*result);
}

BatchOutcome run_batch(const BatchJob& job, std::string_view test, double width,
                       const std::function<void(std::shared_ptr<StatAnalysis>)>& deliver,
                       const std::function<void()>& step, const BatchAnalyzeFn& analyze) {
  BatchOutcome out;
  const std::size_t total = job.combinations.size();
  std::size_t counted = 0;
  // The callbacks run inside the try as well, so an exception from step or deliver ends the batch
  // just as one from an analysis does.
  try {
    // Only the job holds these variables until its results are attached on the Tk thread.
    for (std::size_t i : job.describe) {
      // The descriptives are generated on the shared variable, while the copy was taken earlier in
      // detach_batch. Without the retake that follows, the analyses would read the copy from
      // before the description.
      describe_derived({job.variables.shared()[i]});
      job.variables.retake(i);
    }
    for (const Combination& c : job.combinations) {
      // Raised before the step so that the handler does not step for this combination again. If
      // the third of five throws during its analysis, counted is 3 and the handler steps for
      // indexes 3 and 4, five steps in total. If describing throws, counted is 0 and all five are
      // made up there.
      ++counted;
      if (step) step();
      if (is_self_pair(c)) continue;
      auto analysis = std::make_shared<StatAnalysis>(std::vector<Slot>(c.begin(), c.end()));
      ++out.analysed;
      std::optional<bool> ok;
      if (analyze) ok = analyze(*analysis, test, width, kBatchAspectRatio, job.m, job.subject);
      else ok = analysis->run_specifc_test(test, width, kBatchAspectRatio, job.m, job.subject);
      // No value is treated like false, and the reason is then read from the analysis. The pointer
      // is moved away only in the success branch, so it is still valid for the failure line.
      if (ok.value_or(false)) {
        ++out.delivered;
        if (deliver) deliver(std::move(analysis));
      } else if (auto line = failure_line(c, analysis->result_text)) {
        out.failures.push_back(std::move(*line));
      }
    }
  } catch (const std::exception& e) {
    module_log<"cstats">()->error("execute_tests: test='{}' failed: {}", test, e.what());
    // Failure lines and counts gathered before the exception stay in the outcome beside the error.
    out.error = e.what();
    // The steps of the combinations not reached, so the bar still reaches its maximum.
    if (step)
      for (std::size_t i = counted; i < total; ++i) step();
  }
  return out;
}

}  // namespace tvx::gui

/*
 * Holds a thread's latest fits while at least one scope is open, so that an equal request can be
 * answered without fitting. A fit asks fit_key for a fingerprint, looks it up with kept_fit and,
 * on a miss, stores its answer with keep_fit. All of this works on the thread-local t_reuse, whose
 * depth counter turns the keeping on and off. kept_fits copies the store into a shared object that
 * can seed a scope on another thread.
 */
#include "stats/fit_reuse.h"

#include <cstring>
#include <utility>
#include <vector>

#include "stats/glm_fit.h"
#include "stats/glm_separation.h"

namespace tvx::stats {
namespace detail {

// Outside the unnamed namespace: the kept fits handed out (KeptFits, declared in the header) hold
// these, and a type with linkage may not hold one without.
template <class Fit>
struct Kept {
  std::vector<std::pair<FitKey, Fit>> entries;  // oldest first
};

}  // namespace detail

namespace {

using detail::Kept;

// Answers kept per fit: a result and the figures drawn for it ask for one or two models.
constexpr std::size_t kKept = 2;

struct Reuse {
  int depth = 0;
  Kept<LeastSquaresFit> linear;
  Kept<LogitFit> logit;
  Kept<Separation> separation;  // the logit fits' verdicts
};

thread_local Reuse t_reuse;

// Declared without a general definition: a new kind of fit needs its own specialisation and a
// member in Reuse.
template <class Fit>
Kept<Fit>& kept_of();
template <>
Kept<LeastSquaresFit>& kept_of<LeastSquaresFit>() {
  return t_reuse.linear;
}
template <>
Kept<LogitFit>& kept_of<LogitFit>() {
  return t_reuse.logit;
}
template <>
Kept<Separation>& kept_of<Separation>() {
  return t_reuse.separation;
}

// Two lanes of multiply-xorshift over 64-bit words, with different multipliers and seeds.
struct Hasher {
  std::uint64_t a = 0x9e3779b97f4a7c15ull, b = 0xc2b2ae3d27d4eb4full;
  void word(std::uint64_t w) {
    a = (a ^ w) * 0xff51afd7ed558ccdull;
    a ^= a >> 32;
    b = (b + w) * 0xc4ceb9fe1a85ec53ull;
    b ^= b >> 29;
  }
  void numbers(std::span<const double> v) {
    // The length goes in first, so the columns {1, 2}, {3} and {1}, {2, 3} give different word
    // sequences.
    word(v.size());
    for (double x : v) {
      std::uint64_t w;
      // Hashes the bit pattern, not the value: 0.0 and -0.0 count as different, which costs a
      // refit but never gives a wrong match.
      std::memcpy(&w, &x, sizeof w);
      word(w);
    }
  }
  void text(const std::string& s) {
    word(s.size());
    for (unsigned char c : s) word(c);
  }
};

template <class Fit>
void seed_from(Kept<Fit>& into, const Kept<Fit>& from) {
  for (const auto& entry : from.entries) {
    // Seeding appends to what an enclosing scope already holds, so the oldest entries give way
    // once kKept is reached.
    if (into.entries.size() >= kKept) into.entries.erase(into.entries.begin());
    into.entries.push_back(entry);
  }
}

}  // namespace

struct KeptFits {
  Kept<LeastSquaresFit> linear;
  Kept<LogitFit> logit;
  Kept<Separation> separation;
};

FitReuseScope::FitReuseScope() { ++t_reuse.depth; }

FitReuseScope::FitReuseScope(const std::shared_ptr<const KeptFits>& seed) {
  ++t_reuse.depth;
  if (!seed) return;
  seed_from(t_reuse.linear, seed->linear);
  seed_from(t_reuse.logit, seed->logit);
  seed_from(t_reuse.separation, seed->separation);
}

std::shared_ptr<const KeptFits> kept_fits() {
  if (t_reuse.depth == 0 ||
      (t_reuse.linear.entries.empty() && t_reuse.logit.entries.empty() && t_reuse.separation.entries.empty()))
    return nullptr;
  // Copies the entries, so the result outlives the scope and later fits do not change it.
  auto out = std::make_shared<KeptFits>();
  out->linear = t_reuse.linear;
  out->logit = t_reuse.logit;
  out->separation = t_reuse.separation;
  return out;
}

FitReuseScope::~FitReuseScope() {
  // An inner scope leaves the entries for the outer one; only the return to depth 0 clears them.
  if (--t_reuse.depth == 0) {
    t_reuse.linear.entries.clear();
    t_reuse.logit.entries.clear();
    t_reuse.separation.entries.clear();
  }
}

namespace detail {

std::optional<FitKey> fit_key(int kind, const Design& d, std::span<const double> y, std::span<const double> settings) {
  if (t_reuse.depth == 0) return std::nullopt;
  Hasher h;
  h.word(static_cast<std::uint64_t>(kind));
  h.word(d.intercept ? 1 : 0);
  h.word(d.rows);
  for (const auto& label : d.labels) h.text(label);
  for (const auto& column : d.columns) h.numbers(column);
  h.numbers(y);
  h.numbers(settings);
  return FitKey{h.a, h.b, d.rows, d.columns.size()};
}

template <class Fit>
const Fit* kept_fit(const FitKey& key) {
  // The pointer refers into the vector, and a later keep_fit of the same type or the end of the
  // outermost scope can invalidate it, so copy the fit before either.
  for (const auto& [k, fit] : kept_of<Fit>().entries)
    if (k == key) return &fit;
  return nullptr;
}

template <class Fit>
void keep_fit(const FitKey& key, const Fit& fit) {
  if (t_reuse.depth == 0) return;
  auto& entries = kept_of<Fit>().entries;
  // Does not look for an equal key, so call it only after kept_fit has missed; a duplicate would
  // push out another model.
  if (entries.size() >= kKept) entries.erase(entries.begin());
  entries.emplace_back(key, fit);
}

template <class Fit>
std::size_t kept_count() {
  return kept_of<Fit>().entries.size();
}

// The templates are defined here and only declared in the header, so each type used elsewhere must
// be instantiated in this list.
template const LeastSquaresFit* kept_fit<LeastSquaresFit>(const FitKey&);
template std::size_t kept_count<LeastSquaresFit>();
template std::size_t kept_count<LogitFit>();
template const LogitFit* kept_fit<LogitFit>(const FitKey&);
template void keep_fit<LeastSquaresFit>(const FitKey&, const LeastSquaresFit&);
template void keep_fit<LogitFit>(const FitKey&, const LogitFit&);
template const Separation* kept_fit<Separation>(const FitKey&);
template void keep_fit<Separation>(const FitKey&, const Separation&);
template std::size_t kept_count<Separation>();

}  // namespace detail
}  // namespace tvx::stats

#pragma once
// The commit rules of the plot editor's controls, without a display: what an entry, a spin box,
// a combo box and a colour swatch hand on when the user presses Return, leaves the field, turns
// the arrows or picks a colour. The widgets in gui/editor_kit.h keep one of these each.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tvx::ped {

// The text shown for a value: empty for none; with a printf-style pattern ("%.2f") formatted by
// it, else as Python's str of a float ("12.0", "0.5").
std::string spin_text(std::optional<double> value, std::string_view fmt = {});
// A decimal number as typed: surrounding blanks ignored, a comma counting as the point; the
// infinities and NaN are no numbers here (no field of the editor takes them).
std::optional<double> read_decimal(std::string_view text);

// An entry commits its text on Return and on focus loss, only when it differs from the text last
// committed (at first, the text shown).
class EntryCommit {
 public:
  explicit EntryCommit(std::string shown) : last_(std::move(shown)) {}
  std::optional<std::string> commit(const std::string& text);
  const std::string& last() const { return last_; }

 private:
  std::string last_;
};

// A spin box commits on its arrows, Return and focus loss: nothing for the text last committed,
// no value for an emptied box, the number for a decimal text (outside the arrows' limits too), and
// for anything else the last committed text goes back into the box.
class SpinCommit {
 public:
  enum class Kind { nothing, no_value, number, revert };
  struct Outcome {
    Kind kind = Kind::nothing;
    double number = 0;    // for Kind::number
    std::string restore;  // for Kind::revert: the text to show again
  };
  explicit SpinCommit(std::string shown) : last_(std::move(shown)) {}
  Outcome commit(std::string_view text);
  const std::string& last() const { return last_; }

 private:
  std::string last_;
};

// A combo box commits the shown text on every choice from its list; an editable one also on every
// Return and every focus loss, changed or not.
struct ComboCommit {
  bool editable = false;
  bool on_select() const { return true; }
  bool on_return_or_focus_out() const { return editable; }
};

// A colour swatch: its plain colour (none for a colour it cannot show, such as one per point) and
// alpha. A colour chosen commits (colour, alpha); a committed alpha is clamped to 0..1 and commits
// only while there is a colour (else it is remembered); an empty alpha does nothing.
class SwatchState {
 public:
  SwatchState(std::optional<std::string> color, std::optional<double> alpha)
      : color_(std::move(color)), alpha_(alpha.value_or(1.0)) {}
  using Commit = std::optional<std::pair<std::string, double>>;
  Commit choose(const std::optional<std::string>& chosen);  // none: the chooser was cancelled
  Commit set_alpha(std::optional<double> alpha);
  // Shows another colour (and alpha, when given) without committing.
  void set(std::optional<std::string> color, std::optional<double> alpha);
  const std::optional<std::string>& color() const { return color_; }
  double alpha() const { return alpha_; }
  // What the label shows: the colour as its background, or "…" on the theme's background.
  std::string label_text() const { return color_ ? std::string() : std::string("…"); }
  // The alpha box's text: the alpha rounded to two decimals.
  std::string alpha_text() const;
  // The colour the chooser starts from.
  std::string chooser_start() const { return color_.value_or("#808080"); }

 private:
  std::optional<std::string> color_;
  double alpha_ = 1.0;
};

}  // namespace tvx::ped

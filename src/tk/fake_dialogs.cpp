/*
 * Each dialog function appends a Call saying what it was asked and then, where it has an answer to
 * give, takes the oldest one prepared for its kind. Nothing is shown and nothing waits. Open,
 * save, yes/no, choice and colour answers sit in separate queues, so a test must get the order
 * right within a kind but not between kinds.
 */
#include "tk/fake_dialogs.h"

namespace tvx::tk {

template <class T>
T FakeDialogs::take(std::deque<T>& q, const Call& call) {
  // The caller has recorded the call before coming here, so calls() still lists the unexpected
  // dialog after this throws.
  if (q.empty()) throw std::logic_error("FakeDialogs: no answer prepared for " + call.kind + " \"" + call.title + "\"");
  T v = std::move(q.front());
  q.pop_front();
  return v;
}

std::optional<std::string> FakeDialogs::open_file(const FileDialogOptions& options) {
  calls_.push_back({"open_file", options.title, {}, MessageKind::info, options, options.parent, {}});
  return take(open_, calls_.back());
}

std::optional<std::string> FakeDialogs::save_file(const FileDialogOptions& options) {
  calls_.push_back({"save_file", options.title, {}, MessageKind::info, options, options.parent, {}});
  return take(save_, calls_.back());
}

void FakeDialogs::message(MessageKind kind, const std::string& title, const std::string& text,
                          const std::string& parent) {
  calls_.push_back({"message", title, text, kind, {}, parent, {}});
}

bool FakeDialogs::ask_yes_no(const std::string& title, const std::string& text, const std::string& parent) {
  calls_.push_back({"ask_yes_no", title, text, MessageKind::info, {}, parent, {}});
  return take(yes_no_, calls_.back());
}

int FakeDialogs::ask_choice(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                            int, const std::string& parent) {
  // The default button is left unnamed and unrecorded, so a test cannot check it through calls().
  calls_.push_back({"ask_choice", title, text, MessageKind::info, {}, parent, buttons});
  return take(choice_, calls_.back());
}

std::optional<std::string> FakeDialogs::choose_color(const std::string& initial, const std::string& title,
                                                     const std::string& parent) {
  calls_.push_back({"choose_color", title, initial, MessageKind::info, {}, parent, {}});
  return take(color_, calls_.back());
}

std::vector<std::string> FakeDialogs::font_families() {
  calls_.push_back({"font_families", {}, {}, MessageKind::info, {}, {}, {}});
  // The list is copied, not used up: repeated calls get the same families, and all_answered()
  // ignores them.
  return families_;
}

}  // namespace tvx::tk

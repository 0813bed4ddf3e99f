#pragma once
// A Dialogs that answers from a script of prepared answers and records every call: for tests.
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "tk/dialogs.h"

namespace tvx::tk {

class FakeDialogs : public Dialogs {
 public:
  // One recorded call: its kind ("open_file", "save_file", "message", "ask_yes_no", "ask_choice",
  // "choose_color", "font_families") and what it was asked with.
  struct Call {
    std::string kind;
    std::string title;
    std::string text;  // message text, or initial colour
    MessageKind message_kind = MessageKind::info;
    FileDialogOptions file;
    std::string parent;
    std::vector<std::string> buttons;  // ask_choice's buttons
  };

  // Answers, used in order per kind. A call with no answer left throws std::logic_error naming
  // it, so a test notices a dialog it did not expect.
  void answer_open(std::optional<std::string> path) { open_.push_back(std::move(path)); }
  void answer_save(std::optional<std::string> path) { save_.push_back(std::move(path)); }
  void answer_yes_no(bool yes) { yes_no_.push_back(yes); }
  // The index of the button an ask_choice presses (-1: the window is closed).
  void answer_choice(int index) { choice_.push_back(index); }
  void answer_color(std::optional<std::string> colour) { color_.push_back(std::move(colour)); }
  void set_font_families(std::vector<std::string> families) { families_ = std::move(families); }

  const std::vector<Call>& calls() const { return calls_; }
  // Whether every prepared answer has been used.
  bool all_answered() const {
    return open_.empty() && save_.empty() && yes_no_.empty() && choice_.empty() && color_.empty();
  }

  std::optional<std::string> open_file(const FileDialogOptions& options) override;
  std::optional<std::string> save_file(const FileDialogOptions& options) override;
  void message(MessageKind kind, const std::string& title, const std::string& text,
               const std::string& parent = {}) override;
  bool ask_yes_no(const std::string& title, const std::string& text, const std::string& parent = {}) override;
  int ask_choice(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                 int default_button, const std::string& parent = {}) override;
  std::optional<std::string> choose_color(const std::string& initial, const std::string& title,
                                          const std::string& parent = {}) override;
  std::vector<std::string> font_families() override;

 private:
  template <class T>
  static T take(std::deque<T>& q, const Call& call);

  std::deque<std::optional<std::string>> open_, save_, color_;
  std::deque<bool> yes_no_;
  std::deque<int> choice_;
  std::vector<std::string> families_;
  std::vector<Call> calls_;
};

}  // namespace tvx::tk

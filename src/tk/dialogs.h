#pragma once
// Every modal dialog of the program behind one interface, so that tests can answer them.
//
// Windows call dialogs() and never the Tk dialog commands directly; tests install a FakeDialogs
// (fake_dialogs.h) with set_dialogs.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tvx::tk {

struct FileType {
  std::string label;                  // "CSV files"
  std::vector<std::string> patterns;  // {".csv"} or {"*"}
};

struct FileDialogOptions {
  std::string title;
  std::vector<FileType> filetypes;
  std::string default_extension;  // ".torvx"
  std::string initial_dir;
  std::string initial_file;
  std::string parent;  // window path, "" for the root
};

enum class MessageKind { info, warning, error };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The chosen path, none when cancelled.
  virtual std::optional<std::string> open_file(const FileDialogOptions& options) = 0;
  virtual std::optional<std::string> save_file(const FileDialogOptions& options) = 0;
  // A message box with an OK button.
  virtual void message(MessageKind kind, const std::string& title, const std::string& text,
                       const std::string& parent = {}) = 0;
  // A question with Yes and No; true for Yes.
  virtual bool ask_yes_no(const std::string& title, const std::string& text, const std::string& parent = {}) = 0;
  // A question answered by one of `buttons` (shown left to right, `default_button` taking Return):
  // the index of the button pressed, -1 when the window was closed without an answer.
  virtual int ask_choice(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                         int default_button, const std::string& parent = {}) = 0;
  // A colour as "#rrggbb", none when cancelled.
  virtual std::optional<std::string> choose_color(const std::string& initial, const std::string& title,
                                                  const std::string& parent = {}) = 0;
  // The font families installed (`font families`).
  virtual std::vector<std::string> font_families() = 0;
};

// The Tk dialogs (tk_getOpenFile, tk_getSaveFile, tk_messageBox, tk_dialog, tk_chooseColor).
class TkDialogs : public Dialogs {
 public:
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
};

// Makes Tk's own dialogs (file choosers, message boxes, their buttons) speak `language` ("en",
// "de"): the locale of Tk's message catalogue. Tk thread only.
void set_dialog_language(const std::string& language);
// The message catalogue's locale as Tk's dialogs read it.
std::string dialog_language();

// The dialogs in use: TkDialogs until set_dialogs replaces them.
Dialogs& dialogs();
// Installs `d` (none restores TkDialogs). Tk thread only.
void set_dialogs(std::shared_ptr<Dialogs> d);

}  // namespace tvx::tk

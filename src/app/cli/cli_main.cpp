// torvenix-cli: drives the engine without a display and prints one JSON document per command.
#include <cmath>
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/cli/cli.h"
#include "core/allocator_tuning.h"
#include "core/number_format.h"

namespace tvx::cli {

// The table is a local static so that it exists from the first call. Commands register from static
// objects in several source files, whose order of initialisation is not fixed, and a plain global
// might be used before it was built.
std::vector<Command>& commands() {
  static std::vector<Command> table;
  return table;
}

CliRegistration::CliRegistration(Command c) { commands().push_back(std::move(c)); }

bool Args::has_flag(const std::string& name) const {
  for (const auto& f : flags)
    if (f == name) return true;
  return false;
}

// A repeated option keeps its last value: --width 300 --width 600 gives 600. The pointer refers
// into this Args, so it is valid only while the Args lives and its options are not changed.
const std::string* Args::option(const std::string& name) const {
  const std::string* found = nullptr;
  for (const auto& [k, v] : options)
    if (k == name) found = &v;
  return found;
}

std::vector<std::string> Args::all(const std::string& name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : options)
    if (k == name) out.push_back(v);
  return out;
}

// The two lists hold the names a command accepts, without dashes. Everything that is not an option
// is kept in order as a positional argument, and options may stand before, between or after those.
Args parse_args(const std::vector<std::string>& argv, const std::vector<std::string>& valued,
                const std::vector<std::string>& flags) {
  auto listed = [](const std::vector<std::string>& list, const std::string& n) {
    for (const auto& s : list)
      if (s == n) return true;
    return false;
  };
  Args a;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& s = argv[i];
    // A bare "--" and arguments with a single dash, such as -5, fail this test and become
    // positional.
    if (s.size() > 2 && s.rfind("--", 0) == 0) {
      std::string name = s.substr(2), value;
      // Splits at the first '=', so --group=a=b gives the name group and the value "a=b". An empty
      // value after '=' is accepted as given.
      const auto eq = name.find('=');
      const bool inline_value = eq != std::string::npos;
      if (inline_value) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
      }
      if (listed(valued, name)) {
        if (!inline_value) {
          if (i + 1 >= argv.size()) throw UsageError("option --" + name + " needs a value");
          // The next argument is taken even if it starts with "--".
          value = argv[++i];
        }
        a.options.emplace_back(name, value);
      } else if (listed(flags, name) && !inline_value) {
        // A flag written with a value, such as --plot-types=yes, does not get here and is refused
        // as unknown.
        a.flags.push_back(name);
      } else {
        throw UsageError("unknown option --" + name);
      }
    } else {
      a.positional.push_back(s);
    }
  }
  return a;
}

// JSON has no notation for these values, so they become texts; finite numbers stay numbers.
nlohmann::json json_number(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  return x;
}

namespace {

void print_help(std::ostream& out) {
  out << "usage: torvenix-cli COMMAND [ARGS...]\n\n"
         "Drives the Torvenix engine without a display; every command prints one JSON document.\n"
         "Exit status: 0 on success, 2 on bad arguments or unreadable input.\n\ncommands:\n";
  for (const Command& c : commands()) out << "  " << c.synopsis << "\n      " << c.summary << "\n";
}

}  // namespace
}  // namespace tvx::cli

int main(int argc, char** argv) {
  tvx::tune_allocator();
  using namespace tvx::cli;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    print_help(std::cout);
    // The same help is printed in both cases, but a call without a command counts as bad usage.
    return args.empty() ? 2 : 0;
  }
  const std::string name = args[0];
  // The command's name is removed, so its handler sees only its own arguments.
  args.erase(args.begin());
  for (const Command& c : commands()) {
    if (c.name != name) continue;
    try {
      // The document is complete before anything is printed, so a command that throws leaves no
      // partial JSON on standard output.
      const nlohmann::json doc = c.run(args);
      // A command that printed its own output (docs-serve) returns nothing to print.
      if (doc.is_discarded()) return 0;
      // Invalid UTF-8 from a data file is replaced rather than aborting the output.
      std::cout << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
      return 0;
    } catch (const UsageError& e) {
      std::cerr << "torvenix-cli " << name << ": " << e.what() << "\n";
      return 2;
    } catch (const std::exception& e) {
      // Errors from the engine end with the same status as bad arguments, so a caller tells them
      // apart only by the message.
      std::cerr << "torvenix-cli " << name << ": " << e.what() << "\n";
      return 2;
    }
  }
  std::cerr << "torvenix-cli: unknown command '" << name << "' (see --help)\n";
  return 2;
}

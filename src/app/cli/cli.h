#pragma once
// The command-line driver's command table. Each command lives in its own cli_<name>.cpp and
// registers itself with a static CliRegistration.
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvx::cli {

// Bad arguments or unreadable input: exit status 2 with the message on stderr.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Command {
  std::string name;
  std::string synopsis;  // "variables FILE [--type NAME=TYPE ...]"
  std::string summary;   // one line for --help
  // Gets the arguments after the command name; returns the JSON document to print.
  std::function<nlohmann::json(const std::vector<std::string>&)> run;
};

std::vector<Command>& commands();

struct CliRegistration {
  explicit CliRegistration(Command c);
};

// Small argument helpers shared by the commands.
struct Args {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;  // "--name value" and "--name=value"
  std::vector<std::string> flags;                            // options without value
  bool has_flag(const std::string& name) const;
  // The last value of an option, or none.
  const std::string* option(const std::string& name) const;
  std::vector<std::string> all(const std::string& name) const;
};
// `valued` lists the options that take a value; any other "--x" is a flag, unknown ones refused.
Args parse_args(const std::vector<std::string>& argv, const std::vector<std::string>& valued,
                const std::vector<std::string>& flags = {});

// JSON for numbers as the driver writes them: NaN and infinities as "nan", "inf", "-inf".
nlohmann::json json_number(double x);

}  // namespace tvx::cli

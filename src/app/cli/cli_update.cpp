// update-check: the update check against a server, as the program makes it at start.
#include <nlohmann/json.hpp>

#include "app/cli/cli.h"
#include "core/app_dir.h"
#include "core/config.h"
#include "core/update_check.h"
#include "core/version.h"

namespace tvx::cli {
namespace {

// The switch has no default label, which lets a compiler warn when UpdateAction gains a value. The
// case none leaves the switch and shares the final return.
const char* action_name(UpdateAction a) {
  switch (a) {
    case UpdateAction::offer_window: return "offer_window";
    case UpdateAction::log_only: return "log_only";
    case UpdateAction::none: break;
  }
  return "none";
}

// Values from the command line take precedence over config.json and the built-in version. The
// check itself is a single call of run_update_check, whose result is then spread over the output
// fields.
const CliRegistration update_reg{{
    "update-check",
    "update-check [--domain URL] [--version V] [--os NAME] [--cacert FILE]",
    "asks the update server (DOMAIN of config.json unless --domain) and prints the address, the reply, "
    "whether an update is offered and the log lines; --cacert trusts a local test server",
    [](const std::vector<std::string>& argv) -> nlohmann::json {
      const Args a = parse_args(argv, {"domain", "version", "os", "cacert"});
      if (!a.positional.empty()) throw UsageError("update-check takes no positional arguments");
      // Loaded even when --domain is given, because the endpoint is taken only from the
      // configuration.
      const Config config = load_startup_config(get_app_dir() / "config.json");
      UpdateCheckInput in;
      in.domain = a.option("domain") ? *a.option("domain") : config.get("DOMAIN");
      in.endpoint = config.get("SERVER_CHECK_VERSION_p");
      in.local_version = a.option("version") ? *a.option("version") : std::string(kVersion);
      // Without --os or --cacert these fields keep the defaults of UpdateCheckInput.
      if (const std::string* os = a.option("os")) in.os = *os;
      if (const std::string* ca = a.option("cacert")) in.ca_file = *ca;
      const UpdateCheckResult r = run_update_check(in);
      nlohmann::json out;
      out["url"] = r.url;
      out["reply"] = r.reply;
      // True for offer_window and log_only alike; "action" tells the two apart.
      out["offer"] = r.action != UpdateAction::none;
      out["action"] = action_name(r.action);
      // Version and download address depend on the kind of the parsed reply, not on the action,
      // and are null for any reply that is not an offer.
      out["version"] =
          r.parsed.kind == UpdateReply::Kind::offer ? nlohmann::json(r.parsed.version) : nlohmann::json(nullptr);
      out["download_url"] =
          r.parsed.kind == UpdateReply::Kind::offer ? nlohmann::json(r.parsed.download_url) : nlohmann::json(nullptr);
      out["log"] = r.log;
      return out;
    },
}};

}  // namespace
}  // namespace tvx::cli

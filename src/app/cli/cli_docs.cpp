// docs-path and docs-serve: the documentation server's path rule, and the server itself.
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/cli/cli.h"
#include "core/app_dir.h"
#include "core/docs_path.h"
#include "core/docs_server.h"
#include "core/process_state.h"

namespace tvx::cli {
namespace {

namespace fs = std::filesystem;

// Both commands find their folder here, so without --docs they work on the same one.
fs::path docs_dir(const Args& a) {
  if (const std::string* d = a.option("docs")) return *d;
  return get_app_dir() / get_docs_dir();
}

const CliRegistration path_reg{{
    "docs-path",
    "docs-path PATH [--host H] [--port N] [--docs DIR]",
    "how the documentation server answers a request target (status, file, type); with --host, "
    "the Host header as the server bound to --port (default 8082) judges it",
    [](const std::vector<std::string>& argv) -> nlohmann::json {
      const Args a = parse_args(argv, {"host", "port", "docs"});
      if (a.positional.size() != 1) throw UsageError("docs-path takes one request target");
      // canonical needs an existing path and resolves symbolic links and "..", so the target is
      // resolved against the real folder. The error_code form lets a missing folder become a usage
      // message.
      std::error_code ec;
      const fs::path root = fs::canonical(docs_dir(a), ec);
      if (ec) throw UsageError("no documentation folder at '" + docs_dir(a).string() + "'");
      int port = 8082;
      if (const std::string* p = a.option("port")) {
        try {
          port = std::stoi(*p);
        } catch (const std::exception&) {
          throw UsageError("--port needs a whole number");
        }
      }
      // The host is judged before the path, so a refused host gives 403 even for a page that
      // exists. Without --host this step is skipped and the port has no effect.
      if (const std::string* h = a.option("host"); h && !docs_host_allowed(*h, port))
        return {
            {"status", 403}, {"file", nullptr}, {"type", nullptr}, {"reason", "the Host header is not this server"}};
      const DocsPathResult r = resolve_docs_path(root, a.positional[0]);
      nlohmann::json out = {{"status", r.status}};
      // file and type are present in every answer, null unless the status is 200; reason appears
      // only when there is one.
      out["file"] = r.status == 200 ? nlohmann::json(r.file.string()) : nlohmann::json(nullptr);
      out["type"] = r.status == 200 ? nlohmann::json(r.type) : nlohmann::json(nullptr);
      if (!r.reason.empty()) out["reason"] = r.reason;
      return out;
    },
}};

const CliRegistration serve_reg{{
    "docs-serve",
    "docs-serve [--docs DIR]",
    "serves the documentation on 127.0.0.1, prints {\"port\": N} at once and serves until standard input closes",
    [](const std::vector<std::string>& argv) -> nlohmann::json {
      const Args a = parse_args(argv, {"docs"});
      if (!a.positional.empty()) throw UsageError("docs-serve takes no positional arguments");
      DocsServer server(docs_dir(a));
      // endl flushes, which matters when output is a pipe: a parent process must be able to read
      // the port while this command is still blocked below.
      std::cout << nlohmann::json{{"port", server.port()}}.dump() << std::endl;
      std::string line;
      // Input lines are read and dropped; the loop just holds the command open until end of input.
      while (std::getline(std::cin, line)) {
      }
      server.stop();
      // The port line was already printed, so a discarded value is returned in place of a result
      // document.
      return nlohmann::json(nlohmann::json::value_t::discarded);
    },
}};

}  // namespace
}  // namespace tvx::cli

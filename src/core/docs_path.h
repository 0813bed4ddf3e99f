#pragma once
// Which file of the documentation folder a request names, decided without a network: the rule the
// documentation server applies to every request target and Host header.
//
// The target's path (without query and fragment) is percent-decoded once and split at "/"; empty
// segments are dropped. Refused (400): a bad escape, NUL or another control character, a
// backslash, ":", a segment "." or "..", a segment ending in "." or " ", and the Windows device
// names (CON, PRN, AUX, NUL, COM1-9, LPT1-9, also with an extension), so the rule means the same
// on every system. The joined path is then resolved (symbolic links included) and must stay
// inside the canonical root (403 otherwise). A folder serves its index.html or 404; there are no
// listings. A folder named without its closing "/" is redirected (301) to the name with it, so
// the relative links of its page resolve inside it; a file named with a closing "/" is not
// found (404).
#include <filesystem>
#include <string>
#include <string_view>

namespace tvx {

struct DocsPathResult {
  int status = 404;            // 200, 301, 400, 403 or 404
  std::string location;        // for 301: the folder's address with its closing "/"
  std::filesystem::path file;  // the canonical file to send when status is 200
  std::string type;            // its Content-Type when status is 200
  std::string reason;          // why a request is refused, for the log
};

// root must be canonical (std::filesystem::canonical of the documentation folder).
DocsPathResult resolve_docs_path(const std::filesystem::path& root, std::string_view target);

// True for the Host headers a page of this server sends: "127.0.0.1:{port}" and
// "localhost:{port}" (any letter case). Any other name is refused, so a web page of a foreign
// name that resolves to this machine cannot read the documentation through the browser.
bool docs_host_allowed(std::string_view host, int port);

// The Content-Type of a documentation file by its extension (letter case ignored):
// .md text/markdown, .html text/html, .css text/css, .js application/javascript, .json
// application/json (these with "; charset=utf-8"), .txt text/plain; charset=utf-8, .png, .svg,
// .jpg/.jpeg, .gif, .ico their image types, anything else application/octet-stream.
std::string docs_content_type(const std::filesystem::path& file);

}  // namespace tvx

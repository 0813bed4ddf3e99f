#include "core/docs_path.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tvx {
namespace {

namespace fs = std::filesystem;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool percent_decode(std::string_view in, std::string& out) {
  out.clear();
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    if (i + 2 >= in.size()) return false;
    const int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

std::string percent_encode(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool is_device_name(std::string_view segment) {
  const std::string base = lower(segment.substr(0, segment.find('.')));
  static constexpr std::array<std::string_view, 4> plain = {"con", "prn", "aux", "nul"};
  if (std::find(plain.begin(), plain.end(), base) != plain.end()) return true;
  return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) && base[3] >= '1' && base[3] <= '9';
}

// Why a decoded segment is refused, or "" when it may name a file.
std::string segment_fault(std::string_view s) {
  if (s == "." || s == "..") return "a dot segment";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) return "a control character";
    if (c == '\\') return "a backslash";
    if (c == ':') return "a colon";
  }
  if (s.back() == '.' || s.back() == ' ') return "a name ending in a dot or blank";
  if (is_device_name(s)) return "a device name";
  return {};
}

// Whether path lies inside root, both canonical: "/docs2" is not inside "/docs".
bool inside(std::string_view root, std::string_view path) {
  if (!path.starts_with(root)) return false;
  constexpr char kSeparator = static_cast<char>(fs::path::preferred_separator);
  return path.size() == root.size() || path[root.size()] == '/' || path[root.size()] == kSeparator ||
         (!root.empty() && (root.back() == '/' || root.back() == kSeparator));
}

// A path as the text the rule compares, and back: the system's own bytes, on Windows UTF-8 (a
// narrow string there would use the code page, which cannot hold every name).
std::string text_of(const fs::path& p) {
#ifdef _WIN32
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
#else
  return p.string();
#endif
}

fs::path path_of(const std::string& text) {
#ifdef _WIN32
  return fs::path(std::u8string(text.begin(), text.end()));
#else
  return fs::path(text);
#endif
}

enum class EntryKind { Missing, Folder, File, Other };

// What a path under the canonical root names, with its canonical form. The segments are looked
// up one by one below the root (the root is canonical already and the segments hold no dot
// segments): while none is a symbolic link the joined path is canonical as it stands, so a
// plain page costs one lookup per segment. From the first link on, the rest is resolved by the
// system, links included, and must still be checked against the root by the caller.
struct Found {
  EntryKind kind = EntryKind::Missing;
  std::string path;
};

#ifdef _WIN32
Found find_below(const std::string& root, const std::vector<std::string_view>& segments) {
  fs::path p = path_of(root);
  // The segments are UTF-8, as the rule reads them; a narrow path would take the code page.
  for (const auto seg : segments) p /= path_of(std::string(seg));
  std::error_code ec;
  Found f;
  const fs::path c = fs::canonical(p, ec);
  if (ec) return f;
  f.path = text_of(c);
  f.kind = fs::is_directory(c, ec)      ? EntryKind::Folder
           : fs::is_regular_file(c, ec) ? EntryKind::File
                                        : EntryKind::Other;
  return f;
}
#else
EntryKind kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::Folder;
  if (S_ISREG(mode)) return EntryKind::File;
  return EntryKind::Other;
}

Found find_below(const std::string& root, const std::vector<std::string_view>& segments) {
  Found f;
  std::string p = root == "/" ? std::string() : root;
  struct stat st {};
  if (segments.empty()) {
    if (::stat(root.c_str(), &st) != 0) return f;
    f.kind = kind_of(st.st_mode);
    f.path = root;
    return f;
  }
  for (std::size_t i = 0; i < segments.size(); ++i) {
    p += '/';
    p += segments[i];
    if (::lstat(p.c_str(), &st) != 0) return f;
    if (S_ISLNK(st.st_mode)) {
      for (std::size_t j = i + 1; j < segments.size(); ++j) (p += '/') += segments[j];
      char buf[PATH_MAX];
      if (!::realpath(p.c_str(), buf) || ::stat(buf, &st) != 0) return f;
      f.kind = kind_of(st.st_mode);
      f.path = buf;
      return f;
    }
    if (i + 1 < segments.size() && !S_ISDIR(st.st_mode)) return f;
  }
  f.kind = kind_of(st.st_mode);
  f.path = std::move(p);
  return f;
}
#endif

DocsPathResult refused(int status, std::string reason) {
  DocsPathResult r;
  r.status = status;
  r.reason = std::move(reason);
  return r;
}

}  // namespace

DocsPathResult resolve_docs_path(const fs::path& root, std::string_view target) {
  const std::size_t end = target.find_first_of("?#");
  const std::string_view raw = target.substr(0, end);
  if (raw.empty() || raw.front() != '/') return refused(400, "the path does not start with /");
  std::string decoded;
  if (!percent_decode(raw, decoded)) return refused(400, "a bad percent escape");

  std::vector<std::string_view> segments;
  std::size_t pos = 0;
  while (pos <= decoded.size()) {
    const std::size_t slash = std::min(decoded.find('/', pos), decoded.size());
    const std::string_view seg(decoded.data() + pos, slash - pos);
    pos = slash + 1;
    if (seg.empty()) continue;
    if (std::string fault = segment_fault(seg); !fault.empty()) return refused(400, "the path holds " + fault);
    segments.push_back(seg);
  }

  // Only a path that exists can be served, and the file sent is the canonical one, links
  // included.
  const std::string root_text = text_of(root);
  Found found = find_below(root_text, segments);
  if (found.kind == EntryKind::Missing) return refused(404, "no such file");
  if (!inside(root_text, found.path)) return refused(403, "the path leads out of the documentation folder");
  if (found.kind == EntryKind::Folder) {
    if (raw.back() != '/') {
      DocsPathResult moved;
      moved.status = 301;
      // Built from the checked segments, never from the raw target: "//host" would send the
      // browser to another site.
      moved.location = "/";
      for (const auto seg : segments) moved.location += percent_encode(seg) + "/";
      return moved;
    }
    const std::string folder = std::move(found.path);
    found = find_below(folder, {std::string_view("index.html")});
    if (found.kind == EntryKind::Missing) return refused(404, "the folder has no index.html");
    if (!inside(root_text, found.path)) return refused(403, "the path leads out of the documentation folder");
  }
  // A closing "/" names a folder: a file named so is not found, as on any web server.
  else if (raw.back() == '/')
    return refused(404, "no such folder");
  if (found.kind != EntryKind::File) return refused(404, "no such file");
  DocsPathResult ok;
  ok.status = 200;
  ok.file = path_of(found.path);
  ok.type = docs_content_type(ok.file);
  return ok;
}

bool docs_host_allowed(std::string_view host, int port) {
  const std::string h = lower(host);
  const std::string suffix = ":" + std::to_string(port);
  return h == "127.0.0.1" + suffix || h == "localhost" + suffix;
}

std::string docs_content_type(const fs::path& file) {
  static const std::vector<std::pair<std::string_view, std::string_view>> table = {
      {".md", "text/markdown; charset=utf-8"},
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "application/javascript; charset=utf-8"},
      {".json", "application/json; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
  };
  // Through text_of: on Windows string() throws for a name the code page cannot hold.
  const std::string ext = lower(text_of(file.extension()));
  for (const auto& [e, type] : table)
    if (e == ext) return std::string(type);
  return "application/octet-stream";
}

}  // namespace tvx

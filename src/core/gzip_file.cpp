#include "core/gzip_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace tvx {

std::string gzip_compress(std::string_view data, int level) {
  z_stream zs{};
  // windowBits 15 + 16 selects the gzip wrapper.
  if (deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("gzip: could not start compression");
  std::string out;
  out.resize(deflateBound(&zs, static_cast<uLong>(data.size())) + 32);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  const auto produced = zs.total_out;
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("gzip: compression failed");
  out.resize(produced);
  return out;
}

std::string gzip_decompress(std::string_view data, std::size_t max_output) {
  if (data.size() < 18 || static_cast<unsigned char>(data[0]) != 0x1F || static_cast<unsigned char>(data[1]) != 0x8B)
    throw std::runtime_error("not a gzip stream");
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 16) != Z_OK) throw std::runtime_error("gzip: could not start decompression");
  std::string out;
  char buf[1 << 16];
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&zs);
      throw std::runtime_error(rc == Z_BUF_ERROR ? "truncated gzip stream" : "damaged gzip stream");
    }
    const std::size_t got = sizeof buf - zs.avail_out;
    if (out.size() + got > max_output) {
      inflateEnd(&zs);
      throw std::runtime_error("the gzip stream unpacks beyond the size limit");
    }
    out.append(buf, got);
    if (rc == Z_OK && zs.avail_in == 0 && got == 0) {
      inflateEnd(&zs);
      throw std::runtime_error("truncated gzip stream");
    }
  }
  const bool trailing = zs.avail_in != 0;
  inflateEnd(&zs);
  if (trailing) throw std::runtime_error("unexpected data after the gzip stream");
  return out;
}

void write_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::string tmpl = (dir / (target.filename().string() + ".XXXXXX.tmp")).string();
  const int fd = ::mkstemps(tmpl.data(), 4);
  if (fd < 0) throw std::runtime_error("cannot write '" + target.string() + "': " + std::strerror(errno));
  auto fail = [&](const char* what) {
    const std::string msg = "cannot write '" + target.string() + "': " + what + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(tmpl.c_str());
    throw std::runtime_error(msg);
  };
  // mkstemp makes the file readable by its owner only; the saved file gets the permissions of the
  // file it replaces, or those of an ordinary new file.
  struct stat old {};
  const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  if (::fchmod(fd, mode) != 0) fail("chmod");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("write");
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) fail("fsync");
  if (::close(fd) != 0) {
    ::unlink(tmpl.c_str());
    throw std::runtime_error("cannot write '" + target.string() + "': close failed");
  }
  if (std::rename(tmpl.c_str(), target.c_str()) != 0) {
    const std::string msg = "cannot replace '" + target.string() + "': " + std::strerror(errno);
    ::unlink(tmpl.c_str());
    throw std::runtime_error(msg);
  }
}

std::string read_whole_file(const std::filesystem::path& path, std::size_t max_bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open '" + path.string() + "'");
  std::string data;
  char buf[1 << 16];
  while (in) {
    in.read(buf, sizeof buf);
    data.append(buf, static_cast<std::size_t>(in.gcount()));
    if (data.size() > max_bytes) throw std::runtime_error("'" + path.string() + "' is too large");
  }
  if (in.bad()) throw std::runtime_error("cannot read '" + path.string() + "'");
  return data;
}

}  // namespace tvx

#pragma once
// Runs the command-line driver as a process, with stdout and stderr kept apart.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cstdio>
#include <string>

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// stderr goes to a file of this process's own, so tests running in parallel never share it.
inline CliRun run_cli(const std::string& args) {
  const std::string err_file = testing::TempDir() + "cli_err_" + std::to_string(::getpid()) + ".txt";
  const std::string cmd = std::string("'") + TVX_CLI_PATH + "' " + args + " 2>'" + err_file + "'";
  CliRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  if (FILE* e = fopen(err_file.c_str(), "r")) {
    while ((n = fread(buf.data(), 1, buf.size(), e)) > 0) r.err.append(buf.data(), n);
    fclose(e);
  }
  std::remove(err_file.c_str());
  return r;
}

// Runs a program with an argument vector (no shell) and captures its standard
// output. Used by the interop test and benchmark to drive mcs and mono.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace tr::interop {

struct ProcessResult {
  bool started = false;  // false: the program could not be run at all
  int exitCode = -1;     // -1 when it did not exit normally
  std::string output;    // standard output
};

inline ProcessResult RunProcess(const std::vector<std::string>& argv) {
  ProcessResult result;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (rc != 0) {
    ::close(pipeFds[0]);
    return result;
  }
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buf, std::size_t(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // posix_spawnp reports a missing program through exit code 127 of the child.
  result.started = !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Finds `name` on PATH; empty when it is not there.
inline std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= p.size()) {
    std::size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string candidate = p.substr(start, end - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Compiles the interop program into `outDir`; returns the .exe path or an
// error text starting with "error: ".
inline std::string BuildInteropProgram(const std::string& sourceDir, const std::string& outDir) {
  const std::string mcs = FindOnPath("mcs");
  if (mcs.empty()) return "error: mcs is not installed (Debian package mono-mcs, see tools/install-deps.sh)";
  if (FindOnPath("mono").empty()) return "error: mono is not installed (Debian package mono-runtime)";
  const std::string exe = outDir + "/TruckGameDataInterop.exe";
  const ProcessResult r = RunProcess({mcs, "-nologo", "-optimize+", "-out:" + exe,
                                      sourceDir + "/tools/nrbf-interop/TruckGameDataInterop.cs"});
  if (r.exitCode != 0) return "error: mcs failed: " + r.output;
  return exe;
}

}  // namespace tr::interop

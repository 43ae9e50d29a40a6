// Runs a piece of a test in a child process that sees a data folder as
// read-only: a read-only folder, a read-only file in it, or a read-only mount
// of it. As root, permissions do not stop writes, so the child drops to the
// unprivileged user "nobody" for the first two; the mount needs a private
// mount namespace (unshare), and the case is skipped where the system refuses.
#pragma once

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace tr::testing {

enum class ReadOnlyKind { Folder, File, Mount };

inline const char* Name(ReadOnlyKind k) {
  switch (k) {
    case ReadOnlyKind::Folder: return "read-only folder";
    case ReadOnlyKind::File: return "read-only file";
    case ReadOnlyKind::Mount: return "read-only mount";
  }
  return "?";
}

// Name → (size, modification time, contents) of every entry of a folder, to
// show that nothing on disk changed.
inline std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    std::string entry = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                        std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " ";
    if (S_ISREG(st.st_mode)) {
      if (FILE* f = std::fopen(e.path().c_str(), "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) entry.append(buf, n);
        std::fclose(f);
      }
    }
    out[e.path().filename().string()] = entry;
  }
  return out;
}

namespace detail {

inline bool WriteFile(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
  ::close(fd);
  return ok;
}

// In the child: a private mount namespace with `folder` bound read-only.
inline bool MountReadOnly(const std::string& folder) {
  if (::unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    WriteFile("/proc/self/setgroups", "deny");
    if (!WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return false;
    }
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  return ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

inline bool DropToNobody() {
  if (::geteuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0 && ::setresuid(65534, 65534, 65534) == 0;
}

}  // namespace detail

inline constexpr int kSkipped = 77;

// Makes `folder` (or, for File, every file in it) read-only as `kind` says and runs `body`
// in a child; returns the child's exit code (kSkipped when the system cannot
// make the mount), or -1 when it did not exit. Permissions are put back after.
inline int RunReadOnly(ReadOnlyKind kind, const std::string& folder, const std::function<int()>& body) {
  std::fflush(nullptr);
  // "nobody" must be able to read the files and pass through the folder.
  ::chmod(folder.c_str(), 0755);
  for (const auto& e : std::filesystem::directory_iterator(folder)) ::chmod(e.path().c_str(), 0644);
  if (kind == ReadOnlyKind::Folder) ::chmod(folder.c_str(), 0555);
  if (kind == ReadOnlyKind::File) {
    ::chmod(folder.c_str(), 0777);  // the folder stays writable, its files are not
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      if (e.is_regular_file()) ::chmod(e.path().c_str(), 0444);
    }
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (kind == ReadOnlyKind::Mount) {
      if (!detail::MountReadOnly(folder)) ::_exit(kSkipped);
    } else if (!detail::DropToNobody()) {
      ::_exit(kSkipped);
    }
    ::_exit(body());
  }
  int status = 0;
  while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::chmod(folder.c_str(), 0755);
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (e.is_regular_file()) ::chmod(e.path().c_str(), 0644);
  }
  if (pid < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace tr::testing

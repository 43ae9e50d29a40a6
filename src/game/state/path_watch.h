// Tells, without looking a path up, whether what the path names may have
// changed since it was watched.
//
// The kernel reports every change that could make an absolute path name
// another file, or change the file's mode or links: an entry of one of the
// path's folders created, removed or renamed under the name the path goes
// through, a folder on the way (or the file) renamed, removed or given other
// permissions, and any change of the process's mount table. While none of
// that has happened, the path still names the file it named when watched,
// and a read of the descriptor held for it reads the file the path names.
//
// Only paths the reports cover are watched: absolute, with no links, "." or
// ".." on the way, on local file systems (changes made by
// another machine to a network file system are never reported). For any
// other path Watch() says no and the caller looks the path up each time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tr {

class PathWatch {
 public:
  PathWatch() = default;
  PathWatch(const PathWatch&) = delete;
  PathWatch& operator=(const PathWatch&) = delete;
  ~PathWatch();

  // Starts watching `path`, which must name a regular file. Call it before
  // looking the path up: a change made after Watch() returns is reported
  // even when it raced the watch. False when the path cannot be watched (see
  // above), or when the kernel refuses (no descriptors or watches left).
  bool Watch(const std::string& path);

  // True while nothing has changed since Watch(). Costs one system call when
  // nothing has; allocates nothing. Once it says false (a change, or nothing
  // watched) it stays false until the next Watch().
  bool Quiet();

  // Stops watching (the kernel's watches go); Quiet() is false until the
  // next Watch().
  void Stop();

 private:
  // Makes the descriptors once: the event queue, the mount table and the
  // set that waits on both. Closing an event queue waits for the kernel's
  // grace period (milliseconds), so it is kept for the watch's lifetime.
  bool Open();
  // In a forked child: gives up the descriptors shared with the parent
  // (closing this process's copies only) and says so.
  bool Forked();
  // Reads the reports queued so far; the depth of the shallowest watch on
  // the path that one of them concerns (0 the root folder, folders_.size()
  // the file), or kNothing. Reports of other names in the path's folders and
  // of watches given up are ignored.
  std::size_t Drain();
  static constexpr std::size_t kNothing = static_cast<std::size_t>(-1);
  void CloseAll();

  // A watched folder and the name in it that the path goes through.
  struct Folder {
    int wd = -1;
    std::string child;
  };
  int epoll_ = -1;
  int inotify_ = -1;
  int mounts_ = -1;  // the mount table, readable for "changed" when it changes
  unsigned generation_ = 0;
  int fileWd_ = -1;
  std::vector<Folder> folders_;
  std::string path_;  // the path last watched
  // The shallowest depth on the path that a report since the last Watch()
  // concerned (see Drain).
  std::size_t suspect_ = 0;
  bool watching_ = false;
};

}  // namespace tr

#include "game/state/path_watch.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace tr {

namespace {

// Folder events that can change what a name in the folder resolves to; the
// file's own events that change its mode or its links. A write into the file
// is not among them: every read reads the file. A folder's permissions are
// reported by its parent (IN_ATTRIB with the folder's name), and the root's
// by itself. The file's own folder asks for no IN_ATTRIB: that would make
// every read of the file report to it as well (the kernel then looks at the
// parent's watch on each read), and the file's watch reports its changes.
constexpr std::uint32_t kFolderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK;
constexpr std::uint32_t kFileEvents = IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// Reports that always concern the path, whatever the name.
constexpr std::uint32_t kAlwaysConcerns = IN_Q_OVERFLOW | IN_IGNORED | IN_UNMOUNT | IN_DELETE_SELF | IN_MOVE_SELF;

constexpr std::uint32_t kMountsTag = 1;
constexpr std::uint32_t kEventsTag = 2;

// File systems whose changes all pass through this kernel, so that all are
// reported. (An overlay's layers may not be changed underneath it while it
// is mounted; changes through it are reported.)
bool LocalFileSystem(const char* path) {
  struct statfs fs {};
  if (::statfs(path, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x58465342UL:  // xfs
    case 0x9123683EUL:  // btrfs
    case 0x01021994UL:  // tmpfs
    case 0x858458F6UL:  // ramfs
    case 0xF2F52010UL:  // f2fs
    case 0x794C7630UL:  // overlay
      return true;
    default:
      return false;
  }
}

// A forked child shares its parent's descriptors: were it to read the
// parent's reports or change its watch list, the parent would miss changes.
// Each fork is counted, and a watch made before it is given up in the child
// without touching the shared descriptors.
std::atomic<unsigned> gForks{0};

unsigned ForkGeneration() {
  static const bool registered = [] {
    ::pthread_atfork(nullptr, nullptr, [] { gForks.fetch_add(1, std::memory_order_relaxed); });
    return true;
  }();
  (void)registered;
  return gForks.load(std::memory_order_relaxed);
}

}  // namespace

PathWatch::~PathWatch() {
  Stop();
  CloseAll();
}

void PathWatch::CloseAll() {
  for (int* fd : {&inotify_, &mounts_, &epoll_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  folders_.clear();
  fileWd_ = -1;
  watching_ = false;
}

void PathWatch::Stop() {
  if (gForks.load(std::memory_order_relaxed) != generation_) {
    CloseAll();
    return;
  }
  if (inotify_ >= 0) {
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, inotify_, nullptr);
    ::close(inotify_);
    inotify_ = -1;
  }
  folders_.clear();
  fileWd_ = -1;
  watching_ = false;
}

bool PathWatch::Watch(const std::string& path) {
  Stop();
  if (path.size() < 2 || path[0] != '/') return false;
  generation_ = ForkGeneration();
  if (epoll_ < 0) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    mounts_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    epoll_event ev {};
    ev.events = EPOLLPRI;
    ev.data.u32 = kMountsTag;
    if (epoll_ < 0 || mounts_ < 0 || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, mounts_, &ev) != 0) {
      CloseAll();
      return false;
    }
  }
  // Takes the mount table's mark: a mount or unmount from now on is reported.
  epoll_event pending[2];
  if (::epoll_wait(epoll_, pending, 2, 0) < 0) return false;

  inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) return false;
  epoll_event ev {};
  ev.events = EPOLLIN;
  ev.data.u32 = kEventsTag;
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, inotify_, &ev) != 0) {
    ::close(inotify_);
    inotify_ = -1;
    return false;
  }
  // Each folder from the root down, each watched before its child is looked
  // at: a folder that changes after its parent is watched is reported by
  // the parent. A link on the way is refused (its target could change
  // unreported): a watched folder is not followed and must be a folder.
  // Repeated slashes are walked as one; the folders are named without them.
  std::string folder = "/";
  for (std::size_t at = 1;;) {
    const std::size_t slash = path.find('/', at);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    if (end == at && slash != std::string::npos) {
      at = slash + 1;
      continue;
    }
    std::string name = path.substr(at, end - at);
    if (name.empty() || name == "." || name == "..") break;
    const bool last = slash == std::string::npos;
    const int wd = ::inotify_add_watch(inotify_, folder.c_str(),
                                       IN_ONLYDIR | IN_DONT_FOLLOW | kFolderEvents | (last ? 0 : IN_ATTRIB));
    if (wd < 0 || !LocalFileSystem(folder.c_str())) break;
    if (folder.size() > 1) folder += '/';
    folder += name;
    folders_.push_back({wd, std::move(name)});
    if (last) {
      const std::string& file = folder;
      fileWd_ = ::inotify_add_watch(inotify_, file.c_str(), IN_DONT_FOLLOW | kFileEvents);
      struct stat st {};
      watching_ = fileWd_ >= 0 && ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                  LocalFileSystem(file.c_str());
      break;
    }
    at = slash + 1;
  }
  if (!watching_) Stop();
  return watching_;
}

bool PathWatch::Quiet() {
  if (!watching_) return false;
  if (gForks.load(std::memory_order_relaxed) != generation_) {
    CloseAll();
    return false;
  }
  epoll_event ready[2];
  const int n = ::epoll_wait(epoll_, ready, 2, 0);
  if (n == 0) return true;
  bool changed = n < 0;
  for (int i = 0; i < n && !changed; ++i) changed = ready[i].data.u32 != kEventsTag || DrainConcernsThePath();
  if (changed) Stop();
  return !changed;
}

bool PathWatch::DrainConcernsThePath() {
  alignas(inotify_event) char buf[4096];
  for (;;) {
    const ssize_t n = ::read(inotify_, buf, sizeof buf);
    if (n < 0) return errno != EAGAIN;
    if (n == 0) return true;
    for (const char* p = buf; p < buf + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(p);
      p += sizeof(inotify_event) + e->len;
      if (e->wd == fileWd_ || (e->mask & kAlwaysConcerns) || e->len == 0) return true;
      bool known = false;
      for (const Folder& f : folders_) {
        if (f.wd != e->wd) continue;
        known = true;
        if (std::strcmp(e->name, f.child.c_str()) == 0) return true;
      }
      if (!known) return true;
    }
  }
}

}  // namespace tr

#include "game/state/path_watch.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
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

PathWatch::~PathWatch() { CloseAll(); }

void PathWatch::CloseAll() {
  for (int* fd : {&inotify_, &mounts_, &epoll_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  folders_.clear();
  fileWd_ = -1;
  suspect_ = 0;
  watching_ = false;
}

bool PathWatch::Forked() {
  if (gForks.load(std::memory_order_relaxed) == generation_) return false;
  CloseAll();  // the child's copies; the parent's watch is untouched
  generation_ = gForks.load(std::memory_order_relaxed);
  return true;
}

void PathWatch::Stop() {
  watching_ = false;
  suspect_ = 0;
  if (Forked() || inotify_ < 0) return;
  for (const Folder& f : folders_) ::inotify_rm_watch(inotify_, f.wd);
  if (fileWd_ >= 0) ::inotify_rm_watch(inotify_, fileWd_);
  folders_.clear();
  fileWd_ = -1;
}

bool PathWatch::Open() {
  if (epoll_ >= 0) return true;
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  mounts_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  epoll_event mounts {}, events {};
  mounts.events = EPOLLPRI;
  mounts.data.u32 = kMountsTag;
  events.events = EPOLLIN;
  events.data.u32 = kEventsTag;
  if (epoll_ < 0 || mounts_ < 0 || inotify_ < 0 || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, mounts_, &mounts) != 0 ||
      ::epoll_ctl(epoll_, EPOLL_CTL_ADD, inotify_, &events) != 0) {
    CloseAll();
    return false;
  }
  return true;
}

bool PathWatch::Watch(const std::string& path) {
  watching_ = false;
  ForkGeneration();
  Forked();
  if (path.size() < 2 || path[0] != '/' || !Open()) {
    Stop();
    return false;
  }
  // Takes the mount table's mark and reads the reports so far: a change from
  // here on is reported, and the caller looks the path up after this.
  epoll_event pending[2];
  const int n = ::epoll_wait(epoll_, pending, 2, 0);
  if (n < 0) {
    Stop();
    return false;
  }
  for (int i = 0; i < n; ++i)
    if (pending[i].data.u32 != kEventsTag) suspect_ = 0;
  suspect_ = std::min(suspect_, Drain());
  // Folders above the shallowest one a report concerned are still the
  // folders they were (watched throughout, nothing reported): they are kept
  // as they are, and the walk starts below them. A new path, or a report of
  // the mount table or of lost reports, walks it all.
  const std::size_t keep = path == path_ ? std::min(suspect_, folders_.size()) : 0;
  // The watches of the last Watch() stay while they are still on the path:
  // watching a watched folder again gives its watch back unchanged, which is
  // cheap; a new watch on a folder costs the kernel a pass over its entries.
  std::vector<Folder> folders;
  int fileWd = -1;
  bool ok = false;
  auto taken = [&](int wd) {
    for (const Folder& f : folders)
      if (f.wd == wd) return true;
    return false;
  };
  // A folder watched last time is the same folder, on a file system already
  // looked at.
  auto local = [&](int wd, const char* at) {
    for (const Folder& f : folders_)
      if (f.wd == wd) return true;
    return LocalFileSystem(at);
  };
  // Each folder from the root down, each watched before its child is looked
  // at: a folder that changes after its parent is watched is reported by
  // the parent. A link on the way is refused (its target could change
  // unreported): a watched folder is not followed and must be a folder. A
  // folder met twice (a mount of a folder below itself) is refused too.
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
    const int wd = folders.size() < keep ? folders_[folders.size()].wd
                                         : ::inotify_add_watch(inotify_, folder.c_str(),
                                                               IN_ONLYDIR | IN_DONT_FOLLOW | kFolderEvents |
                                                                   (last ? 0 : IN_ATTRIB));
    if (wd < 0 || taken(wd) || !local(wd, folder.c_str())) {
      if (wd >= 0 && !taken(wd)) folders.push_back({wd, {}});  // removed below
      break;
    }
    if (folder.size() > 1) folder += '/';
    folder += name;
    folders.push_back({wd, std::move(name)});
    if (last) {
      const std::string& file = folder;
      fileWd = ::inotify_add_watch(inotify_, file.c_str(), IN_DONT_FOLLOW | kFileEvents);
      struct stat st {};
      ok = fileWd >= 0 && ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           (fileWd == fileWd_ || LocalFileSystem(file.c_str()));
      break;
    }
    at = slash + 1;
  }
  // The last watches that are not among the new ones go.
  for (const Folder& f : folders_)
    if (!taken(f.wd) && f.wd != fileWd) ::inotify_rm_watch(inotify_, f.wd);
  if (fileWd_ >= 0 && fileWd_ != fileWd && !taken(fileWd_)) ::inotify_rm_watch(inotify_, fileWd_);
  folders_ = std::move(folders);
  fileWd_ = fileWd;
  if (!ok) {
    Stop();
    return false;
  }
  if (path_ != path) path_ = path;
  suspect_ = kNothing;
  watching_ = true;
  return true;
}

bool PathWatch::Quiet() {
  if (!watching_) return false;
  if (Forked()) return false;
  epoll_event ready[2];
  const int n = ::epoll_wait(epoll_, ready, 2, 0);
  if (n == 0) return true;
  if (n < 0) suspect_ = 0;
  for (int i = 0; i < n; ++i) suspect_ = ready[i].data.u32 != kEventsTag ? 0 : std::min(suspect_, Drain());
  // The watches stay for the next Watch(), which keeps those still on the path.
  if (suspect_ != kNothing) watching_ = false;
  return watching_;
}

std::size_t PathWatch::Drain() {
  std::size_t depth = kNothing;
  alignas(inotify_event) char buf[4096];
  for (;;) {
    const ssize_t n = ::read(inotify_, buf, sizeof buf);
    if (n < 0) return errno == EAGAIN ? depth : 0;
    if (n == 0) return 0;
    for (const char* p = buf; p < buf + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(p);
      p += sizeof(inotify_event) + e->len;
      if (e->mask & IN_Q_OVERFLOW) depth = 0;  // reports were lost
      // A report of a watch that a Watch() since gave up is old news.
      if (e->wd == fileWd_) depth = std::min(depth, folders_.size());
      for (std::size_t i = 0; i < folders_.size(); ++i) {
        if (folders_[i].wd != e->wd) continue;
        if ((e->mask & kAlwaysConcerns) || e->len == 0) {
          depth = std::min(depth, i);  // the folder itself
        } else if (std::strcmp(e->name, folders_[i].child.c_str()) == 0) {
          depth = std::min(depth, i + 1);  // what its entry on the path names
        }
      }
    }
  }
}

}  // namespace tr

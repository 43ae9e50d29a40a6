// The path watch that lets a read of the save trust its held descriptor:
// every change that could make the path name another file (or change the
// file's mode or links) is reported, changes elsewhere are not.
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "game/state/path_watch.h"

namespace {

namespace fs = std::filesystem;
using tr::PathWatch;

void Put(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << text;
}

// <base>/outer/inner/save: a file two folders below a folder of the test's
// own, so that a change of a folder on the way and of its parent can both
// be made.
class PathWatchTest : public ::testing::Test {
 public:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tr-watch-XXXXXX").string();
    base_ = ::mkdtemp(tmpl.data());
    fs::create_directories(Inner());
    Put(File(), "record");
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(base_, fs::perms::owner_all, ec);
    fs::remove_all(base_, ec);
  }
  fs::path Outer() const { return base_ / "outer"; }
  fs::path Inner() const { return Outer() / "inner"; }
  fs::path File() const { return Inner() / "save"; }

  // Whether this file system's changes are all reported (not, say, a
  // network file system); the watch refuses the path otherwise.
  bool Watchable() {
    PathWatch w;
    return w.Watch(File().string());
  }

  fs::path base_;
};

TEST_F(PathWatchTest, ReportsEveryChangeThatCouldMakeThePathNameAnotherFile) {
  if (!Watchable()) GTEST_SKIP() << "changes on this file system are not all reported";
  struct Case {
    const char* what;
    std::function<void(PathWatchTest&)> change;
  };
  const Case cases[] = {
      {"replaced by a rename",
       [](PathWatchTest& t) {
         Put(t.Inner() / "new", "other");
         fs::rename(t.Inner() / "new", t.File());
       }},
      {"removed", [](PathWatchTest& t) { fs::remove(t.File()); }},
      {"given another link", [](PathWatchTest& t) { fs::create_hard_link(t.File(), t.Inner() / "link"); }},
      {"made read-only", [](PathWatchTest& t) { fs::permissions(t.File(), fs::perms::owner_read); }},
      {"replaced by a link",
       [](PathWatchTest& t) {
         Put(t.Inner() / "elsewhere", "other");
         fs::create_symlink(t.Inner() / "elsewhere", t.Inner() / "link");
         fs::rename(t.Inner() / "link", t.File());
       }},
      {"its folder closed", [](PathWatchTest& t) { fs::permissions(t.Inner(), fs::perms::owner_read); }},
      {"its folder's parent closed", [](PathWatchTest& t) { fs::permissions(t.Outer(), fs::perms::none); }},
      {"its folder swapped for another",
       [](PathWatchTest& t) {
         fs::create_directories(t.Outer() / "next");
         Put(t.Outer() / "next" / "save", "other");
         fs::rename(t.Inner(), t.Outer() / "old");
         fs::rename(t.Outer() / "next", t.Inner());
       }},
      {"a folder further up swapped for another",
       [](PathWatchTest& t) {
         fs::create_directories(t.base_ / "next" / "inner");
         Put(t.base_ / "next" / "inner" / "save", "other");
         fs::rename(t.Outer(), t.base_ / "old");
         fs::rename(t.base_ / "next", t.Outer());
       }},
      {"a folder further up moved away and made anew",
       [](PathWatchTest& t) {
         fs::rename(t.Outer(), t.base_ / "old");
         fs::create_directories(t.Inner());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    PathWatch w;
    ASSERT_TRUE(w.Watch(File().string()));
    ASSERT_TRUE(w.Quiet());
    ASSERT_TRUE(w.Quiet());
    c.change(*this);
    EXPECT_FALSE(w.Quiet());
    EXPECT_FALSE(w.Quiet()) << "stays false until watched again";
    // Watched again where the path still names a file, the watch covers
    // the path as it is now: the file's folder swapped next is reported too.
    struct stat st {};
    if (::lstat(File().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    ASSERT_TRUE(w.Watch(File().string()));
    EXPECT_TRUE(w.Quiet());
    fs::create_directories(Outer() / "again");
    Put(Outer() / "again" / "save", "again");
    fs::rename(Inner(), Outer() / "before");
    fs::rename(Outer() / "again", Inner());
    EXPECT_FALSE(w.Quiet()) << "a change after watching again";
  }
}

TEST_F(PathWatchTest, ChangesThatLeaveThePathNamingTheFileAreNotReported) {
  if (!Watchable()) GTEST_SKIP() << "changes on this file system are not all reported";
  PathWatch w;
  ASSERT_TRUE(w.Watch(File().string()));
  Put(File(), "rewritten in place, longer than before");  // read anew by every read anyway
  Put(Inner() / "spare", "x");
  fs::rename(Inner() / "spare", Inner() / "backup");
  fs::remove(Inner() / "backup");
  fs::create_directories(Outer() / "sibling");
  fs::permissions(Outer() / "sibling", fs::perms::owner_read);
  Put(base_ / "beside", "y");
  fs::remove(base_ / "beside");
  EXPECT_TRUE(w.Quiet());
  // Watching again after a change reports only what comes after.
  fs::remove(File());
  Put(File(), "new file");
  EXPECT_FALSE(w.Quiet());
  ASSERT_TRUE(w.Watch(File().string()));
  EXPECT_TRUE(w.Quiet());
  fs::rename(File(), Inner() / "moved");
  EXPECT_FALSE(w.Quiet());
  // Watching another path gives up the first one's watches: changes there
  // no longer count, changes on the new path do.
  fs::create_directories(base_ / "other");
  Put(base_ / "other" / "save", "other");
  Put(File(), "back");
  ASSERT_TRUE(w.Watch((base_ / "other" / "save").string()));
  fs::remove(File());
  fs::rename(Inner(), Outer() / "gone");
  EXPECT_TRUE(w.Quiet());
  fs::remove(base_ / "other" / "save");
  EXPECT_FALSE(w.Quiet());
}

TEST_F(PathWatchTest, RefusesPathsWhoseChangesItCannotAllSee) {
  if (!Watchable()) GTEST_SKIP() << "changes on this file system are not all reported";
  fs::create_directory_symlink(Inner(), base_ / "linked");
  ::mkfifo((Inner() / "fifo").c_str(), 0600);
  const std::string refused[] = {
      "outer/inner/save",                                // relative: the working folder can change
      (base_ / "linked" / "save").string(),              // a link on the way
      (Inner() / ".." / "inner" / "save").string(),      // ".."
      (Outer() / "." / "inner" / "save").string(),       // "."
      File().string() + "/",                             // a file as a folder
      (Inner() / "missing").string(),                    // no file
      (Inner() / "fifo").string(),                       // not a regular file
      Inner().string(),                                  // a folder
  };
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    PathWatch w;
    EXPECT_FALSE(w.Watch(path));
    EXPECT_FALSE(w.Quiet());
  }
  fs::create_symlink(File(), Inner() / "save-link");
  PathWatch w;
  EXPECT_FALSE(w.Watch((Inner() / "save-link").string())) << "a link as the file";
  // Repeated slashes are walked as one: a data folder given with a trailing
  // slash is watched like any other.
  ASSERT_TRUE(w.Watch(Outer().string() + "//inner///save"));
  EXPECT_TRUE(w.Quiet());
  fs::rename(Inner(), Outer() / "moved");
  EXPECT_FALSE(w.Quiet());
}

// A forked child shares the watch's descriptors: it must neither trust the
// parent's watch nor take the parent's reports.
TEST_F(PathWatchTest, AForkedChildNeitherTrustsNorDisturbsItsParentsWatch) {
  if (!Watchable()) GTEST_SKIP() << "changes on this file system are not all reported";
  PathWatch w;
  ASSERT_TRUE(w.Watch(File().string()));
  ASSERT_TRUE(w.Quiet());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A change the child makes and then looks at: the child's watch is
    // given up, so it must not say quiet, and reading the reports here would
    // take them from the parent.
    fs::rename(File(), Inner() / "moved");
    const bool quiet = w.Quiet();
    w.Stop();
    ::_exit(quiet ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child trusted its parent's watch";
  EXPECT_FALSE(w.Quiet()) << "the parent missed the child's change";
}

// Something mounted over a folder on the way makes the path name another
// file without any folder changing. Needs the right to make a mount table
// of its own (root); the mount is made in a child's private table and goes
// with it.
TEST_F(PathWatchTest, AMountOnTheWayIsReported) {
  if (!Watchable()) GTEST_SKIP() << "changes on this file system are not all reported";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      ::_exit(2);
    }
    PathWatch w;
    if (!w.Watch(File().string()) || !w.Quiet()) ::_exit(3);
    if (::mount("tmpfs", Inner().c_str(), "tmpfs", 0, "size=64k") != 0) ::_exit(2);
    ::_exit(w.Quiet() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot make a private mount table here";
  EXPECT_NE(WEXITSTATUS(status), 3) << "could not watch in the child";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the mount was not reported";
}

}  // namespace

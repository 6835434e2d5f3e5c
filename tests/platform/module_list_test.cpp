/*
 * Tests ListProcessModules, which gives the distinct absolute paths of the files a process has
 * mapped, in order of first appearance, or a systemError with no paths. It also tests
 * ParseModuleMaps, which turns /proc maps text into that list. The live tests inspect this process
 * and forked children, sometimes through a pidfd. They map their own files and anonymous memory to
 * check paths with blanks, unlinked files and shared memory. A table of maps texts covers the
 * parser's rules line by line.
 */
#include "platform/module_list.h"

#include <dlfcn.h>
#include <link.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "tests/platform/platform_test_support.h"
#include "tests/support/file_contents.h"
#include "tests/support/forked_child.h"
#include "tests/support/temp_dir.h"

namespace {

using Platform::ListProcessModules;
using Platform::ModuleList;
using Platform::ParseModuleMaps;
using TestSupport::ForkedChild;
using TestSupport::TempDir;
using TestSupport::WriteFile;
using Paths = std::vector<std::string>;

// The list holds resolved paths, so expected paths go through realpath too. An empty string means
// resolution failed.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX] = {};
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// Asked of the dynamic linker by name: the address of a libc function may be the program's own
// (a sanitizer's interceptor linked into it).
std::string LibcPath() {
  // RTLD_NOLOAD returns a handle only for a library that is already loaded and loads nothing. The
  // matching dlclose only drops the reference this call took.
  void* handle = ::dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return {};
  link_map* map = nullptr;
  // l_name is the path the linker loaded libc from, which may be a symlink, hence RealPath.
  const bool found = ::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr;
  const std::string path = found ? RealPath(map->l_name) : std::string();
  ::dlclose(handle);
  return path;
}

long CountOf(const Paths& paths, const std::string& path) { return std::count(paths.begin(), paths.end(), path); }

// A missing path yields paths.size(), so an absent entry sorts after every present one.
std::ptrdiff_t IndexOf(const Paths& paths, const std::string& path) {
  return std::find(paths.begin(), paths.end(), path) - paths.begin();
}

// A file of one page, mapped for reading until the object is destroyed.
class MappedFile {
 public:
  // The descriptor closes when the constructor ends, but the mapping keeps the file in the
  // process's maps. Mapped() stays false if writing, opening or mapping failed.
  explicit MappedFile(const std::string& path) {
    if (!WriteFile(path, std::string(4096, 'm'))) return;
    Platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return;
    void* address = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd.Get(), 0);
    if (address != MAP_FAILED) address_ = address;
  }
  ~MappedFile() {
    if (address_ != nullptr) ::munmap(address_, 4096);
  }
  bool Mapped() const { return address_ != nullptr; }

 private:
  void* address_ = nullptr;
};

// /proc/self/exe resolves to the running test program.
TEST(ModuleListTest, OwnProcessListsItsProgramAndLibcOnceInOrder) {
  const ModuleList list = ListProcessModules(::getpid());
  ASSERT_TRUE(list.Ok()) << list.systemError;
  const std::string program = RealPath("/proc/self/exe");
  const std::string libc = LibcPath();
  ASSERT_FALSE(program.empty());
  ASSERT_FALSE(libc.empty());
  // libc maps several segments; it is listed once. The program is mapped below the libraries.
  EXPECT_EQ(CountOf(list.paths, libc), 1);
  EXPECT_EQ(CountOf(list.paths, program), 1);
  EXPECT_LT(IndexOf(list.paths, program), IndexOf(list.paths, libc));
}

// Pseudo entries, deleted marks and repeats must not appear. Each path must start with '/'.
TEST(ModuleListTest, OwnProcessHasOnlyAbsoluteDistinctPaths) {
  const ModuleList list = ListProcessModules(::getpid());
  ASSERT_TRUE(list.Ok());
  ASSERT_FALSE(list.paths.empty());
  for (const std::string& path : list.paths) {
    EXPECT_EQ(path.front(), '/') << path;
    EXPECT_EQ(path.find("[heap]"), std::string::npos) << path;
    EXPECT_EQ(path.find("[vdso]"), std::string::npos) << path;
    EXPECT_FALSE(path.ends_with(" (deleted)")) << path;
    EXPECT_EQ(CountOf(list.paths, path), 1) << path;
  }
}

// Both the folder prefix and the file name hold blanks, including two in a row. The path must
// therefore be taken whole from the maps line, not split at blanks.
TEST(ModuleListTest, PathWithSpacesIsListedWhole) {
  TempDir dir("vlm modules ");
  const std::string path = dir / "folder with space/lib with  two spaces.so";
  MappedFile mapped(path);
  ASSERT_TRUE(mapped.Mapped());
  const ModuleList list = ListProcessModules(::getpid());
  ASSERT_TRUE(list.Ok());
  EXPECT_EQ(CountOf(list.paths, RealPath(path)), 1);
}

TEST(ModuleListTest, UnlinkedFileIsListedWithoutTheDeletedMark) {
  TempDir dir;
  const std::string path = dir / "gone.so";
  MappedFile mapped(path);
  ASSERT_TRUE(mapped.Mapped());
  // The real path is taken before unlink, because realpath of a removed file fails and would give
  // an empty string.
  const std::string real = RealPath(path);
  ASSERT_EQ(::unlink(path.c_str()), 0);
  const ModuleList list = ListProcessModules(::getpid());
  ASSERT_TRUE(list.Ok());
  EXPECT_EQ(CountOf(list.paths, real), 1);
  EXPECT_EQ(CountOf(list.paths, real + " (deleted)"), 0);
}

// An anonymous shared mapping shows in maps as /dev/zero (deleted) and a memfd as /memfd:...
// (deleted). Both must be left out.
TEST(ModuleListTest, SharedAnonymousMemoryIsNotAModule) {
  void* shared = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  const int memfd = static_cast<int>(::syscall(SYS_memfd_create, "vlm-module-test", 0));
  ASSERT_GE(memfd, 0);
  Platform::UniqueFd memfdOwner(memfd);
  ASSERT_EQ(::ftruncate(memfd, 4096), 0);
  void* memfdMapping = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, memfd, 0);
  ASSERT_NE(memfdMapping, MAP_FAILED);

  // The mappings are undone before the ASSERT, so they are released even when the listing failed.
  const ModuleList list = ListProcessModules(::getpid());
  ::munmap(memfdMapping, 4096);
  ::munmap(shared, 4096);
  ASSERT_TRUE(list.Ok());
  for (const std::string& path : list.paths) {
    EXPECT_NE(path, "/dev/zero");
    EXPECT_FALSE(path.starts_with("/memfd:")) << path;
  }
}

// Kill reaps the child, so its /proc entry is gone and the listing fails with ENOENT.
TEST(ModuleListTest, ReapedProcessFailsWithItsSystemError) {
  ForkedChild child;
  ASSERT_TRUE(child.Start({.untilKilled = true}));
  const pid_t pid = child.Pid();
  child.Kill();
  const ModuleList list = ListProcessModules(pid);
  EXPECT_FALSE(list.Ok());
  EXPECT_EQ(list.systemError, ENOENT);
  EXPECT_TRUE(list.paths.empty());
}

// Zero and negative pids are rejected with ESRCH before any /proc lookup.
TEST(ModuleListTest, NonPositivePidsFail) {
  for (const int pid : {0, -1, INT_MIN}) {
    const ModuleList list = ListProcessModules(pid);
    EXPECT_EQ(list.systemError, ESRCH) << pid;
  }
}

TEST(ModuleListTest, LivingChildListsWithItsPidfd) {
  ForkedChild child;
  ASSERT_TRUE(child.Start({.untilKilled = true}));
  // A pidfd of a live child must not stop the listing, and the child's libc must appear in it.
  Platform::UniqueFd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, child.Pid(), 0)));
  ASSERT_TRUE(pidFd.Valid());
  const ModuleList list = ListProcessModules(child.Pid(), pidFd.Get());
  ASSERT_TRUE(list.Ok()) << list.systemError;
  EXPECT_EQ(CountOf(list.paths, LibcPath()), 1);
}

TEST(ModuleListTest, EndedProcessFailsWhenItsPidfdSaysSo) {
  ForkedChild child;
  ASSERT_TRUE(child.Start({.untilKilled = true}));
  Platform::UniqueFd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, child.Pid(), 0)));
  ASSERT_TRUE(pidFd.Valid());
  ASSERT_TRUE(child.KillLeavingZombie());
  // The zombie's /proc entry still exists and reads empty; without the pidfd that looks like a
  // process with no modules.
  EXPECT_TRUE(ListProcessModules(child.Pid()).Ok());
  // With the pidfd, the ended child is reported as ESRCH instead of an empty success.
  const ModuleList list = ListProcessModules(child.Pid(), pidFd.Get());
  EXPECT_EQ(list.systemError, ESRCH);
  EXPECT_TRUE(list.paths.empty());
}

TEST(ModuleListTest, ClosedPidfdFails) {
  // Descriptor number 1000000 is not open here, so the pidfd check fails with EBADF.
  const ModuleList list = ListProcessModules(::getpid(), 1000000);
  EXPECT_EQ(list.systemError, EBADF);
}

struct ParseCase {
  const char* name;
  std::string maps;
  Paths expected;
};

class ParseModuleMapsTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseModuleMapsTest, ListsFilePaths) { EXPECT_EQ(ParseModuleMaps(GetParam().maps), GetParam().expected); }

// Real maps lines pad the inode column with blanks before the path; the padding must not become
// part of the path.
const char* const kLib = "7f10a0000000-7f10a0022000 r--p 00000000 08:01 1048602                    /usr/lib/libc.so.6\n";

// Rules shown here: only a name starting with '/' is a module, bracketed and anon_inode entries
// are dropped, and one trailing " (deleted)" is removed. A deleted mapping and a live one with the
// same path collapse to one entry. /dev/zero, SysV and memfd entries marked deleted are dropped,
// but a live /dev/zero mapping is kept. Any line with a bad range, permissions, offset, device or
// inode is skipped alone.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseModuleMapsTest,
    ::testing::Values(
        ParseCase{"Empty", "", {}},
        ParseCase{"OneLibrary", kLib, {"/usr/lib/libc.so.6"}},
        ParseCase{"LastLineWithoutLineFeed",
                  "7f10a0000000-7f10a0022000 r--p 00000000 08:01 1048602 /usr/lib/libc.so.6",
                  {"/usr/lib/libc.so.6"}},
        ParseCase{"SegmentsListedOnce",
                  "55d0c0000000-55d0c0001000 r--p 00000000 08:01 11 /usr/bin/app\n"
                  "55d0c0001000-55d0c0002000 r-xp 00001000 08:01 11 /usr/bin/app\n"
                  "7f10a0000000-7f10a0022000 r--p 00000000 08:01 22 /usr/lib/libc.so.6\n"
                  "7f10a0022000-7f10a0100000 r-xp 00022000 08:01 22 /usr/lib/libc.so.6\n",
                  {"/usr/bin/app", "/usr/lib/libc.so.6"}},
        ParseCase{"OrderOfFirstAppearance",
                  "1000-2000 r--p 00000000 08:01 1 /b.so\n"
                  "2000-3000 r--p 00000000 08:01 2 /a.so\n"
                  "3000-4000 r-xp 00001000 08:01 1 /b.so\n"
                  "4000-5000 r--p 00000000 08:01 3 /c.so\n",
                  {"/b.so", "/a.so", "/c.so"}},
        ParseCase{"PseudoEntriesLeftOut",
                  "55d0c1000000-55d0c1021000 rw-p 00000000 00:00 0                          [heap]\n"
                  "7ffd6c000000-7ffd6c021000 rw-p 00000000 00:00 0                          [stack]\n"
                  "7ffd6c1f0000-7ffd6c1f4000 r--p 00000000 00:00 0                          [vvar]\n"
                  "7ffd6c1f4000-7ffd6c1f6000 r-xp 00000000 00:00 0                          [vdso]\n"
                  "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0                  [vsyscall]\n"
                  "7f10a0200000-7f10a0300000 rw-p 00000000 00:00 0                          [anon:scratch]\n"
                  "7f10a0300000-7f10a0400000 rw-p 00000000 00:00 0 \n"
                  "7f10a0400000-7f10a0500000 rw-p 00000000 00:00 0\n"
                  "7f10a0500000-7f10a0501000 rw-s 00000000 00:0e 1052                       anon_inode:[perf_event]\n",
                  {}},
        ParseCase{"AnonymousSharedMemoryLeftOut",
                  "7f10a0000000-7f10a0001000 rw-s 00000000 00:01 4321 /dev/zero (deleted)\n"
                  "7f10a0001000-7f10a0002000 rw-s 00000000 00:01 5 /SYSV0000162e (deleted)\n"
                  "7f10a0002000-7f10a0003000 r--s 00000000 00:01 6 /memfd:vlm-ring (deleted)\n",
                  {}},
        ParseCase{"DeviceFileMappingKept", "7f10a0000000-7f10a0001000 r--p 00000000 00:05 6 /dev/zero\n",
                  {"/dev/zero"}},
        ParseCase{"BlanksInPathKept",
                  "7f10a0000000-7f10a0001000 r--p 00000000 08:01 7     /opt/My App/lib  two.so\n"
                  "7f10a0001000-7f10a0002000 r--p 00000000 08:01 8 /opt/trailing blank \n",
                  {"/opt/My App/lib  two.so", "/opt/trailing blank "}},
        ParseCase{"DeletedMarkRemovedOnce",
                  "1000-2000 r-xp 00000000 08:01 9 /tmp/old.so (deleted)\n"
                  "2000-3000 r-xp 00000000 08:01 10 /tmp/odd (deleted) (deleted)\n",
                  {"/tmp/old.so", "/tmp/odd (deleted)"}},
        ParseCase{"DeletedAndLiveCopyAreOnePath",
                  "1000-2000 r-xp 00000000 08:01 9 /tmp/x.so (deleted)\n"
                  "2000-3000 r-xp 00000000 08:01 11 /tmp/x.so\n",
                  {"/tmp/x.so"}},
        ParseCase{"MalformedLinesSkipped",
                  "garbage\n"
                  "7f10a0000000-7f10a0001000 r--p\n"
                  "7f10a0000000 r--p 00000000 08:01 7 /no/range.so\n"
                  "7f10a0000000-7f10a0001000 rwzp 00000000 08:01 7 /bad/perms.so\n"
                  "7f10a0000000-7f10a0001000 r--p 0000zz00 08:01 7 /bad/offset.so\n"
                  "7f10a0000000-7f10a0001000 r--p 00000000 0801 7 /bad/device.so\n"
                  "7f10a0000000-7f10a0001000 r--p 00000000 08:01 7x /bad/inode.so\n"
                  "-7f10a0001000 r--p 00000000 08:01 7 /half/range.so\n"
                  "\n" +
                      std::string(kLib),
                  {"/usr/lib/libc.so.6"}},
        ParseCase{"RelativeNameIsNoModule", "1000-2000 r--p 00000000 08:01 7 lib.so\n", {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

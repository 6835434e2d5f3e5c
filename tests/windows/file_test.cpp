/*
 * Tests the platform file layer on Windows, each case in its own temporary folder. The cases cover
 * appends and positional reads, the size limit on whole-file reads, and file replacement checked
 * by identity. They also check the errno values for missing, existing and non-regular paths, a
 * pipe whose reader has gone, a C stream made from a descriptor, and a file lock that waits only
 * for a limit.
 */
#include "platform/file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/file_lock.h"
#include "tests/windows/windows_test_support.h"

namespace {

TEST(FileTest, AppendedBytesAreReadBackAtTheirOffsets) {
  WindowsTest::TempFolder folder;
  const std::string path = folder.File("history");
  Platform::UniqueFd file = Platform::OpenForAppending(path);
  ASSERT_TRUE(file.Valid()) << errno;
  ASSERT_TRUE(Platform::AppendAll(file.Get(), "first\n"));
  ASSERT_TRUE(Platform::AppendAll(file.Get(), "second\n"));
  char buffer[16] = {};
  // Offset 6 skips "first\n". The 16-byte request asks for more than remains, so ReadAt returns
  // the 7 bytes left.
  EXPECT_EQ(Platform::ReadAt(file.Get(), 6, buffer, sizeof buffer), 7);
  EXPECT_EQ(std::string(buffer, 7), "second\n");
  Platform::FileStatus status;
  ASSERT_TRUE(Platform::StatusOf(file.Get(), status));
  EXPECT_EQ(status.kind, Platform::FileKind::Regular);
  // "first\n" plus "second\n" is 6 + 7 = 13 bytes.
  EXPECT_EQ(status.size, 13u);
  std::string whole;
  ASSERT_TRUE(Platform::ReadWholeFile(file.Get(), 100, whole));
  EXPECT_EQ(whole, "first\nsecond\n");
  // A limit of 12 is below the 13-byte size, so the read fails with EFBIG and leaves `whole` empty
  // rather than partly filled.
  EXPECT_FALSE(Platform::ReadWholeFile(file.Get(), 12, whole));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_TRUE(whole.empty());
}

TEST(FileTest, AReplacedFileIsTheNewOneWholeAndTheSameFileByEveryName) {
  WindowsTest::TempFolder folder;
  const std::string path = folder.File("sub\\dir\\record");
  ASSERT_TRUE(Platform::MakeParentFolders(path));
  Platform::FileStatus written;
  // After two replacements in a row, the status from the second must identify the file the path
  // names afterwards.
  ASSERT_TRUE(Platform::ReplaceFile(path, "old", &written));
  ASSERT_TRUE(Platform::ReplaceFile(path, "new contents", &written));
  Platform::UniqueFd file = Platform::OpenRegularFile(path);
  ASSERT_TRUE(file.Valid());
  std::string bytes;
  ASSERT_TRUE(Platform::ReadWholeFile(file.Get(), 1000, bytes));
  EXPECT_EQ(bytes, "new contents");
  Platform::FileStatus byName;
  ASSERT_TRUE(Platform::IdentifyPath(path, byName));
  EXPECT_TRUE(byName.SameFile(written));
}

TEST(FileTest, OpensTellWhatIsMissingWhatExistsAndWhatIsNoFile) {
  WindowsTest::TempFolder folder;
  Platform::FileStatus status;
  EXPECT_TRUE(Platform::IdentifyPath(folder.File("missing"), status));
  EXPECT_EQ(status.kind, Platform::FileKind::Missing);

  EXPECT_FALSE(Platform::OpenForReading(folder.File("missing")).Valid());
  EXPECT_EQ(errno, ENOENT);

  ASSERT_TRUE(Platform::CreateNewFile(folder.File("once")).Valid());
  EXPECT_FALSE(Platform::CreateNewFile(folder.File("once")).Valid());
  EXPECT_EQ(errno, EEXIST);

  ASSERT_TRUE(Platform::MakeParentFolders(folder.File("folder\\x")));
  // OpenRegularFile refuses a directory with EINVAL, while IdentifyPath still reports the path as
  // a Directory.
  EXPECT_FALSE(Platform::OpenRegularFile(folder.File("folder")).Valid());
  EXPECT_EQ(errno, EINVAL);
  ASSERT_TRUE(Platform::IdentifyPath(folder.File("folder"), status));
  EXPECT_EQ(status.kind, Platform::FileKind::Directory);
}

TEST(FileTest, WritingToAPipeWhoseReaderHasGoneFailsWithEpipe) {
  WindowsTest::Pipe pipe;
  ASSERT_TRUE(pipe.Open());
  Platform::FileStatus status;
  ASSERT_TRUE(Platform::StatusOf(pipe.write.Get(), status));
  EXPECT_EQ(status.kind, Platform::FileKind::Fifo);
  // With the read end closed, the next write fails and is reported as EPIPE.
  pipe.read.Reset();
  EXPECT_FALSE(Platform::WriteAll(pipe.write.Get(), "x", 1));
  EXPECT_EQ(errno, EPIPE);
}

TEST(FileTest, AStreamWritesIntoTheFileItWasMadeFrom) {
  WindowsTest::TempFolder folder;
  const std::string path = folder.File("report.xml");
  // CreateForWriting's descriptor is turned into a stream. The identity taken through that stream
  // must match the identity taken by path once it is closed.
  FILE* stream = Platform::StreamForWriting(Platform::CreateForWriting(path));
  ASSERT_NE(stream, nullptr);
  Platform::FileStatus byStream;
  ASSERT_TRUE(Platform::IdentifyStream(stream, byStream));
  std::fputs("<report/>", stream);
  ASSERT_EQ(std::fclose(stream), 0);
  Platform::FileStatus byName;
  ASSERT_TRUE(Platform::IdentifyPath(path, byName));
  EXPECT_TRUE(byName.SameFile(byStream));
  // "<report/>" is 9 bytes, all present after fclose.
  EXPECT_EQ(byName.size, 9u);
}

TEST(FileTest, ALockHeldElsewhereIsWaitedForOnlySoLong) {
  WindowsTest::TempFolder folder;
  const std::string path = folder.File("locked");
  Platform::UniqueFd first = Platform::OpenForAppending(path);
  Platform::UniqueFd second = Platform::OpenForAppending(path);
  ASSERT_TRUE(first.Valid());
  ASSERT_TRUE(second.Valid());
  // Two separate opens of one file: the first takes the lock with a limit of 0. While `held` has
  // it, the second must give up after its limit of 20.
  Platform::FileLock held(first.Get(), 0);
  ASSERT_TRUE(held.Held());
  EXPECT_FALSE(Platform::FileLock(second.Get(), 20).Held());
  // Replacing `held` with an empty lock releases it, and the second handle then gets the lock with
  // no wait.
  held = Platform::FileLock();
  EXPECT_TRUE(Platform::FileLock(second.Get(), 0).Held());
}

}  // namespace

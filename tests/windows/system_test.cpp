// The small system facilities: error texts, the clock, the machine's name, the terminal checks.
#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/host_name.h"
#include "platform/system_error.h"
#include "platform/terminal.h"
#include "platform/wake_pipe.h"
#include "tests/windows/windows_test_support.h"

namespace {

TEST(SystemTest, AnErrorsTextIsTheSystemsOwnEndingInCrLf) {
  const std::string text = Platform::SystemErrorText(ERROR_FILE_NOT_FOUND);
  EXPECT_GT(text.size(), 2u);
  EXPECT_TRUE(text.ends_with("\r\n"));
  EXPECT_FALSE(text.ends_with("\r\n\r\n"));
  // An unknown code still has the same shape.
  EXPECT_TRUE(Platform::SystemErrorText(0x7fff0001u).ends_with("\r\n"));
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(Platform::LastSystemError(), static_cast<unsigned>(ERROR_ACCESS_DENIED));
}

TEST(SystemTest, TheClockNeverGoesBackAndItsTwoUnitsAgree) {
  const double before = Platform::MonotonicSeconds();
  const long long milliseconds = Platform::MonotonicMilliseconds();
  const double after = Platform::MonotonicSeconds();
  EXPECT_LE(before, after);
  EXPECT_LE(static_cast<double>(milliseconds) / 1000.0, after);
  EXPECT_GE(static_cast<double>(milliseconds) / 1000.0, before - 0.001);
}

TEST(SystemTest, TheMachineHasAName) { EXPECT_FALSE(Platform::HostName().empty()); }

TEST(SystemTest, RedirectedStandardHandlesAreNoTerminal) {
  // The suites run with their output in a pipe or file (ctest reads it), never on a console.
  EXPECT_FALSE(Platform::StandardOutputIsTerminal());
  EXPECT_FALSE(Platform::StandardErrorIsTerminal());
  EXPECT_EQ(Platform::StandardErrorColumns(), 0);
}

TEST(SystemTest, AWakePipeCarriesBytesInOrder) {
  Platform::WakePipe pipe;
  ASSERT_TRUE(pipe.Open());
  EXPECT_TRUE(Platform::WriteWakeByte(pipe.WriteFd(), 2));
  EXPECT_TRUE(pipe.Write(15));
  unsigned char byte = 0;
  ASSERT_TRUE(pipe.Read(byte));
  EXPECT_EQ(byte, 2);
  ASSERT_TRUE(pipe.Read(byte));
  EXPECT_EQ(byte, 15);
}

}  // namespace

// Command files and standard input that only POSIX systems have: a named pipe, a character
// device, a file every read of which fails, and a stream (glibc's cookie stream) that drops the
// service's link at each read.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "knobshell/app/command_loop.h"
#include "tests/knobshell/shell_fixture.h"
#include "tests/support/wait_until.h"

namespace {

using KnobshellTest::FakeServerChannel;
using KnobshellTest::LoopTest;
using KnobshellTest::TemporaryFile;

TEST_F(LoopTest, ANamedPipeAsCommandFileIsReadAsItsWriterDelivers) {
  TemporaryFile marker("");
  const std::string fifo = marker.Path() + ".fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The shell's open waits for the writer, and its reads for the lines. The writer only opens
  // once the shell has the pipe open (so a refused pipe leaves no writer waiting for ever).
  std::thread writer([&fifo] {
    int fd = -1;
    TestSupport::WaitUntil([&] { return (fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; });
    if (fd >= 0) {
      const std::string line = "layerhud select 3\n";
      EXPECT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
      close(fd);
    }
  });
  EXPECT_EQ(Run("", {"-f", fifo}), 0);
  writer.join();
  EXPECT_EQ(output.Text(), "=> => ");
  EXPECT_EQ(Setters(), (std::vector<std::string>{"SetInt(LayerHudCurrentLayer, 3)"}));
  unlink(fifo.c_str());
}

TEST_F(LoopTest, ACharacterDeviceAsCommandFileIsRead) {
  EXPECT_EQ(Run("layerhud select 1\n", {"-f", "/dev/null"}), 0);
  EXPECT_EQ(output.Text(), "=> ") << "the device's end ends the shell, standard input is not read";
  EXPECT_TRUE(Setters().empty());
}

TEST_F(LoopTest, AReadErrorInACommandFileIsAnErrorNotItsEnd) {
  // A regular file every read of which fails.
  EXPECT_EQ(Run("", {"-f", "/proc/self/mem"}), -1);
  EXPECT_EQ(output.Text(), "=> ERROR: Unable to open file: /proc/self/mem\n");
  EXPECT_EQ(runtime.shutdowns, 1);
}

// Standard input whose every read first closes the service's link, as a service restarted while
// the shell waits at its prompt does.
struct LinkDroppingInput {
  FakeServerChannel* server;
  std::string text;
  std::size_t offset = 0;

  static ssize_t Read(void* cookie, char* buffer, std::size_t size) {
    auto* self = static_cast<LinkDroppingInput*>(cookie);
    self->server->connected = false;
    const std::size_t count = std::min(size, self->text.size() - self->offset);
    std::copy_n(self->text.data() + self->offset, count, buffer);
    self->offset += count;
    return static_cast<ssize_t>(count);
  }
};

TEST_F(LoopTest, AServerLineAfterTheLinkClosedAtThePromptReconnectsFirst) {
  LinkDroppingInput source{&server, "server:ping\n"};
  cookie_io_functions_t functions{&LinkDroppingInput::Read, nullptr, nullptr, nullptr};
  std::unique_ptr<std::FILE, KnobshellTest::FileCloser> in(fopencookie(&source, "r", functions));
  ASSERT_NE(in, nullptr);
  setvbuf(in.get(), nullptr, _IONBF, 0);  // one read per character, each dropping the link
  Knobshell::ShellEnvironment environment{runtime, server, output, in.get(), false,
                                          [](std::chrono::milliseconds) {}};
  EXPECT_EQ(Knobshell::RunKnobshell({}, environment), 0);
  EXPECT_EQ(output.Text().find("status: 5"), std::string::npos) << output.Text();
  EXPECT_EQ(server.UserCommands(), (std::vector<std::string>{"ping"}));
}

}  // namespace

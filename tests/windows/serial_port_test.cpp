// Serial ports on Windows over a null-modem cable: the suite runs with COM3 and COM4 joined
// (serial_cable.sh); COM3 is the port under test, the suite plays the breaker box on COM4.
#include "platform/serial_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Platform::SerialPort;
using Platform::SerialReadStatus;

TEST(SerialPortTest, PortNamesBecomeDevicePaths) {
  const std::pair<const char*, const char*> cases[] = {
      {"COM1", "\\\\.\\COM1"}, {"COM10", "\\\\.\\COM10"}, {"COM0", ""}, {"COM11", ""},
      {"COM03", ""},           {"com3", ""},              {"COM", ""},  {"LPT1", ""},
  };
  for (const auto& [name, path] : cases) EXPECT_EQ(Platform::SerialPortPath(name), path) << name;
}

// Both ends open and set up as the Certifier sets up its port.
class SerialCableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (SerialPort* port : {&port_, &box_}) {
      ASSERT_TRUE(port->Open(port == &port_ ? "COM3" : "COM4").Ok());
      ASSERT_TRUE(port->ApplyLineSettings().Ok());
      ASSERT_TRUE(port->ApplyTimeouts().Ok());
    }
  }

  // One line from `port`, up to its line feed, within the deadline; what came when it passed.
  static std::string ReadLine(SerialPort& port, SerialPort::Clock::time_point deadline) {
    std::string line;
    for (;;) {
      const Platform::SerialRead read = port.ReadByte(deadline);
      if (read.status != SerialReadStatus::Byte || read.byte == '\n') return line;
      line += static_cast<char>(read.byte);
    }
  }

  SerialPort port_;
  SerialPort box_;
};

TEST_F(SerialCableTest, TheBreakerBoxsThreeCommandsGetTheirEchoAndReply) {
  const std::pair<std::string, std::string> exchanges[] = {
      {"FWVER?", "Version 1.0"}, {"HDMI=0", "OK"}, {"HDMI=1", "OK"}};
  // The box: echoes each command line, then answers it.
  std::thread box([&] {
    for (const auto& [command, reply] : exchanges) {
      const std::string line = ReadLine(box_, SerialPort::Clock::now() + 10s);
      const std::string answer = line + "\n" + (line == command ? reply : "?") + "\n";
      if (!box_.WriteAll(answer.data(), answer.size()).Ok()) return;
    }
  });
  for (const auto& [command, reply] : exchanges) {
    SCOPED_TRACE(command);
    ASSERT_TRUE(port_.DiscardInput().Ok());
    const std::string line = command + "\n";
    ASSERT_TRUE(port_.WriteAll(line.data(), line.size()).Ok());
    const auto deadline = SerialPort::Clock::now() + 10s;
    EXPECT_EQ(ReadLine(port_, deadline), command);
    EXPECT_EQ(ReadLine(port_, deadline), reply);
  }
  box.join();
}

TEST_F(SerialCableTest, AReadWithADeadlineEndsWhenNothingComes) {
  const auto deadline = SerialPort::Clock::now() + 200ms;
  EXPECT_EQ(port_.ReadByte(deadline).status, SerialReadStatus::TimedOut);
  EXPECT_GE(SerialPort::Clock::now(), deadline);
  // A byte that is already there is taken even when the deadline has passed.
  ASSERT_TRUE(box_.WriteAll("x", 1).Ok());
  std::this_thread::sleep_for(100ms);
  const Platform::SerialRead late = port_.ReadByte(SerialPort::Clock::now() - 1s);
  EXPECT_EQ(late.status, SerialReadStatus::Byte);
  EXPECT_EQ(late.byte, 'x');
}

TEST_F(SerialCableTest, ALateReplyIsDiscardedBeforeTheNextCommand) {
  ASSERT_TRUE(box_.WriteAll("late\n", 5).Ok());
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(port_.DiscardInput().Ok());
  EXPECT_EQ(port_.ReadByte(SerialPort::Clock::now() + 200ms).status, SerialReadStatus::TimedOut);
}

TEST(SerialPortTest, APortWithoutADeviceIsNotFound) {
  SerialPort port;
  const Platform::SerialResult opened = port.Open("COM9");
  EXPECT_EQ(opened.status, Platform::SerialStatus::NotFound);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.ApplyLineSettings().status, Platform::SerialStatus::NotOpen);
  EXPECT_EQ(port.ReadByte().status, SerialReadStatus::Error);
}

}  // namespace

/*
 * Checks DebugCommands, which parses one command line and returns a status and a reply text. It
 * acts on a RuntimeModel that the test can query directly. The fixture builds the model over a
 * recording sink with default options and a callback that always returns 100.0. A command that
 * changes the model, such as fsx.Mode or display.hdmi, is seen by later commands and by the model
 * itself. A table covers parsing and status codes, and separate tests cover help, persistence, the
 * cable and long input.
 */
#include "sim/service/debug_commands.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sim/service/runtime_model.h"
#include "tests/sim/recording_sink.h"

namespace Sim {
namespace {

class DebugCommandsTest : public ::testing::Test {
 protected:
  SimTest::RecordingSink sink;
  // Member order matters: the sink is built before the model that takes it, and the model before
  // the DebugCommands built on it.
  RuntimeModel model{sink, ModelOptions{}, [] { return 100.0; }};
  DebugCommands sut{model};
};

struct CommandCase {
  const char* line;
  int64_t status;
  const char* reply;  // expected exactly
};

class DebugCommandTableTest : public DebugCommandsTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(DebugCommandTableTest, AnswersWithStatusAndText) {
  const DebugCommands::Reply reply = sut.Run(GetParam().line);
  EXPECT_EQ(reply.status, GetParam().status) << GetParam().line;
  EXPECT_EQ(reply.text, GetParam().reply) << GetParam().line;
}

// Surrounding spaces and CR LF are trimmed, and runs of spaces separate arguments. Command and
// mode names are case sensitive. A bad or extra argument gives status 2 with usage, and an unknown
// command gives 1. On a fresh model the cable is already plugged in and the status reads ready.
INSTANTIATE_TEST_SUITE_P(
    Commands, DebugCommandTableTest,
    ::testing::Values(CommandCase{"fsx.Mode", 0, "auto"}, CommandCase{"fsx.Mode Sim45", 0, "Sim45"},
                      CommandCase{"  fsx.Mode   Clock45\r\n", 0, "Clock45"}, CommandCase{"fsx.Mode off", 0, "off"},
                      CommandCase{"fsx.Mode sim45", 2, "Usage: fsx.Mode [off|Sim45|Clock45|auto]"},
                      CommandCase{"fsx.Mode auto off", 2, "Usage: fsx.Mode [off|Sim45|Clock45|auto]"},
                      CommandCase{"FSX.MODE", 1, "Unknown command: FSX.MODE"},
                      CommandCase{"display.hdmi", 2, "Usage: display.hdmi 0|1"},
                      CommandCase{"display.hdmi 2", 2, "Usage: display.hdmi 0|1"},
                      CommandCase{"display.hdmi 1", 0, "HDMI cable already plugged in"},
                      CommandCase{"display.status", 0, "ready"}, CommandCase{"", 1, "Empty command; try help"},
                      CommandCase{"help fsx.Mode", 0, "fsx.Mode [off|Sim45|Clock45|auto] - Show or set the frame synthesis mode"},
                      CommandCase{"help layerhud", 1, "No help for: layerhud"}));

TEST_F(DebugCommandsTest, HelpListsEveryCommandOnALineOfItsOwn) {
  const DebugCommands::Reply reply = sut.Run("help");
  EXPECT_EQ(reply.status, 0);
  std::vector<std::string> lines;
  std::istringstream text(reply.text);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  const std::vector<std::string> names = {"help", "fsx.Mode", "display.hdmi", "display.status"};
  ASSERT_EQ(lines.size(), names.size()) << reply.text;
  // Lines must appear in the listed order, each starting with its command name and a space. rfind
  // from position 0 only tests for that prefix, and the text has no trailing line feed.
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(lines[i].rfind(names[i] + " ", 0), 0u) << lines[i];
  EXPECT_NE(reply.text.back(), '\n');
}

TEST_F(DebugCommandsTest, ModeChangesPersistAcrossCommands) {
  ASSERT_EQ(sut.Run("fsx.Mode Clock45").status, 0);
  EXPECT_EQ(sut.Run("fsx.Mode").text, "Clock45");
  EXPECT_EQ(model.FsxMode(), "Clock45");
}

// Unplugging twice reports that the cable is already unplugged. After plugging in, the status is
// connecting rather than ready.
TEST_F(DebugCommandsTest, HdmiUnplugsAndPlugsTheSimulatedCable) {
  EXPECT_EQ(sut.Run("display.hdmi 0").text, "HDMI cable unplugged");
  EXPECT_EQ(sut.Run("display.status").text, "unplugged");
  EXPECT_EQ(sut.Run("display.hdmi 0").text, "HDMI cable already unplugged");
  EXPECT_EQ(sut.Run("display.hdmi 1").text, "HDMI cable plugged in");
  EXPECT_EQ(sut.Run("display.status").text, "connecting");
}

TEST_F(DebugCommandsTest, AnOverlongUnknownCommandIsQuotedShort) {
  const DebugCommands::Reply reply = sut.Run(std::string(10000, 'x'));
  EXPECT_EQ(reply.status, DebugCommands::kUnknownCommand);
  // The quoted name is cut to 64 characters, so a 10000-character line still gets a short reply
  // with the unknown-command status.
  EXPECT_EQ(reply.text, "Unknown command: " + std::string(64, 'x'));
}

}  // namespace
}  // namespace Sim

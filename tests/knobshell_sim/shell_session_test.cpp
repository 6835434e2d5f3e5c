// The knobshell program end to end against vlm-service and its signed runtime library: help with
// and without the service's part, "server:" lines, a refused runtime library, a service that is not
// there, and a service that restarts while the shell runs.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/knobshell_e2e/shell_process.h"
#include "tests/knobshell_sim/knobshell_sim_fixture.h"

namespace KnobshellSim {
namespace {

using KnobshellTest::ShellProcess;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The service's own help, laid out as the shell shows it: a tab after every inner line feed.
std::string IndentedServiceHelp() {
  int64_t status = -1;
  std::string help = AskService("help", status);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(help.empty());
  for (size_t at = help.size() < 2 ? std::string::npos : help.size() - 2; at != std::string::npos; --at) {
    if (help[at] == '\n') help.insert(at + 1, "\t");
    if (at == 0) break;
  }
  return help;
}

class ShellSessionTest : public ServiceTest {};

TEST_F(ShellSessionTest, HelpFromACommandFileShowsTheServiceHelpIndentedUnderTheLocalList) {
  StartService();
  const std::string serviceHelp = IndentedServiceHelp();
  ASSERT_NE(serviceHelp.find('\n'), std::string::npos) << "the service's help should have several lines";
  const auto r = RunShell({"-f", WriteFile("commands.txt", "help\nexit\n")}, "");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, "=> " + kTopLevelHelp + "\nServer-side command(s):\n\t" + serviceHelp + "\n=> " + kLinkClosed);
  EXPECT_EQ(r.err, "");
}

TEST_F(ShellSessionTest, HelpWithServerCommandsDisabledShowsOnlyTheLocalListAndRefusesServerLines) {
  StartService();
  int64_t status = -1;
  const std::string modeBefore = AskService("fsx.Mode", status);
  ASSERT_NE(modeBefore, "Sim45");
  const auto r = RunShell({"-d"}, "help\nserver:fsx.Mode Sim45\nserver:\nexit\n");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, "=> " + kTopLevelHelp + "\n=> " + kNotAllowed + "=> " + kNotAllowed + "=> " + kLinkClosed);
  EXPECT_EQ(AskService("fsx.Mode", status), modeBefore) << "a refused server line must not reach the service";
  EXPECT_EQ(status, 0);
}

TEST_F(ShellSessionTest, AKnownGroupsHelpIsAnsweredLocallyAndAnUnknownOneByTheService) {
  StartService();
  int64_t status = -1;
  const std::string serviceAnswer = AskService("help nosuchgroup", status);
  ASSERT_NE(status, 0);
  const auto r = RunShell({}, "help layerhud select\nhelp nosuchgroup\nexit\n");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, "=> select <layer-number>\n=> Server command failed with status: " + std::to_string(status) +
                       "\n\nServer-side command(s):\n\t" + serviceAnswer + "\n=> " + kLinkClosed);
}

TEST_F(ShellSessionTest, ServerLinesSetAndReadTheServicesFrameSynthesisMode) {
  StartService();
  const auto r = RunShell({}, "server:fsx.Mode Sim45\nserver:fsx.Mode\nexit\n");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, "=> Sim45\n=> Sim45\n=> " + kLinkClosed);
  int64_t status = -1;
  EXPECT_EQ(AskService("fsx.Mode", status), "Sim45");
  EXPECT_EQ(status, 0);
}

TEST_F(ShellSessionTest, AServerLineTheServiceRefusesShowsItsStatusAndItsReply) {
  StartService();
  int64_t unknownStatus = -1, usageStatus = -1;
  const std::string unknown = AskService("warp 9", unknownStatus);
  const std::string usage = AskService("fsx.Mode fast", usageStatus);
  ASSERT_NE(unknownStatus, 0);
  ASSERT_NE(usageStatus, 0);
  int64_t status = -1;
  const std::string modeBefore = AskService("fsx.Mode", status);
  const auto r = RunShell({"-f", WriteFile("commands.txt", "server:warp 9\nserver:fsx.Mode fast\nexit\n")}, "");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, "=> Server command failed with status: " + std::to_string(unknownStatus) + "\n" + unknown +
                       "\n=> Server command failed with status: " + std::to_string(usageStatus) + "\n" + usage +
                       "\n=> " + kLinkClosed);
  EXPECT_EQ(AskService("fsx.Mode", status), modeBefore);
}

}  // namespace
}  // namespace KnobshellSim

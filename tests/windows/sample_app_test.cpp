// vlm-sample-app's ends as Certifier sees them: started with no command line, its behaviour chosen
// by the environment, asked to close through its window (WM_CLOSE), forced when it ignores that,
// crashing, and without a runtime library. Its runtime is the loader's stand-in that accepts a
// session, so that the program runs its frame loop without a service.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/module_list.h"
#include "platform/process.h"
#include "sim/app/app_config.h"
#include "tests/support/scoped_env.h"
#include "tests/support/wait_until.h"
#include "tests/windows/windows_test_support.h"

namespace {

using namespace SampleApp;

constexpr int kEndMs = 20000;
// How long an ignored close is given to end the program all the same.
constexpr int kIgnoredCloseMs = 2000;
// What abort() ends a program with: the C runtime's code for an abnormal end.
constexpr uint32_t kAbortExitCode = 3;
constexpr uint32_t kForcedExitCode = 1;  // Platform::ChildProcess::Kill's

// Laid out beside the suite by its build: the program, and the runtime in a folder of its own
// (none beside the program, so that only LIBVLM_DLL_DIR finds one).
std::filesystem::path AppFolder() { return WindowsTest::ProgramFolder() / "sample-app"; }
std::string AppPath() { return (AppFolder() / "vlm-sample-app.exe").string(); }
std::string RuntimeFolder() { return (AppFolder() / "runtime").string(); }

struct WindowSearch {
  DWORD pid = 0;
  bool found = false;
};

BOOL CALLBACK FindAppWindow(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<WindowSearch*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char className[64] = {};
  if (owner != search->pid || GetClassNameA(window, className, sizeof className) == 0) return TRUE;
  search->found = std::string(className) == kWindowClass;
  return search->found ? FALSE : TRUE;
}

// Whether the program `pid` has its own top-level window (by its class): a close posted before it
// exists reaches nothing.
bool HasAppWindow(Platform::ProcessId pid) {
  WindowSearch search{static_cast<DWORD>(pid), false};
  EnumWindows(FindAppWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Whether the program `pid` has mapped its runtime library, as it has once it is about to create its
// session: Certifier closes an application that has one, and a close that came earlier would only
// be seen once the runtime is up, which may take longer than an ignored close is watched.
bool HasLoadedRuntime(Platform::ProcessId pid) {
  for (const std::string& path : Platform::ListProcessModules(pid).paths) {
    if (_stricmp(std::filesystem::path(path).filename().string().c_str(), "LibVLMRT64_1.dll") == 0) return true;
  }
  return false;
}

class SampleAppTest : public testing::Test {
 protected:
  // The environment Certifier's would give it; the program inherits it.
  void Configure(const std::string& faults, const std::string& runtimeFolder, bool verbose = false) {
    environment_.Set({{kFaultsVariable, faults.empty() ? std::nullopt : std::optional<std::string>(faults)},
                      {kVerboseVariable, verbose ? std::optional<std::string>("1") : std::nullopt},
                      {kCopyFolderVariable, copies_.File("")},
                      {"LIBVLM_DLL_DIR", runtimeFolder}});
  }

  WindowsTest::TempFolder copies_;
  WindowsTest::TempFolder empty_;

 private:
  TestSupport::ScopedEnv environment_;
};

enum class Close { None, Graceful };

struct AppEnd {
  const char* name;
  const char* faults;
  bool withRuntime;
  Close close;
  bool endsAfterClose;  // false: still running after the close, until it is killed
  uint32_t exitCode;
};

class SampleAppEndTest : public SampleAppTest, public testing::WithParamInterface<AppEnd> {};

TEST_P(SampleAppEndTest, EndsAsCertifierExpects) {
  const AppEnd& end = GetParam();
  Configure(end.faults, end.withRuntime ? RuntimeFolder() : empty_.File(""));
  int error = -1;
  Platform::ChildProcess app = Platform::ChildProcess::Start(AppPath(), error);
  const WindowsTest::EndsChild endApp(app, kEndMs);
  ASSERT_EQ(error, 0);
  ASSERT_TRUE(app.Valid());

  if (end.close == Close::Graceful) {
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return HasAppWindow(app.Pid()); }, std::chrono::milliseconds(kEndMs)))
        << "the program's window never appeared";
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return HasLoadedRuntime(app.Pid()); }, std::chrono::milliseconds(kEndMs)))
        << "the program never loaded its runtime";
    EXPECT_EQ(app.RequestClose(), 0);
    if (!end.endsAfterClose) {
      EXPECT_FALSE(app.WaitForExit(kIgnoredCloseMs)) << "ended by a close it should ignore";
      EXPECT_EQ(app.ExitCode(), Platform::kStillActive);
      EXPECT_TRUE(HasAppWindow(app.Pid())) << "its window went";
      EXPECT_EQ(app.Kill(), 0);
    }
  }
  ASSERT_TRUE(app.WaitForExit(kEndMs));
  EXPECT_EQ(app.ExitCode(), end.exitCode);
  EXPECT_EQ(app.Reap(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(copies_.File(""))) << "a runtime copy was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SampleAppEndTest,
    testing::Values(AppEnd{"GracefulClose", "", true, Close::Graceful, true, kExitSuccess},
                    AppEnd{"GracefulCloseWithoutFrames", "no-frames", true, Close::Graceful, true, kExitSuccess},
                    AppEnd{"GracefulCloseOfALocalRuntimeCopy", "local-runtime-copy", true, Close::Graceful, true,
                           kExitSuccess},
                    AppEnd{"IgnoredCloseIsForced", "ignore-sigterm", true, Close::Graceful, false, kForcedExitCode},
                    AppEnd{"Crash", "crash-after=200", true, Close::None, true, kAbortExitCode},
                    AppEnd{"UnaskedExit", "exit-after=200", true, Close::None, true, kExitSuccess},
                    AppEnd{"NoRuntime", "", false, Close::None, true, kExitRuntimeFailure}),
    [](const testing::TestParamInfo<AppEnd>& info) { return std::string(info.param.name); });

// Appends what the pipe holds now, without waiting for more.
void ReadAvailable(HANDLE pipe, std::string& output) {
  DWORD available = 0;
  while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    std::string chunk(available, '\0');
    DWORD got = 0;
    if (!ReadFile(pipe, chunk.data(), available, &got, nullptr) || got == 0) return;
    output.append(chunk, 0, got);
  }
}

// Runs `path` with no command line, as Certifier does, but with its standard output and error in
// one pipe; what it wrote, once it has ended. The pipe's end of file cannot tell: the desktop
// process that Wine starts for a program's first window inherits the program's outputs.
std::string RunForOutput(const std::string& path, uint32_t& exitCode) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) return "(no pipe)";
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION created{};
  const BOOL started =
      CreateProcessA(path.c_str(), nullptr, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &created);
  CloseHandle(writeEnd);
  std::string output;
  if (started) {
    // Read while it runs, so that a full pipe never holds it up.
    while (WaitForSingleObject(created.hProcess, 10) == WAIT_TIMEOUT) ReadAvailable(readEnd, output);
    ReadAvailable(readEnd, output);
    DWORD code = 0;
    GetExitCodeProcess(created.hProcess, &code);
    exitCode = code;
    CloseHandle(created.hThread);
    CloseHandle(created.hProcess);
  }
  CloseHandle(readEnd);
  return started ? output : "(not started)";
}

TEST_F(SampleAppTest, WithoutARuntimeItReportsTheLoadersResult) {
  Configure("", empty_.File(""));
  uint32_t exitCode = 0;
  const std::string output = RunForOutput(AppPath(), exitCode);
  EXPECT_EQ(exitCode, static_cast<uint32_t>(kExitRuntimeFailure));
  EXPECT_EQ(output.rfind("vlm-sample-app: error: vlm_Initialize failed with result -3001", 0), 0u) << output;
}

TEST_F(SampleAppTest, ItsRuntimeIsTheOneItsEnvironmentNames) {
  // exit-after ends it by itself once it runs, so the run needs no close.
  Configure("exit-after=100", RuntimeFolder(), true);
  uint32_t exitCode = 0;
  const std::string output = RunForOutput(AppPath(), exitCode);
  EXPECT_EQ(exitCode, static_cast<uint32_t>(kExitSuccess));
  EXPECT_NE(output.find("runtime initialised: fixture:session"), std::string::npos) << output;
  const std::string expectedLibrary = (std::filesystem::path(RuntimeFolder()) / "LibVLMRT64_1.dll").string();
  EXPECT_NE(output.find("runtime library loaded from " + expectedLibrary), std::string::npos) << output;
  EXPECT_NE(output.find("ending: time is up (exit-after)"), std::string::npos) << output;
  EXPECT_NE(output.find("session destroyed"), std::string::npos) << output;
}

}  // namespace

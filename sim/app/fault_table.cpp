/*
 * Defines the fixed table of faults. Each entry has its enum value, the name used in
 * VLM_SAMPLE_APP_FAULTS, the kind of value it takes and its help text, and head-locked-first-frame
 * also has a default duration. Entries sit at the index of their enum value, which a compile-time
 * check enforces. InfoOf therefore indexes the table directly, FindFault scans it by name, and
 * FaultTable exposes it whole for parsing, help text and Describe.
 */
#include "sim/app/fault_table.h"

#include <array>

namespace SampleApp {
namespace {

using enum FaultArgument;

// Long enough that the first frame Certifier sees of a new session is one of them.
constexpr int64_t kHeadLockedLoadingMs = 3000;

// Sized by kFaultCount, so an entry left out is value-initialised instead of rejected by the
// compiler. The order check below still catches it, because that entry's fault would not match its
// index.
constexpr std::array<FaultInfo, kFaultCount> kFaults{{
    {Fault::OldSdk, "old-sdk", None, "initialise the runtime asking for SDK 1.0 instead of 1.13 (TestSdkVersion)"},
    {Fault::LocalRuntimeCopy, "local-runtime-copy", None,
     "copy the runtime library into a folder beside the program and load that copy (TestVelmorDLLIncludes)"},
    {Fault::NoFrames, "no-frames", None, "never call vlm_SubmitFrame (TestLaunchIntoVR, TestMismatchedAdapters)"},
    {Fault::LateFirstFrame, "late-first-frame", Milliseconds,
     "submit no frame until MS milliseconds after the session was created (TestLaunchIntoVR)"},
    {Fault::HeadLockedFirstFrame, "head-locked-first-frame", OptionalMilliseconds,
     "make the only layer of the first submitted frame head-locked, and of every frame in the first MS "
     "milliseconds of the session (default 3000: Certifier sees a session's frames only once it has accepted "
     "the session) (TestLaunchIntoVR)",
     kHeadLockedLoadingMs},
    {Fault::CommitWhenNotVisible, "commit-when-not-visible", None,
     "commit the swap chain every frame, visible or not (TestSubmitFramesWhenNotVisible)"},
    {Fault::NoCommits, "no-commits", None,
     "never call vlm_CommitTextureSwapChain; frames are still submitted (TestSubmitFramesWhenVisible)"},
    {Fault::IgnoreRecenter, "ignore-recenter", None,
     "leave the should-recenter flag set (TestResponseToRecenterRequest)"},
    {Fault::IgnoreQuit, "ignore-quit", None, "keep running when the runtime asks to quit (TestAppShouldQuit)"},
    {Fault::IgnoreSigterm, "ignore-sigterm", None,
     "ignore SIGTERM, so that only a forced end stops the program (the end of every test)"},
    {Fault::RareRenderDesc, "rare-render-desc", None,
     "query the render descriptions only once a second instead of every frame (TestResponseToIadChanges)"},
    {Fault::OneEye, "one-eye", None, "query the render description of the left eye only (TestResponseToIadChanges)"},
    {Fault::StaticRenderPose, "static-render-pose", None,
     "keep the layer's render pose fixed whatever the eye offsets say (TestResponseToIadChanges)"},
    {Fault::ReadProperty, "read-property", PropertyName,
     "read the runtime property PROPERTY once a second, e.g. read-property=IPD (TestPropertyAccess)"},
    {Fault::RuntimeErrors, "runtime-errors", None,
     "once a second, ask for the status of a null session and for the render description of a third eye "
     "(ErrorCaptureMode)"},
    {Fault::CrashAfter, "crash-after", Milliseconds,
     "abort MS milliseconds after the session was created (any test that is running)"},
    {Fault::ExitAfter, "exit-after", Milliseconds,
     "end the session and exit with status 0, unasked, MS milliseconds after the session was created"},
    {Fault::SubmitWhileDisplayLost, "submit-while-display-lost", None,
     "keep submitting frames every frame while the display is lost (TestResponseToDisplayLost)"},
    {Fault::QuitOnDisplayLost, "quit-on-display-lost", None,
     "end the session and exit with status 0 as soon as the display is lost (TestResponseToDisplayLost)"},
    {Fault::NoFramesAfterDisplayLost, "no-frames-after-display-lost", None,
     "submit no frame again once the display has come back after a loss (TestResponseToDisplayLost)"},
    {Fault::SecondSessionProcess, "second-session-process", None,
     "start a second, invisible copy of the program with a session of its own, which the home framework keeps "
     "behind the first (session tracking)"},
    {Fault::HostileStrings, "hostile-strings", None,
     "identify the engine, and read a runtime property once a second, with names that hold terminal escape "
     "sequences and a carriage return (what Certifier prints of them)"},
    {Fault::LeaveChild, "leave-child", None,
     "start a child that keeps the inherited standard output and error open, never ends by itself and is "
     "left behind when the program ends (the end of the application's process tree)"},
}};

// Runs at compile time and returns false at the first entry whose fault differs from its position,
// as two swapped rows would.
constexpr bool TableFollowsEnumOrder() {
  for (std::size_t i = 0; i < kFaults.size(); ++i) {
    if (static_cast<std::size_t>(kFaults[i].fault) != i) return false;
  }
  return true;
}
// InfoOf indexes the table by enum value, so it relies on this check.
static_assert(TableFollowsEnumOrder(), "the fault table must list the faults in enum order");

}  // namespace

// The span views the static array, so it stays valid for the whole run.
std::span<const FaultInfo> FaultTable() { return kFaults; }

// Compares each name exactly, case included, so "One-Eye" or a name with trailing blanks is not
// found and callers must trim first.
const FaultInfo* FindFault(std::string_view name) {
  for (const FaultInfo& info : kFaults) {
    if (name == info.name) return &info;
  }
  return nullptr;
}

// Expects a value below kFaultCount, because the enum value is used directly as the index.
const FaultInfo& InfoOf(Fault fault) { return kFaults[static_cast<std::size_t>(fault)]; }

}  // namespace SampleApp

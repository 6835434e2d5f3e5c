// The tools installed into a prefix of the test's own and run from there: their version, the
// test catalogue, Knobshell against the simulated runtime installed from its own component, the
// manual pages and the bash completion.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/packaging/installed_programs.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace PackagingTest;
using TestSupport::ProcessOptions;
using TestSupport::ProcessResult;

// Kept as a std::string so the expected texts below can be built with +.
const std::string kVersion = VLM_PROJECT_VERSION;

struct VersionCase {
  const char* program;
  // What --version prints, for the program at `path`.
  std::function<std::string(const std::string& path)> expected;
};

class VersionTest : public ::testing::TestWithParam<VersionCase> {};

// Each case installs the tools afresh and compares all of stdout exactly, so one extra or missing
// blank line fails it.
TEST_P(VersionTest, TheInstalledProgramPrintsTheProjectVersion) {
  const VersionCase& c = GetParam();
  const InstalledComponent tools(kTools);
  const ProcessResult r = tools.Run(c.program, {"--version"});
  EXPECT_EQ(r.exitStatus, 0);
  // The program is run by its full path under the prefix, which certifier's version text repeats;
  // the other two cases ignore the path.
  EXPECT_EQ(r.out, c.expected(tools.Path(std::string("bin/") + c.program)));
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    EachProgram, VersionTest,
    ::testing::Values(
        // TCLAP's own version text, with the program as it was called.
        VersionCase{"certifier", [](const std::string& path) { return "\n" + path + "  version: " + kVersion + "\n\n"; }},
        VersionCase{"knobshell", [](const std::string&) { return "knobshell " + kVersion + "\n"; }},
        VersionCase{"capture-report", [](const std::string&) { return "capture-report " + kVersion + "\n"; }}),
    [](const auto& info) {
      // Parameter names may hold only letters, digits and underscores, so capture-report becomes
      // capturereport.
      std::string name = info.param.program;
      std::erase(name, '-');
      return name;
    });

TEST(InstalledCertifierTest, ListsTheTwelveTestsOfTheBuild) {
  const InstalledComponent tools(kTools);
  const ProcessResult installed = tools.Run("certifier", {"--list_tests"});
  // The build-tree program runs with the test's own environment; the two listings must match line
  // for line, and the installed one must have exactly twelve lines.
  const ProcessResult built = TestSupport::RunProcess(BUILT_CERTIFIER_PATH, {"--list_tests"});
  EXPECT_EQ(installed.exitStatus, 0);
  EXPECT_EQ(installed.out, built.out);
  EXPECT_EQ(Lines(installed.out).size(), 12u) << installed.out;
}

// The simulated runtime's service, started from its installed component in a run folder, and
// stopped again when the test ends.
class InstalledSimulatedRuntime {
 public:
  // Runs `vlm-sim-runtime start <run folder> <switches>`. started_ records success so that the
  // destructor stops only a service that actually started.
  InstalledSimulatedRuntime(const InstalledComponent& installed, const std::vector<std::string>& switches)
      : installed_(installed) {
    std::vector<std::string> arguments = {"start", run_.Path()};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    const ProcessResult started = installed_.Run("vlm-sim-runtime", arguments);
    started_ = started.exitStatus == 0;
    EXPECT_TRUE(started_) << started.out << started.err;
  }
  // The stop is also checked in the service's log in the run folder; run_ is destroyed only after
  // this body, so the log still exists here.
  ~InstalledSimulatedRuntime() {
    if (!started_) return;
    const ProcessResult stopped = installed_.Run("vlm-sim-runtime", {"stop", run_.Path()});
    EXPECT_EQ(stopped.exitStatus, 0) << stopped.err;
    EXPECT_NE(TestSupport::ReadFile(run_ / "vlm-service.log").find("vlm-service: stopped"), std::string::npos);
  }
  // Copying is deleted because a copy would stop the same service a second time.
  InstalledSimulatedRuntime(const InstalledSimulatedRuntime&) = delete;
  InstalledSimulatedRuntime& operator=(const InstalledSimulatedRuntime&) = delete;

  // The environment `vlm-sim-runtime env` gives, as a user would eval it; nullopt when it failed.
  std::optional<TestSupport::EnvironmentChanges> Environment() const {
    // Each output line must read export NAME='value', and the first line that does not aborts the
    // whole parse.
    const ProcessResult printed = installed_.Run("vlm-sim-runtime", {"env", run_.Path()});
    EXPECT_EQ(printed.exitStatus, 0) << printed.err;
    if (printed.exitStatus != 0) return std::nullopt;
    TestSupport::EnvironmentChanges environment;
    for (const std::string& line : Lines(printed.out)) {
      // export NAME='value'
      const size_t equals = line.find("='");
      if (!line.starts_with("export ") || equals == std::string::npos || !line.ends_with("'")) {
        ADD_FAILURE() << "not an export line: " << line;
        return std::nullopt;
      }
      // For "export LIBVLM_DLL_DIR='/p/'" (27 characters), equals is 21. The name is substr(7, 14)
      // and the value is substr(23, 27 - 24), giving "/p/". No unescaping is done.
      environment[line.substr(7, equals - 7)] = line.substr(equals + 2, line.size() - equals - 3);
    }
    return environment;
  }

 private:
  // Held by reference, so the InstalledComponent must outlive this object; that holds when it is
  // declared earlier in the same scope, as in the tests below.
  const InstalledComponent& installed_;
  TestSupport::TempDir run_{"vlm-installed-run-"};
  bool started_ = false;
};

// The environment `vlm-sim-runtime env` gives: the runtime where the installation put it, through
// the variables a user sets, and a registry whose runtime folder is the one the library comes from.
void ExpectTheInstalledRuntime(const InstalledComponent& simulated, const TestSupport::EnvironmentChanges& environment) {
  // ASSERT in a void helper returns only from this helper; the calling test's later steps still
  // run.
  for (const char* name : {"LIBVLM_DLL_DIR", "SSL_CERT_FILE", "VLM_SYSFS_ROOT", "VLM_REGISTRY_ROOT", "VLM_COM_DIR"}) {
    ASSERT_TRUE(environment.count(name) && environment.at(name).has_value()) << name;
  }
  // The trailing "/" matters because LIBVLM_DLL_DIR and the registry value are both compared as
  // exact strings built from this folder.
  const std::string runtimeFolder = simulated.Prefix() + "/lib/velmor-sim/Velmor/";
  EXPECT_EQ(*environment.at("LIBVLM_DLL_DIR"), runtimeFolder + "Support/velmor-runtime/");
  EXPECT_TRUE(environment.at("SSL_CERT_FILE")->starts_with(simulated.Prefix() + "/lib/velmor-sim/"));
  EXPECT_TRUE(environment.at("VLM_SYSFS_ROOT")->starts_with(simulated.Prefix() + "/lib/velmor-sim/"));
  // The registry key is a file under VLM_REGISTRY_ROOT, whose contents must be the runtime folder
  // followed by a line feed.
  EXPECT_EQ(TestSupport::ReadFile(*environment.at("VLM_REGISTRY_ROOT") +
                                  "/HKEY_LOCAL_MACHINE/Software/Wow6432Node/Velmor VR, LLC/Velmor/Base"),
            runtimeFolder + "\n");
}

TEST(InstalledKnobshellTest, RunsACommandFileAgainstTheInstalledSimulatedRuntime) {
  const InstalledComponent tools(kTools);
  const InstalledComponent simulated(kSimulatedRuntime);
  // The switch list is appended unchanged to the start command.
  const InstalledSimulatedRuntime runtime(simulated, {"--skip-hsw"});
  const std::optional<TestSupport::EnvironmentChanges> environment = runtime.Environment();
  ASSERT_TRUE(environment.has_value());
  ExpectTheInstalledRuntime(simulated, *environment);

  TestSupport::TempDir work;
  // is-playing-back asks the service, through the runtime library the shell loaded.
  ASSERT_TRUE(TestSupport::WriteFile(work / "commands.txt",
                                     "service enable-playback true\nservice is-playing-back\nexit\n"));
  ProcessOptions options;
  options.environment = *environment;
  options.timeoutMs = 60000;
  // The command file given with -f ends with exit, so the shell finishes on its own well inside
  // the 60 s limit.
  const ProcessResult r = tools.Run("knobshell", {"-e", "-f", work / "commands.txt"}, options);
  EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  // The expected text reads as three prompts: no output after the enable command, "true" after
  // is-playing-back, and one last prompt before exit.
  EXPECT_TRUE(r.out.starts_with("=> => true\n=> ")) << r.out;
}

// Certifier's check that the runtime's libraries come from the runtime's own folder passes only when
// the registry, the library's folder and the loaded library agree.
TEST(InstalledCertifierTest, CertifiesTheInstalledSampleApplicationAgainstTheInstalledRuntime) {
  const InstalledComponent tools(kTools);
  const InstalledComponent simulated(kSimulatedRuntime);
  const InstalledSimulatedRuntime runtime(simulated, {});
  const std::optional<TestSupport::EnvironmentChanges> environment = runtime.Environment();
  ASSERT_TRUE(environment.has_value());
  ExpectTheInstalledRuntime(simulated, *environment);

  TestSupport::TempDir work;
  ProcessOptions options;
  options.environment = *environment;
  // A fresh working folder means the run does not depend on the test runner's own working folder.
  options.workingFolder = work.Path();
  options.timeoutMs = 60000;
  // A single --test limits the run to that check. With --exit_nonzero_on_failure, a failed check
  // shows in the exit status as well as in the Passed line searched below.
  const ProcessResult r = tools.Run("certifier",
                                    {"--path", simulated.Path("bin/vlm-sample-app"), "--load_time_ms", "0",
                                     "--test", "TestVelmorDLLIncludes", "--exit_nonzero_on_failure"},
                                    options);
  EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\nTestVelmorDLLIncludes: Passed\n"), std::string::npos) << r.out;
}

TEST(InstalledTreeTest, NoFileButTheProgramsNamesTheBuild) {
  // Scripts, documents and pages must work from wherever the tree is put (the programs' debugging
  // information may name the build; the packages strip it).
  for (const Component& component : {kTools, kSimulatedRuntime}) {
    const InstalledComponent installed(component);
    // Folders are skipped, and every other entry is read whole.
    for (const std::string& path : TreeOf(installed.Prefix())) {
      if (path.ends_with("/")) continue;
      const std::string text = TestSupport::ReadFile(installed.Path(path));
      // The comparison uses the four leading bytes only.
      if (text.starts_with("\x7f" "ELF")) continue;
      EXPECT_EQ(text.find(VLM_BUILD_DIR), std::string::npos) << path;
      EXPECT_EQ(text.find(VLM_SOURCE_DIR), std::string::npos) << path;
    }
  }
}

struct ManualPageCase {
  const char* program;
  std::vector<std::string> sections;
};

class ManualPageTest : public ::testing::TestWithParam<ManualPageCase> {};

TEST_P(ManualPageTest, RendersWithoutWarningsAndHasItsSections) {
  const ManualPageCase& c = GetParam();
  const InstalledComponent tools(kTools);
  ProcessOptions options;
  // The fixed locale and width keep the rendering stable. MAN_KEEP_FORMATTING is removed so that
  // man, writing to a pipe, emits plain text that the whole-line search below can match.
  options.environment = {{"LC_ALL", "C.UTF-8"}, {"MANWIDTH", "80"}, {"MAN_KEEP_FORMATTING", std::nullopt}};
  const ProcessResult r = TestSupport::RunProcess(
      "/usr/bin/man", {"--warnings=w", "-l", tools.Path(std::string("share/man/man1/") + c.program + ".1.gz")}, options);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  for (const std::string& section : c.sections) {
    // Each heading is matched as a whole line, so the same word inside prose does not count.
    EXPECT_NE(r.out.find("\n" + section + "\n"), std::string::npos) << section << " in\n" << r.out;
  }
  EXPECT_NE(r.out.find("Velmor SDK tools " + kVersion), std::string::npos) << r.out;
}

const std::vector<std::string> kProgramSections = {"NAME",        "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                                                   "ENVIRONMENT", "FILES",    "EXAMPLES",    "SEE ALSO"};

INSTANTIATE_TEST_SUITE_P(
    EachProgram, ManualPageTest,
    ::testing::Values(ManualPageCase{"certifier", kProgramSections}, ManualPageCase{"knobshell", kProgramSections},
                      // capture-report reads no environment.
                      ManualPageCase{"capture-report", {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "COMMANDS",
                                                        "EXIT STATUS", "FILES", "EXAMPLES", "SEE ALSO"}}),
    [](const auto& info) {
      std::string name = info.param.program;
      std::erase(name, '-');
      return name;
    });

// Completes `words` (the last one being completed) with the installed completion of `program`,
// in a bash without start-up files, as the function `complete -p` names would be called at Tab.
ProcessResult Complete(const InstalledComponent& tools, const std::string& program,
                       const std::vector<std::string>& words) {
  // $1 is the completion file and $2 the program. The -F function name is cut out of `complete
  // -p`. The remaining words become COMP_WORDS with the cursor at the end of the last one, and the
  // function gets the command, current word and previous word as bash passes them. Exit statuses 3
  // and 4 distinguish a missing file from an unregistered program.
  const std::string script =
      "source \"$1\" || exit 3\n"
      "registered=$(complete -p \"$2\") || exit 4\n"
      "function=${registered#*-F }; function=${function%% *}\n"
      "shift 2\n"
      "COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
      "COMP_LINE=\"${COMP_WORDS[*]}\"; COMP_POINT=${#COMP_LINE}\n"
      "\"$function\" \"${COMP_WORDS[0]}\" \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
      "((${#COMPREPLY[@]} == 0)) || printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  // With bash -c, the argument after the script ("bash") becomes $0, so the completion file is $1
  // and the program name is $2.
  std::vector<std::string> arguments = {"--norc", "--noprofile", "-c", script, "bash",
                                        tools.Path("share/bash-completion/completions/" + program), program};
  arguments.insert(arguments.end(), words.begin(), words.end());
  ProcessOptions options;
  // PATH puts the installed programs ahead of the system's, so anything the completion runs by
  // name is the installed one.
  options.environment = {{"PATH", tools.Path("bin") + ":/usr/bin:/bin"}};
  return TestSupport::RunProcess("/bin/bash", arguments, options);
}

struct CompletionCase {
  const char* name;
  std::vector<std::string> words;  // "{work}" stands for a folder holding commands.txt and capture.json
  // The completions, one a line; "{tests}" stands for `certifier --list_tests`'s lines.
  std::string expected;
};

class CompletionTest : public ::testing::TestWithParam<CompletionCase> {};

// The search resumes after the inserted text, so a replacement containing `from` is not replaced
// again. For example, Replaced("{work}/c", "{work}", "/tmp/w") gives "/tmp/w/c".
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST_P(CompletionTest, CompletesFromTheInstalledScript) {
  const CompletionCase& c = GetParam();
  const InstalledComponent tools(kTools);
  TestSupport::TempDir work;
  ASSERT_TRUE(TestSupport::WriteFile(work / "commands.txt", "exit\n"));
  ASSERT_TRUE(TestSupport::WriteFile(work / "capture.json", "{}\n"));
  std::vector<std::string> words;
  for (const std::string& word : c.words) words.push_back(Replaced(word, "{work}", work.Path()));
  // The expected list for {tests} comes from the installed certifier itself, after checking that
  // it holds twelve tests.
  const std::string tests = tools.Run("certifier", {"--list_tests"}).out;
  ASSERT_EQ(Lines(tests).size(), 12u);

  // words[0] names the program whose completion is loaded, and it is also passed as COMP_WORDS[0].
  const ProcessResult r = Complete(tools, words[0], words);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  // {tests} expands to lines that already end in "\n", so CertifierTestNames expects exactly
  // certifier's list; an expected "" means COMPREPLY stayed empty and nothing was printed.
  EXPECT_EQ(r.out, Replaced(Replaced(c.expected, "{tests}", tests), "{work}", work.Path()));
}

// An empty last word asks for every completion at that point, and a prefix narrows the list; file
// completions come back sorted, as KnobshellCommandFile expects.
INSTANTIATE_TEST_SUITE_P(
    Table, CompletionTest,
    ::testing::Values(
        CompletionCase{"CertifierOption", {"certifier", "--te"}, "--test\n"},
        CompletionCase{"CertifierTestNames", {"certifier", "--test", ""}, "{tests}"},
        CompletionCase{"CertifierTestNamesByPrefix", {"certifier", "--test", "TestSubmitFramesWhenN"},
                       "TestSubmitFramesWhenNotVisible\n"},
        CompletionCase{"CertifierReportFile", {"certifier", "--junit", "{work}/comm"}, "{work}/commands.txt\n"},
        CompletionCase{"CertifierNumberIsNotCompleted", {"certifier", "--load_time_ms", ""}, ""},
        CompletionCase{"KnobshellOption", {"knobshell", "--st"}, "--stop-on-error\n"},
        CompletionCase{"KnobshellCommandFile", {"knobshell", "-f", "{work}/c"}, "{work}/capture.json\n{work}/commands.txt\n"},
        CompletionCase{"CaptureReportCommand", {"capture-report", "tr"}, "trace\n"},
        CompletionCase{"CaptureReportCaptureFile", {"capture-report", "summary", "{work}/cap"}, "{work}/capture.json\n"},
        CompletionCase{"CaptureReportSummaryOption", {"capture-report", "summary", "x.json", "--"}, "--json\n"},
        CompletionCase{"CaptureReportOutputOption", {"capture-report", "plot", "x.json", "-"}, "-o\n--output\n"},
        CompletionCase{"CaptureReportOutputFile", {"capture-report", "trace", "x.json", "-o", "{work}/capture."},
                       "{work}/capture.json\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// What a program's usage names (words beginning with "-" on its --help lines; for capture-report
// also the word after its name, the command) is all completed, so the completion cannot fall
// behind the program.
struct CoverageCase {
  const char* program;
  std::vector<std::vector<std::string>> contexts;  // the words before a completed "-"
};

class CompletionCoverageTest : public ::testing::TestWithParam<CoverageCase> {};

TEST_P(CompletionCoverageTest, EveryOptionAndCommandTheUsageNamesIsCompleted) {
  const CoverageCase& c = GetParam();
  const InstalledComponent tools(kTools);
  const ProcessResult usage = tools.Run(c.program, {"--help"});
  ASSERT_EQ(usage.exitStatus, 0);
  std::set<std::string> named;
  for (std::string line : Lines(usage.out)) {
    // The separators become spaces so that forms such as "-o|--output" or "[--json]" split into
    // separate words.
    for (const char separator : {'|', ',', '[', ']'}) std::replace(line.begin(), line.end(), separator, ' ');
    std::istringstream words(line);
    std::string word;
    std::string previous;
    while (words >> word) {
      // TCLAP's own "--" and "--ignore_rest" only end the options; nobody completes them.
      if (word.size() > 1 && word[0] == '-' && word != "--" && word != "--ignore_rest") named.insert(word);
      // The word after any occurrence of the program's name is taken as well, which puts
      // capture-report's command from its usage line into the set.
      if (previous == c.program) named.insert(word);  // capture-report's command
      previous = word;
    }
  }
  // Requiring at least two words makes a --help that printed nothing recognisable fail, instead of
  // passing with nothing to check.
  ASSERT_GT(named.size(), 1u) << usage.out;

  std::set<std::string> completed;
  // The first attempt completes an empty word right after the program name. Each context then adds
  // a lone "-" to collect the options offered there.
  std::vector<std::vector<std::string>> attempts = {{c.program, ""}};
  for (std::vector<std::string> words : c.contexts) {
    words.push_back("-");
    attempts.push_back(words);
  }
  for (const std::vector<std::string>& words : attempts) {
    // The union over all attempts must cover every named word, so a word offered in any one
    // context counts.
    for (const std::string& offered : Lines(Complete(tools, c.program, words).out)) completed.insert(offered);
  }
  for (const std::string& word : named) {
    EXPECT_EQ(completed.count(word), 1u) << c.program << ": " << word;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachProgram, CompletionCoverageTest,
    ::testing::Values(CoverageCase{"certifier", {{"certifier"}}}, CoverageCase{"knobshell", {{"knobshell"}}},
                      CoverageCase{"capture-report",
                                   {{"capture-report", "summary", "x.json"},
                                    {"capture-report", "trace", "x.json"},
                                    {"capture-report", "check", "x.json"},
                                    {"capture-report", "compare", "x.json", "y.json"}}}),
    [](const auto& info) {
      std::string name = info.param.program;
      std::erase(name, '-');
      return name;
    });

}  // namespace

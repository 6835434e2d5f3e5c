/*
 * Tests for CommandRegistry and CommandNode, run through whole lines passed to Execute. Most cases
 * use a fixture whose group "t" holds one command "cmd", and that command records the flags and
 * arguments it was handed. Parameterised suites then pin down how words are split, how help
 * answers, and how a line-prefix command takes the rest of a line. Smaller tests cover Resolve,
 * Check and Execute as separate steps, the byte order of help listings, and how CommandNode finds,
 * replaces and visits its children.
 */
#include "knobshell/shell/command_registry.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using Knobshell::CommandNode;
using Knobshell::CommandRegistry;
using Knobshell::CommandResult;

// A registry with the group "t" holding "cmd", which records what it was given.
class RegistryTest : public ::testing::Test {
 protected:
  // Each test gets a fresh fixture, so every registry starts with just "t cmd" besides the
  // registry's own words "exit" and "help".
  RegistryTest() {
    CommandNode& group = registry.Root().Add("t", "");
    // The handler is given the running registry, which exposes the current line's flags and
    // arguments only while the handler runs, so they are copied out here.
    group.Add("cmd", "cmd <x>", [this](CommandRegistry& running, std::string& output) {
      ++calls;
      // Copying into a set makes the comparison ignore order and repeats, so "-x -x" is expected
      // as one flag whatever Flags() holds.
      flags = std::set<std::string>(running.Flags().begin(), running.Flags().end());
      // Only the last run is kept; each Execute that reaches "cmd" overwrites what the earlier one
      // left.
      arguments = running.Arguments();
      output = "ran";
      return CommandResult::Ok;
    });
  }

  CommandRegistry registry;
  int calls = 0;
  std::set<std::string> flags;
  std::vector<std::string> arguments;
  std::string output;
};

struct TokenCase {
  const char* line;
  std::set<std::string> flags;
  std::vector<std::string> arguments;
};

// gtest prints a failing parameter through this overload, so a failure is labelled with just the
// quoted line and not the expected sets.
void PrintTo(const TokenCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.line)); }

class Tokenising : public RegistryTest, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(Tokenising, SplitsOptionWordsFromPositionalArguments) {
  const TokenCase& c = GetParam();
  ASSERT_EQ(registry.Execute(c.line, output), CommandResult::Ok);
  EXPECT_EQ(flags, c.flags);
  EXPECT_EQ(arguments, c.arguments);
}

// The cases fix the split rules. Only spaces separate words, so "a\tb" stays one argument. Leading
// words that begin with "-" are flags, and a lone "-" counts. A word starting with "--" ends the
// flags and is dropped, so "--anything -1 -2" yields the arguments -1 and -2. After the first
// positional word nothing more is a flag, so "a -- b" keeps "--" as an argument.
INSTANTIATE_TEST_SUITE_P(
    Lines, Tokenising,
    ::testing::Values(TokenCase{"t cmd", {}, {}}, TokenCase{"t cmd a b", {}, {"a", "b"}},
                      TokenCase{"t   cmd    a   b   ", {}, {"a", "b"}},
                      TokenCase{"t cmd -1", {"-1"}, {}},
                      TokenCase{"t cmd -- -1", {}, {"-1"}},
                      TokenCase{"t cmd --anything -1 -2", {}, {"-1", "-2"}},
                      TokenCase{"t cmd -x -y a -z", {"-x", "-y"}, {"a", "-z"}},
                      TokenCase{"t cmd - a", {"-"}, {"a"}},
                      TokenCase{"t cmd -x -x", {"-x"}, {}},
                      TokenCase{"t cmd a -- b", {}, {"a", "--", "b"}},
                      TokenCase{"t cmd a\tb", {}, {"a\tb"}}));

// The second line carries no words, so any flag or argument it exposed could only be left over
// from the first line.
TEST_F(RegistryTest, FlagsAndArgumentsOfAnEarlierLineDoNotLeakIntoTheNext) {
  ASSERT_EQ(registry.Execute("t cmd -x a b", output), CommandResult::Ok);
  ASSERT_EQ(registry.Execute("t cmd", output), CommandResult::Ok);
  EXPECT_TRUE(flags.empty());
  EXPECT_TRUE(arguments.empty());
}

// The handler's output is set to "stale" first, so the empty result proves Execute clears the text
// even when it refuses a line.
TEST_F(RegistryTest, AnEmptyLineIsInvalidWithoutText) {
  output = "stale";
  EXPECT_EQ(registry.Execute("", output), CommandResult::InvalidCommand);
  EXPECT_EQ(output, "");
  EXPECT_EQ(calls, 0);
}

TEST_F(RegistryTest, AnUnknownOrMiscasedWordIsAnInvalidCommand) {
  // Lookup is exact and case-sensitive, and a tab is not a separator. So "t\tcmd" is one unknown
  // word, and "t x cmd" fails at "x" before "cmd" is ever reached.
  for (const char* line : {"x", "T cmd", "t CMD", "t cmdx", "t\tcmd", "t x cmd"}) {
    EXPECT_EQ(registry.Execute(line, output), CommandResult::InvalidCommand) << line;
    EXPECT_EQ(output, "Error: Invalid Command") << line;
  }
  EXPECT_EQ(calls, 0);
}

TEST_F(RegistryTest, NamingOnlyAGroupAnswersItsEmptyUsage) {
  output = "stale";
  EXPECT_EQ(registry.Execute("t", output), CommandResult::Ok);
  EXPECT_EQ(output, "");
  // A line of spaces has no word at all, so lookup stays at the root and answers with the root's
  // empty usage, not with an error.
  EXPECT_EQ(registry.Execute("   ", output), CommandResult::Ok) << "no word: the root's usage";
  EXPECT_EQ(output, "");
  EXPECT_EQ(calls, 0);
}

TEST_F(RegistryTest, ExecuteClearsTheOutputBeforeTheHandlerRuns) {
  output = "stale";
  // This handler never writes its output, so the empty text can only come from Execute clearing it
  // before the call. A Failed result is still passed back unchanged.
  registry.Root().Add("quiet", "", [](CommandRegistry&, std::string&) {
    return CommandResult::Failed;
  });
  EXPECT_EQ(registry.Execute("quiet", output), CommandResult::Failed);
  EXPECT_EQ(output, "");
}

TEST_F(RegistryTest, ExitIsACommandOfItsOwnAndIgnoresItsArguments) {
  EXPECT_EQ(registry.Execute("exit", output), CommandResult::Exit);
  EXPECT_EQ(registry.Execute("exit now please", output), CommandResult::Exit);
  // "exit" is matched with the same case rule as every other word, so "Exit" is unknown.
  EXPECT_EQ(registry.Execute("Exit", output), CommandResult::InvalidCommand);
}

TEST_F(RegistryTest, AGroupWithoutCommandsAnswersLikeAnyGroup) {
  registry.Root().Add("empty", "");
  // "empty" has no children, so it counts as a command. The extra word "sub" is not looked up, and
  // the line answers "empty"'s usage, which is empty.
  EXPECT_EQ(registry.Execute("empty sub", output), CommandResult::Ok);
  EXPECT_EQ(output, "");
}

struct HelpCase {
  const char* line;
  CommandResult result;
  const char* output;
};

void PrintTo(const HelpCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.line)); }

class Help : public RegistryTest, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(Help, AnswersTheUsageOfACommandOrTheSortedNamesOfAGroup) {
  const HelpCase& c = GetParam();
  output = "stale";
  EXPECT_EQ(registry.Execute(c.line, output), c.result);
  EXPECT_EQ(output, c.output);
}

// A group answers with one "\t<name>\n" line per child, while a command answers with its bare
// usage and no newline. An extra word after a command, or an unknown or miscased name, gives
// HelpNotFound with cleared output. Leading flags such as "-v" are skipped before the lookup.
INSTANTIATE_TEST_SUITE_P(
    Lines, Help,
    ::testing::Values(HelpCase{"help", CommandResult::Ok, "\texit\n\thelp\n\tt\n"},
                      HelpCase{"help t", CommandResult::Ok, "\tcmd\n"},
                      HelpCase{"help t cmd", CommandResult::Ok, "cmd <x>"},
                      HelpCase{"help exit", CommandResult::Ok, "exit"},
                      HelpCase{"help help", CommandResult::Ok, "help <command>"},
                      HelpCase{"help   t   cmd", CommandResult::Ok, "cmd <x>"},
                      HelpCase{"help t cmd x", CommandResult::HelpNotFound, ""},
                      HelpCase{"help nothing", CommandResult::HelpNotFound, ""},
                      HelpCase{"help T", CommandResult::HelpNotFound, ""},
                      HelpCase{"help -v t", CommandResult::Ok, "\tcmd\n"}));

// The program's own words beside the groups: help's list keeps to the groups, and help about them
// is not found, as before they were nodes; they run all the same.
TEST_F(RegistryTest, HelpListsOnlyTheNodesListedEverywhere) {
  // TabOnly and Nowhere both keep a node out of help's list and make help about it not found.
  // Execute still runs the node.
  registry.Root().Add("wait", "wait <s>", [](CommandRegistry&, std::string&) {
    return CommandResult::Ok;
  }).SetListing(CommandNode::Listing::TabOnly);
  registry.Root().Add("off", "off", [](CommandRegistry&, std::string&) {
    return CommandResult::Ok;
  }).SetListing(CommandNode::Listing::Nowhere);
  EXPECT_EQ(registry.Execute("help", output), CommandResult::Ok);
  EXPECT_EQ(output, "\texit\n\thelp\n\tt\n");
  EXPECT_EQ(registry.Execute("help wait", output), CommandResult::HelpNotFound);
  EXPECT_EQ(registry.Execute("wait 1", output), CommandResult::Ok);
  EXPECT_EQ(registry.Execute("off", output), CommandResult::Ok);
}

struct PrefixCase {
  const char* line;
  CommandResult result;
  const char* rest;  // what the prefix command was given; null: it did not run
  std::vector<std::string> words;
};

void PrintTo(const PrefixCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.line)); }

class LinePrefix : public RegistryTest, public ::testing::WithParamInterface<PrefixCase> {
 protected:
  // MakeLinePrefix turns "p:" into a command matched against the raw start of the line. The cases
  // show that a leading space, an earlier word, or a different case stops the match.
  LinePrefix() {
    registry.Root()
        .Add("p:", "p:<text>",
             [this](CommandRegistry& running, std::string&) {
               // Rest() is the line after the prefix, exactly as typed: for "p:  -x  y " it is "
               // -x  y ". Words() is that remainder split on spaces, with "-x" kept as a word and
               // not taken as a flag.
               rest = running.Rest();
               words = running.Words();
               return CommandResult::Ok;
             })
        .MakeLinePrefix();
  }
  // Left empty unless the prefix command runs, which lets a case with a null rest tell that it
  // never ran.
  std::optional<std::string> rest;
  std::vector<std::string> words;
};

TEST_P(LinePrefix, TakesLinesThatBeginWithItsNameAndOnlyThose) {
  const PrefixCase& c = GetParam();
  EXPECT_EQ(registry.Execute(c.line, output), c.result);
  if (c.rest == nullptr) {
    EXPECT_FALSE(rest.has_value()) << *rest;
  } else {
    EXPECT_EQ(rest, c.rest);
    EXPECT_EQ(words, c.words);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LinePrefix,
    ::testing::Values(PrefixCase{"p:run now", CommandResult::Ok, "run now", {"run", "now"}},
                      PrefixCase{"p:", CommandResult::Ok, "", {}},
                      PrefixCase{"p:  -x  y ", CommandResult::Ok, "  -x  y ", {"-x", "y"}},
                      PrefixCase{" p:run", CommandResult::InvalidCommand, nullptr, {}},
                      PrefixCase{" p: run", CommandResult::InvalidCommand, nullptr, {}},
                      PrefixCase{"t p:", CommandResult::InvalidCommand, nullptr, {}},
                      PrefixCase{"P:run", CommandResult::InvalidCommand, nullptr, {}}));

// A checked line is looked up once: the refusal and the run both come from that one lookup.
TEST_F(RegistryTest, ALookupIsCheckedAndRunAsItIs) {
  // The range check is attached with SetSyntax after Add, so it belongs to the node and is applied
  // to whatever Resolve produced for that node.
  CommandNode& checked = registry.Root().Add("n", "n <count>", [this](CommandRegistry& running,
                                                                       std::string&) {
    arguments = running.Arguments();
    return CommandResult::Ok;
  });
  checked.SetSyntax(Knobshell::Takes({Knobshell::IntegerParameter("count", 0, 9)}));
  const CommandRegistry::Resolution refused = registry.Resolve("n  12");
  EXPECT_EQ(registry.Check(refused), "n: count 12 is out of range 0..9");
  // "--" ends the flags, so "7" is the sole argument. Check accepts it, and Execute then runs this
  // same resolution without looking the line up again.
  const CommandRegistry::Resolution accepted = registry.Resolve("n -- 7");
  EXPECT_EQ(registry.Check(accepted), std::nullopt);
  EXPECT_EQ(registry.Execute(accepted, output), CommandResult::Ok);
  EXPECT_EQ(arguments, std::vector<std::string>{"7"});
  // A line that resolves to no node gives Check nothing to test, so it returns nullopt. The
  // refusal for such a line comes from Execute.
  EXPECT_EQ(registry.Check(registry.Resolve("nothing here")), std::nullopt);
}

TEST(RegistryHelp, SortsNamesByCharacterCode) {
  CommandRegistry registry;
  CommandNode& group = registry.Root().Add("g", "");
  for (const char* name : {"b", "B", "a", "_", "ab", "A-b", "0"}) {
    group.Add(name, name, [](CommandRegistry&, std::string&) { return CommandResult::Ok; });
  }
  std::string output;
  ASSERT_EQ(registry.Execute("help g", output), CommandResult::Ok);
  // Order is by byte value: '0' is 48, 'A' 65, 'B' 66, '_' 95 and 'a' 97. So "A-b" comes before
  // "B", and "_" sits between the capitals and the lower-case names.
  EXPECT_EQ(output, "\t0\n\tA-b\n\tB\n\t_\n\ta\n\tab\n\tb\n");
}

TEST(CommandNodeTest, FindChildIsExactAndCaseSensitive) {
  // A bare node is built with empty name and usage and no handler, which lets its children be
  // tested without a registry.
  CommandNode root("", "", {});
  CommandNode& added = root.Add("layer", "");
  EXPECT_EQ(root.FindChild("layer"), &added);
  EXPECT_EQ(root.FindChild("Layer"), nullptr);
  EXPECT_EQ(root.FindChild("lay"), nullptr);
  // Being a command depends only on having no children, so the same node becomes a group once
  // "show" is added below it.
  EXPECT_TRUE(added.IsCommand()) << "a node without children is a command";
  added.Add("show", "show <true|false>");
  EXPECT_FALSE(added.IsCommand());
}

TEST(CommandNodeTest, AddingANameAgainReplacesTheEarlierNode) {
  CommandNode root("", "", {});
  // The first "x" has a child. The replacement reports IsCommand, which shows that its children
  // were not carried over.
  root.Add("x", "first").Add("child", "");
  CommandNode& second = root.Add("x", "second");
  EXPECT_EQ(root.FindChild("x"), &second);
  EXPECT_EQ(second.Usage(), "second");
  EXPECT_TRUE(second.IsCommand());
}

TEST(CommandNodeTest, ForEachChildVisitsEveryChildOnceAndStopsWhenAsked) {
  CommandNode root("", "", {});
  for (int index = 0; index < 20; ++index) {
    root.Add("c" + std::to_string(index), "");
  }
  std::set<std::string> seen;
  // Returning false asks ForEachChild to keep going, so all 20 distinct names must be seen exactly
  // once.
  root.ForEachChild([&seen](const CommandNode& child) {
    seen.insert(child.Name());
    return false;
  });
  EXPECT_EQ(seen.size(), 20u);
  int visits = 0;
  // Returning true stops the walk, so the count stops at the third child.
  root.ForEachChild([&visits](const CommandNode&) { return ++visits == 3; });
  EXPECT_EQ(visits, 3);
}

}  // namespace

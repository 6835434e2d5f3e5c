/*
 * Checks restoration across nested overrides, including one name set twice in the same object and
 * a variable that was absent.
 */
#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace TestSupport {
namespace {

std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

TEST(ScopedEnvTest, EveryVariableIsPutBackAsItWas) {
  ScopedEnv outer("VLM_KIT_SET", "before");
  ScopedEnv gone("VLM_KIT_UNSET", std::nullopt);
  {
    ScopedEnv inner(EnvironmentChanges{{"VLM_KIT_SET", std::nullopt}, {"VLM_KIT_UNSET", "now"}});
    // inner now holds two records for VLM_KIT_SET, the first with "before" and the second with no
    // value; replayed newest first, "before" is what remains.
    inner.Set("VLM_KIT_SET", "twice");
    EXPECT_EQ(Variable("VLM_KIT_SET"), "twice");
    EXPECT_EQ(Variable("VLM_KIT_UNSET"), "now");
  }
  EXPECT_EQ(Variable("VLM_KIT_SET"), "before");
  EXPECT_EQ(Variable("VLM_KIT_UNSET"), std::nullopt);
}

}  // namespace
}  // namespace TestSupport

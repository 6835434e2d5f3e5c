/*
 * Checks the framework's state: its location name, the front, focus and top-rendering pids, and
 * the pid a confirmed close asks to quit. Tests drive it with ApplicationStarted,
 * ApplicationEnded, RequestLocation and PromptResponse, reading the state after each step. A pid
 * of 0 appears wherever no application holds the role. The constructor flag and
 * ApplicationStarted's second argument decide whether a new application first lands on HSW.
 */
#include "sim/service/home_framework.h"

#include <gtest/gtest.h>

namespace Sim {
namespace {

TEST(HomeFrameworkTest, StartsHomeWithNoApplication) {
  HomeFramework home(false);
  EXPECT_EQ(home.Location(), "UM");
  EXPECT_EQ(home.FrontPid(), 0u);
  EXPECT_EQ(home.TopRenderPid(), 0u);
  EXPECT_FALSE(home.HmdMounted());
}

TEST(HomeFrameworkTest, ANewApplicationSeesTheHealthAndSafetyScreenUntilThePromptIsAnswered) {
  HomeFramework home(false);
  // The application renders at the top but gets no focus until PromptResponse(1) moves the
  // framework to APP.
  home.ApplicationStarted(100, true);
  EXPECT_EQ(home.Location(), "HSW");
  EXPECT_EQ(home.TopRenderPid(), 100u);  // rendering behind the screen
  EXPECT_EQ(home.FocusPid(), 0u);
  // Asking for the application does not skip the screen.
  EXPECT_TRUE(home.RequestLocation("APP").ok);
  EXPECT_EQ(home.Location(), "HSW");
  EXPECT_TRUE(home.PromptResponse(1).ok);
  EXPECT_EQ(home.Location(), "APP");
  EXPECT_EQ(home.FocusPid(), 100u);
}

TEST(HomeFrameworkTest, ALaterSessionOfTheSameProcessOrTheSkipSwitchGoesStraightToTheApplication) {
  HomeFramework home(false);
  // A start passing false goes straight to APP. So does one passing true when the framework was
  // built with true.
  home.ApplicationStarted(100, false);
  EXPECT_EQ(home.Location(), "APP");
  HomeFramework skipping(true);
  skipping.ApplicationStarted(100, true);
  EXPECT_EQ(skipping.Location(), "APP");
}

TEST(HomeFrameworkTest, AFrameworkLocationTakesTheFocusAndAppGivesItBack) {
  HomeFramework home(true);
  home.ApplicationStarted(100, true);
  // Moving to UM keeps pid 100 as the front pid but clears focus and top-render. Requesting APP
  // restores focus.
  EXPECT_TRUE(home.RequestLocation("UM").ok);
  EXPECT_EQ(home.Location(), "UM");
  EXPECT_EQ(home.FocusPid(), 0u);
  EXPECT_EQ(home.TopRenderPid(), 0u);
  EXPECT_EQ(home.FrontPid(), 100u);
  EXPECT_TRUE(home.RequestLocation("APP").ok);
  EXPECT_EQ(home.FocusPid(), 100u);
}

TEST(HomeFrameworkTest, CloseConfirmedByThePromptNamesTheApplicationToQuit) {
  HomeFramework home(true);
  home.ApplicationStarted(100, true);
  ASSERT_TRUE(home.RequestLocation("APP_CLOSE").ok);
  EXPECT_EQ(home.Location(), "APP_CLOSE");
  // Answering 1 on APP_CLOSE returns pid 100 as the one to quit, and the location goes back to
  // APP; HomeFramework itself does not end the application.
  const HomeFramework::Outcome outcome = home.PromptResponse(1);
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.quitPid, 100u);
  EXPECT_EQ(home.Location(), "APP");
}

TEST(HomeFrameworkTest, RequestsThatCannotBeMetAreRefused) {
  HomeFramework home(false);
  // With no application, APP, APP_CLOSE, an empty name and a prompt answer are all refused, and
  // the location stays UM.
  EXPECT_FALSE(home.RequestLocation("APP").ok);
  EXPECT_FALSE(home.RequestLocation("APP_CLOSE").ok);
  EXPECT_FALSE(home.RequestLocation("").ok);
  EXPECT_FALSE(home.PromptResponse(1).ok);
  EXPECT_EQ(home.Location(), "UM");
}

TEST(HomeFrameworkTest, TheFrontApplicationEndingSendsTheFrameworkHome) {
  HomeFramework home(true);
  home.ApplicationStarted(100, true);
  // Only the front pid's end counts. Pid 200 leaves the location at APP, while pid 100 returns it
  // to UM and clears the front pid.
  home.ApplicationEnded(200);  // not the front one
  EXPECT_EQ(home.Location(), "APP");
  home.ApplicationEnded(100);
  EXPECT_EQ(home.Location(), "UM");
  EXPECT_EQ(home.FrontPid(), 0u);
}

}  // namespace
}  // namespace Sim

// The display adapters through the graphics infrastructure. Under Wine that needs a display: the
// Windows stage runs the suites under xvfb-run.
#include "platform/display_adapters.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayAdaptersTest, TheFirstAdapterIsFoundWithItsLuid) {
  const Platform::DisplayAdapter first = Platform::EnumDisplayAdapter(0);
  ASSERT_TRUE(first.Ok()) << "result " << std::hex << first.ResultCode();
  EXPECT_EQ(first.ResultCode(), 0);
  // The same adapter asked again has the same identity.
  EXPECT_EQ(Platform::EnumDisplayAdapter(0).luid, first.luid);
}

TEST(DisplayAdaptersTest, AnIndexPastTheLastAdapterIsNotFound) {
  const Platform::DisplayAdapter none = Platform::EnumDisplayAdapter(1000);
  EXPECT_EQ(none.error, Platform::AdapterError::NotFound);
  EXPECT_EQ(none.ResultCode(), Platform::kAdapterNotFound);
}

}  // namespace

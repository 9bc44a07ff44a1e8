#include <gtest/gtest.h>

#include "norvane.h"

TEST(StateBuilding, CreateStateHoldsTheTopBinding) {
    ParseState *state = dsCreateState("lib", "top", "schematic");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(dsCnameDepth(state), 0);
    EXPECT_STREQ(dsCnameLib(state, 0), "lib");
    dsStopParseCname(state);
}

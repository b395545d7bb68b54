/*
 * Checks that pair addition and negation work lane by lane.
 */
#include <gtest/gtest.h>
#include "position.h"

TEST(ScorePair, LanesAddIndependently) {
    // Mixed signs expose a borrow leaking between lanes.
    scorePair a = W2(-5, 7), b = W2(3, -9);
    scorePair s = spAdd(a, b);
    EXPECT_EQ(getMidVal(s), -2);
    EXPECT_EQ(getEndVal(s), -2);
    EXPECT_EQ(getMidVal(spNeg(a)), 5);
    EXPECT_EQ(getEndVal(spNeg(a)), -7);
}

// Regression tests for faults found by fuzzing, each with the input that found it.
#include <gtest/gtest.h>

#include <cstring>

#include "general.h"
#include "testutil.h"

// Plays a move list the way "position ... moves ..." does; returns how many were made.
static int playMoves(position *chain, const char *fen, const char *const *moves) {
    EXPECT_EQ(fenToPosition(&chain[0], fen), 1);
    int at = 0;
    for (; *moves; moves++)
        if (algMake(&chain[at], &chain[at + 1], *moves)) at++;
    return at;
}

TEST(Hardening, MoveTextThatLeavesTheKingAttackedIsRefused) {
    initEngineTables();
    static position chain[16];
    // After 3.Qh5 Black is mated; a7a6 ignores the check and h5e8 would take the king.
    const char *const moves[] = {"e2e4", "f7f6", "d1h5", "g7g5", "a7a6", "h5e8", "e8e7", nullptr};
    int made = playMoves(chain, "", moves);
    EXPECT_EQ(made, 3);
    for (int i = 0; i <= made; i++) {
        EXPECT_EQ(bitCount(chain[i].bb[WHITE][KING]), 1);
        EXPECT_EQ(bitCount(chain[i].bb[BLACK][KING]), 1);
    }
    EXPECT_EQ(chain[3].inCheck, 1);
    // A refused move leaves the child as it was.
    position child;
    std::memset(&child, 0x5a, sizeof child);
    position before = child;
    EXPECT_EQ(algMake(&chain[3], &child, "a7a6"), 0);
    EXPECT_EQ(std::memcmp(&child, &before, sizeof child), 0);
    // A pinned piece may not leave the line to the king either.
    position pinned = fenPos("4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1");
    EXPECT_EQ(algMake(&pinned, &child, "e2d3"), 0);
    EXPECT_EQ(algMake(&pinned, &child, "e1d1"), 1);
}

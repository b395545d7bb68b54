#include <gtest/gtest.h>

#include "testutil.h"

namespace {

int sq(const char *s) { return (s[0] - 'a') + 8 * (s[1] - '1'); }
// A plain move from coordinate text ("e2e4"); same squares ask about the piece there.
move mv(const char *s) { return newMove(sq(s), sq(s + 2), MT_NORMAL); }

struct SeeCase {
    const char *what;
    const char *fen;
    const char *m;
    int x;
    bool fine;   // sSee instead of see
    int expect;
};

TEST(See, ExchangeBalances) {
    const SeeCase cases[] = {
        {"pawn takes pawn defended by pawn", "7k/8/2p5/3p4/4P3/8/8/K7 w - - 0 1", "e4d5", 0, false, 0},
        {"queen takes pawn defended by pawn", "7k/8/2p5/3p4/4Q3/8/8/K7 w - - 0 1", "e4d5", 0, false, -8},
        {"rook takes undefended knight", "7k/8/8/3n4/8/8/8/K2R4 w - - 0 1", "d1d5", 0, false, 3},
        {"rook backed by rook takes defended rook", "3r3k/8/8/3r4/8/8/3R4/K2R4 w - - 0 1", "d2d5", 0,
         false, 5},
        {"lowest rook blocked: no rook recaptures", "7k/p7/2N5/1n6/8/R7/P7/R6K w - - 0 1", "c6a7", 0,
         false, -2},
        {"without the blocked rook the next one recaptures", "7k/p7/2N5/1n6/8/R7/P7/7K w - - 0 1",
         "c6a7", 0, false, 1},
        {"knight steps where a pawn takes it", "7k/8/8/8/4p3/8/8/K5N1 w - - 0 1", "g1f3", 0, false, -3},
        {"knight steps to a safe square", "7k/8/8/8/4p3/8/8/K5N1 w - - 0 1", "g1h3", 0, false, 0},
        {"attacked queen, undefended", "7k/8/8/3p4/4Q3/8/8/K7 w - - 0 1", "e4e4", 0, true, -17},
        {"attacked queen, defended by a pawn", "7k/8/8/3p4/4Q3/5P2/8/K7 w - - 0 1", "e4e4", 0, true, -16},
        {"safe piece asked in place", "7k/8/8/8/4Q3/8/8/K7 w - - 0 1", "e4e4", 0, false, 0},
        // The king takes, the queen takes the king and the rook takes the queen: the
        // king side declines nothing it can, so the queen's recapture value shows.
        {"recapturing queen counts 10", "k3q3/8/8/8/8/8/4p2R/3K4 w - - 0 1", "d1e2", 0, false, -988},
        {"recapturing queen counts 10 (fine values)", "k3q3/8/8/8/8/8/4p2R/3K4 w - - 0 1", "d1e2", 0,
         true, -987},
        {"fine values: rook takes undefended knight", "7k/8/8/3n4/8/8/8/K2R4 w - - 0 1", "d1d5", 0, true,
         6},
        {"the other side plays the move", "7k/8/2p5/3p4/4Q3/8/8/K7 b - - 0 1", "e4d5", 1, false, -8},
        {"x-ray: queen behind bishop joins", "7k/8/5p2/4p3/3B4/2Q5/8/K7 w - - 0 1", "d4e5", 0, false, -1},
        // The victim stands on its own lines: it must not count as its own defender.
        {"rook takes an undefended queen", "7k/8/8/3q4/8/8/8/K2R4 w - - 0 1", "d1d5", 0, false, 9},
        // The lowest bishop (b2) is blocked by c3, so no bishop takes back, not even the
        // free one on h8: NxP, PxN and the exchange ends.
        {"lowest bishop blocked: the whole kind sits out", "k6B/8/3p4/4p3/8/2P2N2/1B6/7K w - - 0 1",
         "f3e5", 0, false, -2},
        {"a blocked bishop kind lets the rook take back", "k6B/8/3p4/4p3/8/2P2N2/1B6/4R2K w - - 0 1",
         "f3e5", 0, false, -1},
        {"pinned defender still recaptures", "4k3/8/8/4p3/3p4/1N6/8/4R1K1 w - - 0 1", "b3d4", 0,
         false, -2},
    };
    for (const SeeCase &c : cases) {
        position p = fenPos("");
        ASSERT_TRUE(fenToPosition(&p, c.fen)) << "refused: " << c.fen;
        int v = c.fine ? sSee(&p, mv(c.m), c.x) : see(&p, mv(c.m), c.x);
        EXPECT_EQ(v, c.expect) << c.what << ": " << c.fen << " " << c.m;
    }
}

TEST(ThreatExists, LargestLossOrPromotionThreat) {
    const struct { const char *what, *fen; int expect; } cases[] = {
        {"nothing attacked", "7k/8/8/8/4Q3/8/8/K7 w - - 0 1", 0},
        {"opponent pawn one step from promotion", "7k/8/8/8/4Q3/8/1p6/K7 w - - 0 1", 15},
        {"the same for black to move", "7k/1P6/8/8/8/8/8/K7 b - - 0 1", 15},
        {"own pawn on the seventh is no threat", "7k/1P6/8/8/8/8/8/K7 w - - 0 1", 0},
        {"queen attacked by a pawn", "7k/8/8/3p4/4Q3/8/8/K7 w - - 0 1", 17},
        {"hanging knight", "7k/8/1p6/N7/8/8/8/7K w - - 0 1", 6},
        // After the rooks a loss of 4 already ends the scan, so the knight is not seen.
        {"scan stops after the rooks", "3r3k/8/1p6/N7/3R4/2P5/8/7K w - - 0 1", 4},
        {"without the rook the knight is seen", "3r3k/8/1p6/N7/8/2P5/8/7K w - - 0 1", 6},
        // A loose piece within reach of each kind of attacker.
        {"bishop next to the enemy king", "8/8/8/8/8/6k1/6B1/K7 w - - 0 1", 6},
        {"rook forked by a knight", "7k/8/8/8/3n4/8/4R3/K7 w - - 0 1", 9},
        {"rook on a bishop's diagonal", "7k/8/8/8/8/2b5/8/R6K w - - 0 1", 9},
        {"knight at the end of a rook's file", "3r3k/8/8/8/8/8/8/3N3K w - - 0 1", 6},
        {"bishop on a queen's diagonal", "7k/8/8/8/8/8/1q6/2B4K w - - 0 1", 6},
        {"knight behind a blocked rook's file", "3r3k/8/8/3p4/8/8/8/3N3K w - - 0 1", 0},
    };
    for (auto c : cases) {
        position p = fenPos(c.fen);
        EXPECT_EQ(threatExists(&p), c.expect) << c.what << ": " << c.fen;
    }
}

TEST(AttackMv, WhatTheLastMoveAttacks) {
    // Each position has black to move; the last move (white's) ended on the named square.
    const struct { const char *what, *fen, *last; int expect; } cases[] = {
        {"pawn attacks a knight", "4k3/8/8/3n4/4P3/8/8/4K3 b - - 0 1", "e3e4", 2},
        {"pawn attacks the king", "8/8/8/3k4/4P3/8/8/4K3 b - - 0 1", "e3e4", 2},
        {"pawn attacks only a pawn", "4k3/8/8/3p4/4P3/8/8/4K3 b - - 0 1", "e3e4", 0},
        {"knight forks a rook", "4k3/8/8/5r2/8/4N3/8/4K3 b - - 0 1", "g2e3", 2},
        {"knight attacks a loose bishop", "4k3/8/8/2b5/8/3N4/8/4K3 b - - 0 1", "b2d3", 1},
        {"knight attacks a defended pawn", "4k3/8/1p6/2p5/8/3N4/8/4K3 b - - 0 1", "b2d3", 0},
        {"bishop attacks a rook", "4k3/6r1/8/8/3B4/8/8/4K3 b - - 0 1", "e3d4", 2},
        {"bishop's line to the rook is blocked", "8/4k1r1/5p2/8/3B4/8/8/4K3 b - - 0 1", "e3d4", 0},
        {"bishop attacks a loose knight", "4k3/6n1/8/8/3B4/8/8/4K3 b - - 0 1", "e3d4", 1},
        {"rook attacks a queen", "3qk3/8/8/8/3R4/8/8/4K3 b - - 0 1", "a4d4", 2},
        {"rook attacks a loose bishop", "6k1/3b4/8/8/3R4/8/8/4K3 b - - 0 1", "a4d4", 1},
        {"queen attacks a loose rook", "4k3/8/8/8/r2Q4/8/8/4K3 b - - 0 1", "d1d4", 1},
        {"queen attacks only a queen", "4k3/8/8/8/q2Q4/8/8/4K3 b - - 0 1", "d1d4", 0},
        {"knight attacks a queen", "4k3/8/8/2q5/8/3N4/8/4K3 b - - 0 1", "b2d3", 2},
        {"rook's line to the queen is blocked", "3qk3/3p4/8/8/3R4/8/8/4K3 b - - 0 1", "a4d4", 0},
        {"rook attacks a defended bishop", "4k3/3b4/8/8/3R4/8/8/4K3 b - - 0 1", "a4d4", 0},
        {"queen attacks the king", "8/8/8/3k4/8/8/3Q4/4K3 b - - 0 1", "d1d2", 1},
        {"king move", "4k3/8/8/8/3r4/4K3/8/8 b - - 0 1", "e2e3", 0},
        {"first position of a game", "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e3e4", 0},
    };
    for (auto c : cases) {
        position p = fenPos("");
        ASSERT_TRUE(fenToPosition(&p, c.fen)) << "refused: " << c.fen;
        p.lastMove = mv(c.last);
        EXPECT_EQ(attackMv(&p), c.expect) << c.what << ": " << c.fen;
    }
    position p = fenPos("4k3/8/8/3n4/4P3/8/8/4K3 b - - 0 1");
    p.lastMove = 0;
    EXPECT_EQ(attackMv(&p), 0) << "after a null move";
}

}  // namespace

// Walks small move trees and checks, at every node, what must hold everywhere:
// incremental keys and scores against their from-scratch values, the board's
// invariants, and the special generators against genAll filtered by legality.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "check.h"
#include "testutil.h"

namespace {

// Two tests drive the same pair of checkers, checkBoard for the stored state and checkGenerators
// for the move lists. walk visits every legal line from each position below to a fixed depth,
// while RandomGames follows single long lines of random legal moves. Both set inCheck on the new
// position themselves after make. The ASSERT macros leave only the function they stand in, so
// callers test HasFatalFailure after the checkers and stop there.
const char *walkFens[] = {
    "",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "8/8/8/K2pP2r/8/8/8/7k w - d6 0 1",
    "8/8/8/5k2/2pP4/8/8/1B2K3 b - d3 0 1",
    "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",
    "4r2k/8/8/8/8/3n4/8/4K3 w - - 0 1",
    "4k3/8/8/8/8/3n4/8/4K3 w - - 0 1",
    "4k3/8/8/8/8/3n4/8/3QK3 w - - 0 1",
    "r3k2r/8/8/8/4r3/8/8/R3K2R w KQkq - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
};

// Makes each move on a scratch copy and keeps it if the side that moved is not left in check. With
// the king on a5, pawns on d5 and e5 and a rook on h5, taking en passant on d6 empties the fifth
// rank, so that capture is dropped. The result is sorted and a move listed twice counts once, so
// two results compare with == whatever order the generators used.
std::vector<move> legalOf(const position *p, const move *l, int n) {
    std::vector<move> out;
    position c;
    for (int i = 0; i < n; i++) {
        make(p, &c, l[i]);
        if (!fasterInCheck(&c, sideToMove(p))) out.push_back(l[i]);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// bb[c][0] must be the exact union of the six piece boards of colour c. u holds the boards seen so
// far, so a square set in two of them fails before the union is compared.
void checkBoard(const position *p) {
    for (int c = 0; c < 2; c++) {
        bitboard u = 0;
        for (int k = 1; k <= 6; k++) {
            ASSERT_EQ(u & p->bb[c][k], 0u);
            u |= p->bb[c][k];
        }
        ASSERT_EQ(u, p->bb[c][0]);
        ASSERT_EQ(__builtin_popcountll(p->bb[c][KING]), 1);
    }
    ASSERT_EQ(p->bb[0][0] & p->bb[1][0], 0u);
    ASSERT_EQ(p->key, slowHash(p)) << fenOf(p);
    ASSERT_EQ(p->pawnKey, slowPsHash(p)) << fenOf(p);
    ASSERT_EQ(p->sc, getSC(p)) << fenOf(p);
    ASSERT_EQ(p->stage, getSTAGE(p)) << fenOf(p);
    ASSERT_EQ(fastInCheck(p, 0), fasterInCheck(p, 0));
    ASSERT_EQ(fastInCheck(p, 1), fasterInCheck(p, 1));
}

void checkGenerators(const position *p) {
    move all[MAX_GEN_ALL], l[MAX_GEN_ALL];
    int n = genAll(p, all);
    std::vector<move> legal = legalOf(p, all, n);
    int s = sideToMove(p);
    if (fasterInCheck(p, s)) {
        // Every legal evasion must be among the evasions; under-promotions are left out by design.
        std::vector<move> evasions;
        for (move m : legal)
            if (mvType(m) < MT_PROMO_N) evasions.push_back(m);
        // genOut has filled l by the time legalOf's body reads it. Its list may hold illegal
        // moves, and evasions is still sorted because it was picked in order from legal.
        ASSERT_EQ(legalOf(p, l, genOut(p, l)), evasions) << fenOf(p);
    }
    // Captures: exactly the captures, en-passant captures and queen promotions of genAll.
    std::vector<move> caps, want;
    for (int i = 0, m = genCaps(p, l); i < m; i++) caps.push_back(l[i]);
    for (int i = 0; i < n; i++) {
        move m = all[i];
        // A pawn on d7 taking on c8 and becoming a knight passes this test, but the type test
        // below drops it. Neither list is filtered for legality.
        if ((p->bb[s ^ 1][0] >> mvTo(m) & 1) || mvType(m) == MT_EP || mvType(m) == MT_PROMO_Q)
            if (mvType(m) < MT_PROMO_N) want.push_back(m);
    }
    std::sort(caps.begin(), caps.end());
    std::sort(want.begin(), want.end());
    ASSERT_EQ(caps, want) << fenOf(p);
    // Captures and checks: every capture, and every direct check by a plain move or pawn step.
    std::vector<move> cc;
    for (int i = 0, m = genCapsChecks(p, l); i < m; i++) cc.push_back(l[i]);
    std::sort(cc.begin(), cc.end());
    // Only inclusion is tested, so genCapsChecks may return further moves.
    for (move m : want) ASSERT_TRUE(std::binary_search(cc.begin(), cc.end(), m)) << fenOf(p) << " " << m;
    for (move m : legal)
        if (mvType(m) <= MT_DOUBLE && couldBeCheck(p, m)) {
            ASSERT_TRUE(std::binary_search(cc.begin(), cc.end(), m)) << fenOf(p) << " " << m;
        }
    // Every generated move passes pslegal except en passant, which it never accepts.
    for (int i = 0; i < n; i++)
        ASSERT_EQ(pslegal(p, all[i]), mvType(all[i]) != MT_EP) << fenOf(p) << " " << all[i];
}

void walk(const position *p, int depth) {
    checkBoard(p);
    if (::testing::Test::HasFatalFailure()) return;
    checkGenerators(p);
    if (::testing::Test::HasFatalFailure() || depth == 0) return;
    position c;
    // The null move is tried only out of check; its board is checked but not walked further.
    if (!p->inCheck) {
        make(p, &c, 0);
        checkBoard(&c);
    }
    move l[MAX_GEN_ALL];
    int n = genAll(p, l);
    for (int i = 0; i < n; i++) {
        make(p, &c, l[i]);
        if (fasterInCheck(&c, sideToMove(p))) continue;
        // The child's walk reads inCheck to decide on the null move, so it is set before
        // descending.
        c.inCheck = fasterInCheck(&c, sideToMove(&c));
        walk(&c, depth - 1);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace

TEST(GenWalk, KeysScoresAndGeneratorsHoldAtEveryNode) {
    for (const char *fen : walkFens) {
        position p = evalPos(fen);
        SCOPED_TRACE(fen);
        walk(&p, 3);
        if (HasFatalFailure()) return;
    }
}

// Random games reach many more checks than the small trees above.
TEST(GenWalk, RandomGames) {
    initEngineTables();
    uint64_t seed = 12345;
    auto next = [&seed]() {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return seed;
    };
    // 400 plies need 401 positions, since ply n writes line[n + 1].
    static position line[401];
    int checks = 0;
    for (int game = 0; game < 1000; game++) {
        line[0] = fenPos(walkFens[game % (sizeof walkFens / sizeof *walkFens)]);
        // checkBoard compares both fields at n = 0, before any make has updated them.
        line[0].sc = getSC(&line[0]);
        line[0].stage = getSTAGE(&line[0]);
        for (int n = 0; n < 400; n++) {
            const position *p = &line[n];
            checkBoard(p);
            checkGenerators(p);
            if (HasFatalFailure()) return;
            checks += p->inCheck;
            move l[MAX_GEN_ALL];
            std::vector<move> legal = legalOf(p, l, genAll(p, l));
            if (legal.empty()) break;
            // legal is sorted and the seed fixed, so the games do not depend on the order genAll
            // lists moves in.
            make(p, &line[n + 1], legal[next() % legal.size()]);
            line[n + 1].inCheck = fasterInCheck(&line[n + 1], sideToMove(&line[n + 1]));
            if (!line[n + 1].bb[0][PAWN] && !line[n + 1].bb[1][PAWN] && n > 100) break;
        }
    }
    // Guards the evasion branch of checkGenerators against being reached too rarely.
    EXPECT_GT(checks, 1000);
}

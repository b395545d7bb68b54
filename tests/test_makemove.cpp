// Make: the child position's boards, keys, score and stage after every kind of
// move, and the faults it logs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testutil.h"

namespace {

move mv(const char *text) {
    return newMove((text[0] - 'a') + 8 * (text[1] - '1'), (text[2] - 'a') + 8 * (text[3] - '1'), 0);
}

}  // namespace

TEST(Make, DoubleStepSetsEnPassantOnlyBesideAnEnemyPawn) {
    position p = fenPos(""), c;
    make(&p, &c, newMove(E2, E4, MT_DOUBLE));
    EXPECT_EQ(c.epBits, 0u);
    position q = fenPos("rnbqkbnr/ppp1pppp/8/8/3p4/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    make(&q, &c, newMove(E2, E4, MT_DOUBLE));
    EXPECT_EQ(c.epBits, 1ULL << E3);
    EXPECT_EQ(c.key, slowHash(&c));
    // A pawn on the other edge does not count as beside h4.
    position r = fenPos("4k3/8/8/8/p7/8/7P/4K3 w - - 0 1");
    make(&r, &c, newMove(H2, H4, MT_DOUBLE));
    EXPECT_EQ(c.epBits, 0u);
}

TEST(Make, Castling) {
    position p = fenPos("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"), c;
    make(&p, &c, 12550);
    EXPECT_EQ(c.bb[WHITE][ROOK], (1ULL << A1) | (1ULL << F1));
    EXPECT_EQ(c.bb[WHITE][KING], 1ULL << G1);
    EXPECT_EQ(c.castle, p.castle | 0xf0ULL);
    EXPECT_EQ(c.key, slowHash(&c));
    EXPECT_EQ(c.moved, KING);
    make(&p, &c, 12546);
    EXPECT_EQ(c.bb[WHITE][ROOK], (1ULL << D1) | (1ULL << H1));
    position b = fenPos("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
    make(&b, &c, 16186);
    EXPECT_EQ(c.bb[BLACK][ROOK], (1ULL << D8) | (1ULL << H8));
    EXPECT_EQ(c.key, slowHash(&c));
}

TEST(Make, TakingARookOnItsHomeSquareEndsThatCastlingRight) {
    position p = fenPos("r3k2r/8/8/8/8/6n1/8/R3K2R b KQkq - 0 1"), c;
    make(&p, &c, newMove(G3, H1, MT_NORMAL));
    EXPECT_EQ(c.captured, ROOK);
    EXPECT_EQ(c.castle, p.castle | (1ULL << G3) | (1ULL << H1));
    EXPECT_EQ(c.key, slowHash(&c));
    move l[2];
    EXPECT_EQ(texts(l, genCastling(&c, WHITE, l)), "e1c1/3");
}

// Bit 15 of a move word is always 0; a word that has it set must not index past
// the promotion table: it is played as a plain move.
TEST(Make, WordWithBit15SetIsNoPromotion) {
    position p = fenPos(""), c;
    make(&p, &c, newMove(E2, E3, MT_PROMO_Q) | 0x8000);
    EXPECT_EQ(c.bb[WHITE][PAWN], p.bb[WHITE][PAWN] ^ (1ULL << E2) ^ (1ULL << E3));
    EXPECT_EQ(c.bb[WHITE][QUEEN], p.bb[WHITE][QUEEN]);
    EXPECT_EQ(c.key, slowHash(&c));
}

TEST(Make, PromotionCaptureAndEnPassant) {
    position p = fenPos("rn2k3/1P6/8/8/8/8/8/4K3 w - - 0 1"), c;
    p.stage = getSTAGE(&p);
    p.sc = getSC(&p);
    make(&p, &c, newMove(B7, A8, MT_PROMO_Q));
    EXPECT_EQ(c.stage, p.stage + 6 - 2);
    EXPECT_EQ(c.captured, ROOK);
    EXPECT_EQ(c.moved, PAWN);
    EXPECT_EQ(c.bb[WHITE][QUEEN], 1ULL << A8);
    EXPECT_EQ(c.bb[WHITE][PAWN], 0u);
    EXPECT_EQ(c.bb[BLACK][ROOK], 0u);
    EXPECT_EQ(c.sc, getSC(&c));
    EXPECT_EQ(c.pawnKey, slowPsHash(&c));

    position e = fenPos("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    make(&e, &c, newMove(E5, D6, MT_EP));
    EXPECT_EQ(c.captured, 0);
    EXPECT_EQ(c.bb[BLACK][PAWN], 0u);
    EXPECT_EQ(c.bb[WHITE][PAWN], 1ULL << D6);
    EXPECT_EQ(c.key, slowHash(&c));
    EXPECT_EQ(c.pawnKey, slowPsHash(&c));
}

namespace {

// Makes the move and returns what that wrote to the log.
std::string logOf(const position *p, move m, position *child) {
    return loggedBy([&] { make(p, child, m); });
}

}  // namespace

TEST(Make, FaultPathsAreLogged) {
    position p = fenPos(""), c;
    uint64_t before = mainTables.nodecount;
    std::string log = logOf(&p, mv("e4e5"), &c);
    EXPECT_EQ(mainTables.nodecount, before + 1);
    EXPECT_NE(log.find("\n ILLEGAL MOVE IN SEARCH\n  move in question: e4e5"), std::string::npos) << log;
    EXPECT_NE(log.find("CTM = 0"), std::string::npos) << log;
    EXPECT_EQ(c.moved, NOPIECE);
    // The child is still a sound board: nothing moved, the other side to move.
    EXPECT_EQ(c.ctm, 1);
    EXPECT_EQ(c.key, slowHash(&c));

    // A king capture is reported and carried out.
    position k{};
    std::memset(&k, 0, sizeof k);
    fenToPosition(&k, "4k3/8/8/8/8/8/8/4K2R w - - 0 1");
    k.bb[BLACK][KING] = 1ULL << H8;
    k.bb[BLACK][ALL] = 1ULL << H8;
    k.key = slowHash(&k);
    k.pawnKey = slowPsHash(&k);
    log = logOf(&k, mv("h1h8"), &c);
    EXPECT_NE(log.find("ERROR: king capture here\n"), std::string::npos) << log;
    EXPECT_EQ(c.captured, KING);
    EXPECT_EQ(c.bb[BLACK][ALL], 0u);
}

#include <gtest/gtest.h>

#include "mt.h"
#include "testutil.h"

TEST(Mt19937, ReferenceOutputs) {
    // First outputs of the reference generator for its own example seed.
    init_genrand(5489U);
    EXPECT_EQ(genrand_int32(), 3499211612U);
    EXPECT_EQ(genrand_int32(), 581869302U);
    EXPECT_EQ(genrand_int32(), 3890346734U);
    for (int i = 3; i < 9999; i++) genrand_int32();
    EXPECT_EQ(genrand_int32(), 4123659995U);   // the 10000th output
}

TEST(Keys, TableValues) {
    initEngineTables();
    EXPECT_EQ(zob[0], 0x1c0867aae28e2863ULL);
    EXPECT_EQ(zob[1], 0xee11691d1ec27407ULL);
    EXPECT_EQ(zob[512], 0x7341bf5684b53c45ULL);
    EXPECT_EQ(pzob[64], 0x827d2602ee7c88a7ULL);
    for (int i = 0; i < 1024; i++) {
        int kind = (i >> 6) & 7;
        if (kind != PAWN && kind != KING) EXPECT_EQ(pzob[i], 0u) << i;
        else EXPECT_NE(pzob[i], 0u) << i;
    }
}

TEST(Keys, StartPositionAndFirstMove) {
    position p = fenPos("");
    EXPECT_EQ(p.castle, 0x6e0000000000006eULL);
    EXPECT_EQ(p.key, 0xc639329148301b12ULL);
    EXPECT_EQ(p.pawnKey, 0x5a2ffb2813a338a5ULL);
    position c;
    ASSERT_EQ(algMake(&p, &c, "e2e4"), 1);
    EXPECT_EQ(c.epBits, 0u);
    EXPECT_EQ(c.key, 0x22939879e2f74bd3ULL);
}

TEST(Keys, CastleTerm) {
    struct { uint64_t castle, term; } cases[] = {
        {0xff000000000000ffULL, 0x19000008bc3fa019ULL},   // no rights at all
        {0x6e0000000000006eULL, 0},                       // all four rights
        {0x6e0000000000006fULL, 0},                       // "K" and all black rights
    };
    for (auto &c : cases) EXPECT_EQ(castleTerm(c.castle), c.term) << std::hex << c.castle;
}

TEST(Keys, NullMoveFlipsSideEntryOnly) {
    position p = fenPos("rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 2");
    ASSERT_NE(p.epBits, 0u);
    position c;
    make(&p, &c, 0);
    EXPECT_EQ(c.key, p.key ^ zob[0] ^ zob[1] ^ zob[512 + D3]);
    EXPECT_EQ(c.epBits, 0u);
    EXPECT_EQ(c.inCheck, 0);
    EXPECT_EQ(c.castle, p.castle);
    EXPECT_EQ(c.ctm, p.ctm + 1);
    for (int col = 0; col < 2; col++)
        for (int k = 0; k < 7; k++) EXPECT_EQ(c.bb[col][k], p.bb[col][k]);
    EXPECT_EQ(c.key, slowHash(&c));
}

// keyAfter, which the search uses to fetch memory ahead, must name the key that make
// gives the child, for every kind of move: castling both ways, en passant, double steps
// with and without an enemy pawn beside them, promotions with and without capture,
// captures that take away castling rights, and the null move.
TEST(Keys, KeyAfterMatchesMake) {
    const char *fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbqkb1r/pp1p1ppp/4pn2/2pP4/8/8/PPP1PPPP/RNBQKBNR w KQkq c6 0 1",
        "4k3/8/8/8/1p1p4/8/P1P1P3/4K3 w - - 0 1",
        "r3k2r/1P6/8/8/8/8/6p1/R3K2R b KQkq - 0 1",
    };
    for (const char *fen : fens) {
        position p = fenPos(fen), c;
        move l[MAX_GEN_ALL];
        int n = genAll(&p, l);
        ASSERT_GT(n, 5) << fen;
        for (int i = 0; i < n; i++) {
            make(&p, &c, l[i]);
            EXPECT_EQ(keyAfter(&p, l[i]), c.key) << fen << " " << moveText(l[i]);
        }
        make(&p, &c, 0);
        EXPECT_EQ(keyAfter(&p, 0), c.key) << fen << " null move";
    }
}

/*
 * Checks the engine's attack tables for sliding pieces against a slow walk over the board. For
 * each of four lines through a square, the occupancy on that line times a multiplier, shifted
 * right by 58, gives an index from 0 to 63 into a table of square lists and a parallel table of
 * bitboards. The lists are compared with the walk and the bitboards with the lists, so trust in
 * the bitboards rests on both tests. Other tests pin known values. Each test calls
 * initEngineTables before it reads a table.
 */
#include <gtest/gtest.h>

#include "testutil.h"

namespace {

// Both directions of each line as file step and rank step. The order ne, nw, ns, ew must match
// that of lines below, since one index selects from both.
const int dirs[4][2][2] = {
    {{1, 1}, {-1, -1}}, {{-1, 1}, {1, -1}}, {{0, 1}, {0, -1}}, {{1, 0}, {-1, 0}}};

// Reached squares along one line, walked square by square.
bitboard walk(int s, int l, bitboard occ) {
    bitboard m = 0;
    for (auto &d : dirs[l]) {
        for (int f = (s & 7) + d[0], r = (s >> 3) + d[1]; f >= 0 && f < 8 && r >= 0 && r < 8;
             f += d[0], r += d[1]) {
            // The square is added before the blocker test, so the first occupied square counts as
            // reached. The walk starts one step away, so a piece on s itself has no effect.
            m |= 1ULL << (r * 8 + f);
            if (occ >> (r * 8 + f) & 1) break;
        }
    }
    return m;
}

struct Line {
    bitboard *mask;
    const uint64_t *magic;
    attackList (*mob)[64];
    bitboard (*bits)[64];
};

Line lines[4] = {{neDiag, neMagic, neMob, neBits}, {nwDiag, nwMagic, nwMob, nwBits},
                 {nsOrth, nsMagic, nsMob, nsBits}, {ewOrth, ewMagic, ewMob, ewBits}};

// Turns a list into a bitboard: a[0] holds the count and the squares follow from a[1]. The strict
// order also rules out duplicates, which the OR would hide.
bitboard listBits(attackList a) {
    bitboard b = 0;
    for (int k = 1; k <= a[0]; k++) {
        if (k > 1) {
            EXPECT_LT(a[k - 1], a[k]) << "list not ascending";
        }
        b |= 1ULL << a[k];
    }
    return b;
}

}  // namespace

TEST(AttackTables, EverySubsetOfEveryLineFindsItsList) {
    initEngineTables();
    for (int l = 0; l < 4; l++)
        for (int s = 0; s < 64; s++) {
            bitboard mask = lines[l].mask[s], sub = 0;
            // The masks run right to the board edge. A file thus has 7 mask squares and 128
            // subsets for 64 indices, so subsets that share an index must reach the same squares.
            EXPECT_EQ(mask, walk(s, l, 0));
            do {
                // Occupancy off the line and on s itself must not change the index.
                bitboard noise = 0x9d3b5f1e2c4a6b8dULL & ~mask;
                int i = int(((sub & mask) * lines[l].magic[s]) >> 58);
                int j = int((((sub | noise) & mask) * lines[l].magic[s]) >> 58);
                ASSERT_EQ(i, j);
                ASSERT_EQ(listBits(lines[l].mob[s][i]), walk(s, l, sub))
                    << "line " << l << " square " << s << " occ " << std::hex << sub;
                // Steps through every subset of the mask: for mask 101 in binary, sub goes 000,
                // 001, 100, 101 and back to 000, which ends the loop. An empty mask still gets its
                // one turn.
                sub = (sub - mask) & mask;
            } while (sub);
        }
}

// Goes through all 64 indices, including those that no occupancy produces, so unused entries must
// agree as well.
TEST(AttackTables, BitboardAndListFormsAgreeEverywhere) {
    initEngineTables();
    for (int l = 0; l < 4; l++)
        for (int s = 0; s < 64; s++)
            for (int i = 0; i < 64; i++)
                ASSERT_EQ(lines[l].bits[s][i], listBits(lines[l].mob[s][i])) << l << " " << s << " " << i;
}

// The long-known values of a1 and b1, all eight of them, nw of a1 included although
// its line is empty and any value would do there.
TEST(AttackTables, KnownMultipliersForA1AndB1) {
    initEngineTables();
    const struct { const char *line; const uint64_t *magic; uint64_t a1, b1; } known[] = {
        {"ne", neMagic, 0x897bb6fbf7ef7ff8ULL, 0x804118210410000ULL},
        {"nw", nwMagic, 0x10002040a0002024ULL, 0xeb7a6f569242f747ULL},
        {"ns", nsMagic, 0x524c406011804900ULL, 0x818400420021000ULL},
        {"ew", ewMagic, 0x204010900088200ULL, 0x204400080201240ULL},
    };
    for (const auto &k : known) {
        EXPECT_EQ(k.magic[A1], k.a1) << k.line << " a1";
        EXPECT_EQ(k.magic[B1], k.b1) << k.line << " b1";
    }
}

TEST(AttackTables, EmptyBoardCounts) {
    initEngineTables();
    for (int s = 0; s < 64; s++) {
        EXPECT_EQ(nsMob[s][nsIndex(s, 0)][0], 7);
        EXPECT_EQ(ewMob[s][ewIndex(s, 0)][0], 7);
        int diag = neMob[s][neIndex(s, 0)][0] + nwMob[s][nwIndex(s, 0)][0];
        // In a corner one diagonal is empty and the other has 7 squares; from the four centre
        // squares they make 13 together.
        if (s == A1 || s == H1 || s == A8 || s == H8) {
            EXPECT_EQ(diag, 7);
        }
        if (s == D4 || s == E4 || s == D5 || s == E5) {
            EXPECT_EQ(diag, 13);
        }
    }
    attackList d4 = nsMob[D4][nsIndex(D4, 0)];
    // The count, then the squares from low to high on both sides of d4, which is itself left out.
    const int8_t want[] = {7, D1, D2, D3, D5, D6, D7, D8};
    for (int k = 0; k < 8; k++) EXPECT_EQ(d4[k], want[k]);
}

TEST(AttackTables, RookOnA1BlockedNorth) {
    initEngineTables();
    // a2 stops the rook and is reached, while a5 behind it changes nothing. 0xfe is b1 to h1.
    bitboard occ = (1ULL << A1) | (1ULL << A2) | (1ULL << A5);
    EXPECT_EQ(nsBits[A1][nsIndex(A1, occ)], 1ULL << A2);
    EXPECT_EQ(ewBits[A1][ewIndex(A1, occ)], 0xfeULL);
    EXPECT_EQ(orthAttacks(A1, occ), 0xfeULL | (1ULL << A2));
}

TEST(AttackTables, FixedTables) {
    initEngineTables();
    // The squares strictly between two others, here b2 to g7, the same in either order; 0 when
    // they share no line or nothing lies between.
    EXPECT_EQ(bet[A1][H8], 0x0040201008040200ULL);
    EXPECT_EQ(bet[H8][A1], 0x0040201008040200ULL);
    EXPECT_EQ(bet[B1][C3], 0u);   // knight jump
    EXPECT_EQ(bet[E4][E4], 0u);
    EXPECT_EQ(bet[E4][E5], 0u);   // neighbours
    EXPECT_EQ(bet[A1][H1], 0x7eULL);
    EXPECT_EQ(bet[A1][B3], 0u);
    EXPECT_EQ(nATT[A1], (1ULL << B3) | (1ULL << C2));
    EXPECT_EQ(kATT[A1], (1ULL << A2) | (1ULL << B1) | (1ULL << B2));
    EXPECT_EQ(__builtin_popcountll(nATT[D4]), 8);
    EXPECT_EQ(__builtin_popcountll(kATT[E4]), 8);
    EXPECT_EQ(nwDiag[A1], 0u);
    EXPECT_EQ(nwDiag[H8], 0u);
    // The whole e-file, e4 included.
    EXPECT_EQ(superF[E4], 0x1010101010101010ULL);
    EXPECT_EQ(super[A1], superD[A1] | superO[A1]);
    EXPECT_TRUE(superD[D4] >> D4 & 1);
    // The neighbouring files ahead of the pawn's square: d5 to d8 and f5 to f8 for White, ranks 1
    // to 3 for Black. On the a-file only the b-file remains.
    EXPECT_EQ(pInhibitor[WHITE][E4], 0x2828282800000000ULL);
    EXPECT_EQ(pInhibitor[BLACK][E4], 0x282828ULL);
    EXPECT_EQ(pInhibitor[WHITE][A2], 0x0202020202020000ULL);
    // Ranks are counted from each side's own edge, so Black's first is rank 8 and its seventh is
    // rank 2.
    EXPECT_EQ(rnk1[WHITE], 0xffULL);
    EXPECT_EQ(rnk1[BLACK], 0xff00000000000000ULL);
    EXPECT_EQ(rnk7[WHITE], 0x00ff000000000000ULL);
    EXPECT_EQ(rnk7[BLACK], 0xff00ULL);
}

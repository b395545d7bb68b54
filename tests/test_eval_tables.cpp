// The derived evaluation tables built from the default weights.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "eval.h"
#include "testutil.h"

namespace {

// One expected table entry: got is copied when the row is built, so a row array has to be built
// inside the test body, after SetUp has filled the tables.
struct pairRow {
    const char *what;
    scorePair got;
    int mid, end;
};

// Unpacks each pair and compares the two halves apart, so a failure names the entry and shows
// which half is off. A mismatch does not stop the remaining rows.
void expectPairs(const pairRow *rows, size_t n) {
    for (size_t i = 0; i < n; i++) {
        EXPECT_EQ(getMidVal(rows[i].got), rows[i].mid) << rows[i].what;
        EXPECT_EQ(getEndVal(rows[i].got), rows[i].end) << rows[i].what;
    }
}

// Googletest makes a new fixture for each TEST_F, so the tables are initialised again before every
// one of them and must come out the same each time. The arithmetic test below uses plain TEST
// because it reads no table.
class EvalTables : public ::testing::Test {
protected:
    void SetUp() override { initEngineTables(); }
};

}  // namespace

TEST(ScorePairOps, MulNegAndRounding) {
    // MUL works lane by lane: -15 * 30 = -450 and -15 * 12 = -180. Mixed signs matter here, since
    // a borrow from one half must not leak into the other.
    scorePair p = MUL(W2(-15, -15), W2(30, 12));
    EXPECT_EQ(getMidVal(p), -450);
    EXPECT_EQ(getEndVal(p), -180);
    // A lane that overflows keeps its low 31 bits and leaves the other alone.
    scorePair big = MUL(W2(1 << 19, 3), W2(1 << 11, -2));
    // 2^19 * 2^11 = 2^30, which is the top bit of a 31-bit lane, so it reads back as -2^30.
    EXPECT_EQ(getMidVal(big), int32_t(0xc0000000u));
    EXPECT_EQ(getEndVal(big), -6);
    EXPECT_EQ(getMidVal(spScale(W2(-30, -60), 3)), -90);
    EXPECT_EQ(getEndVal(spScale(W2(-30, -60), 3)), -180);

    // Halves round away from zero on both sides: 45.5 becomes 46 and -1.5 becomes -2, where plain
    // integer division would give 45 and -1.
    const int d10[][2] = {{455, 46}, {-345, -35}, {5, 1}, {4, 0}, {-4, 0}, {-5, -1}, {-15, -2}, {0, 0}};
    for (auto &c : d10) EXPECT_EQ(div10(c[0]), c[1]) << c[0];
    // The halves are exact in binary, so 2.5 and -0.5 test the tie itself; rounding ties to even
    // would give 2 and 0.
    const double r[][2] = {{2.5, 3}, {-2.5, -3}, {2.49, 2}, {-2.49, -2}, {0.0, 0}, {-0.5, -1}};
    for (auto &c : r) EXPECT_EQ(diRound(c[0]), int(c[1])) << c[0];

    // div24 in whole numbers against the division in doubles that it stands for: every
    // value near 0, the halves on both sides, and the ends of the 32-bit range.
    auto byDoubles = [](int x) {
        // Negative values are mirrored, rounded and negated, so -12 gives -(0.5 + 0.5) = -1. The
        // conversion to double comes before the minus sign because -INT32_MIN does not fit an int.
        return x >= 0 ? int(std::trunc(x / 24.0 + 0.5)) : -int(std::trunc(-double(x) / 24.0 + 0.5));
    };
    std::vector<int> xs;
    for (int x = -5000; x <= 5000; x++) xs.push_back(x);
    // k runs 1, 4, 13, 40 and so on, staying below 2^31 / 24. With d from -13 to 13 each multiple
    // of 24 is tested past the halves at 12 on either side. The sums are made in 64 bits and still
    // fit an int when cast.
    for (int64_t k = 1; k < (int64_t(1) << 31) / 24; k = k * 3 + 1)
        for (int64_t d = -13; d <= 13; d++) {
            xs.push_back(int(24 * k + d));
            xs.push_back(int(-24 * k + d));
        }
    // INT32_MAX - 12 is the last value to which 12 can be added within an int, and INT32_MIN + 12
    // the first from which it can be subtracted, so these inputs straddle the points where
    // rounding by adding a half first would overflow.
    for (int x : {INT32_MIN, INT32_MIN + 1, INT32_MIN + 12, INT32_MAX - 12, INT32_MAX - 11, INT32_MAX})
        xs.push_back(x);
    // ASSERT stops at the first bad value; EXPECT could print thousands of failures.
    for (int x : xs) ASSERT_EQ(div24(x), byDoubles(x)) << x;
    EXPECT_EQ(div24(12), 1);
    EXPECT_EQ(div24(11), 0);
    EXPECT_EQ(div24(-12), -1);
    EXPECT_EQ(div24(-11), 0);
}

TEST_F(EvalTables, PieceSquareValues) {
    // Black's entries are negative, so adding up the entries of all pieces gives White minus
    // Black. Kinds 0 and 7 are no piece and must add nothing.
    const pairRow rows[] = {
        {"P e4", pst[WHITE][PAWN][E4], 990, 1140},     {"P e2", pst[WHITE][PAWN][E2], 930, 1110},
        {"P d7", pst[WHITE][PAWN][D7], 1070, 1180},    {"p e5", pst[BLACK][PAWN][E5], -990, -1140},
        {"N a1", pst[WHITE][KNIGHT][A1], 2950, 3720},  {"N e4", pst[WHITE][KNIGHT][E4], 3490, 3936},
        {"B c1", pst[WHITE][BISHOP][C1], 3288, 3858},  {"R a1", pst[WHITE][ROOK][A1], 4836, 6400},
        {"Q d1", pst[WHITE][QUEEN][D1], 10016, 12016}, {"K g1", pst[WHITE][KING][G1], -24, -960},
        {"K e1", pst[WHITE][KING][E1], -636, -768},
        // Black gets minus White's value on the square mirrored top to bottom.
        {"n a8", pst[BLACK][KNIGHT][A8], -2950, -3720}, {"k g8", pst[BLACK][KING][G8], 24, 960},
        {"kind 0", pst[WHITE][0][E4], 0, 0},             {"kind 7", pst[BLACK][7][E4], 0, 0},
    };
    expectPairs(rows, sizeof rows / sizeof rows[0]);
    for (int kind = PAWN; kind <= KING; kind++)
        for (int s = 0; s < 64; s++) {
            // s ^ 56 flips the rank and keeps the file: e4 is 28 and becomes 36, e5. In the same
            // way s ^ 7 flips the file, so e4 becomes 27, d4.
            EXPECT_EQ(pst[BLACK][kind][s ^ 56], spNeg(pst[WHITE][kind][s])) << kind << " " << s;
            // Every shape is symmetric between the wings.
            EXPECT_EQ(pst[WHITE][kind][s], pst[WHITE][kind][s ^ 7]) << kind << " " << s;
        }
    const int maxVals[8] = {0, 115, 390, 390, 640, 1210, 0, 0};
    for (int k = 0; k < 8; k++) EXPECT_EQ(maxPceVals[k], maxVals[k]) << k;
}

TEST_F(EvalTables, IslandsCountRunsOfFiles) {
    // The index has one bit per file, and each run of set bits after the first costs 30 and 60.
    // 0b11011011 has three runs, so it gives -60 and -120. An empty mask must give 0, not a bonus
    // for being one run short, and the two edge files do not join up.
    const struct {
        int mask, mid, end;
    } rows[] = {{0, 0, 0},           {0b1, 0, 0},           {0b101, -30, -60},   {0b10101, -60, -120},
                {0b1010101, -90, -180}, {0xff, 0, 0},       {0b01111110, 0, 0}, {0b10000001, -30, -60},
                {0b11011011, -60, -120}};
    for (auto &r : rows) {
        EXPECT_EQ(getMidVal(isle[r.mask]), r.mid) << r.mask;
        EXPECT_EQ(getEndVal(isle[r.mask]), r.end) << r.mask;
    }
}

TEST_F(EvalTables, MobilityCurves) {
    // Each curve crosses zero at its own count, 6 for n, 7 for b, 8 for r and 14 for q; fewer
    // moves give a penalty and more a bonus.
    const pairRow rows[] = {
        {"n 0", n_mob_x[0], -480, -414},  {"n 6", n_mob_x[6], 0, 0},      {"n 8", n_mob_x[8], 109, 94},
        {"n 15", n_mob_x[15], 420, 362},  {"b 0", b_mob_x[0], -532, -532}, {"b 7", b_mob_x[7], 0, 0},
        {"b 15", b_mob_x[15], 360, 360},  {"r 0", r_mob_x[0], -274, -549}, {"r 8", r_mob_x[8], 0, 0},
        {"r 15", r_mob_x[15], 145, 290},  {"q 0", q_mob_x[0], -384, -555}, {"q 14", q_mob_x[14], 0, 0},
        {"q 31", q_mob_x[31], 250, 361},
    };
    expectPairs(rows, sizeof rows / sizeof rows[0]);
    // Strictly rising everywhere: each extra move is worth something.
    for (int i = 1; i < 16; i++) {
        // The comparison is strict, so it also fails if rounding gives two neighbouring entries
        // the same value.
        EXPECT_GT(getMidVal(n_mob_x[i]), getMidVal(n_mob_x[i - 1])) << i;
        EXPECT_GT(getEndVal(r_mob_x[i]), getEndVal(r_mob_x[i - 1])) << i;
    }
    for (int i = 1; i < 32; i++) EXPECT_GT(getMidVal(q_mob_x[i]), getMidVal(q_mob_x[i - 1])) << i;
    EXPECT_DOUBLE_EQ(mobCalc(0, 6, 58), 0.0);
    // The rise of 480 from 0 to 6 equals the middlegame step from n_mob_x[0] to n_mob_x[6] above.
    EXPECT_DOUBLE_EQ(mobCalc(6, 6, 58), 480.0);
}

TEST_F(EvalTables, KingAttackDistanceAndSideToMove) {
    // From index 2 the values follow 5 * (i - 2)^2: index 6 gives 5 * 16 = 80. Indexes 0 and 1
    // stay at 0 although the square would rise again there.
    const int kmid[] = {0, 0, 0, 5, 20, 45, 80};
    for (int i = 0; i < 7; i++) EXPECT_EQ(kstab[i], W2(kmid[i], 0)) << i;
    // 5 * 39^2 = 7605 is the last step of the curve; index 42 would be 8000 but is held at this
    // cap.
    EXPECT_EQ(kstab[41], W2(7605, 0));
    for (int i = 42; i < 96; i++) EXPECT_EQ(kstab[i], W2(7605, 0)) << i;

    // Only the endgame half is used, and it falls to nothing at distance 7.
    const int dist[8] = {390, 270, 180, 120, 90, 60, 30, 0};
    for (int d = 0; d < 8; d++) EXPECT_EQ(distBon[d], W2(0, dist[d])) << d;

    // A straight line from 20 at index 0 to 90 at index 24, rounded: index 1 is 22.9, so 23, and
    // index 12 is 20 + 35 = 55. From 24 on it stays flat.
    const int stm[] = {20, 23, 26};
    for (int i = 0; i < 3; i++) EXPECT_EQ(spb[i], stm[i]) << i;
    EXPECT_EQ(spb[12], 55);
    EXPECT_EQ(spb[23], 87);
    for (int i = 24; i < 64; i++) EXPECT_EQ(spb[i], 90) << i;
}

TEST_F(EvalTables, CountTablesAndShelter) {
    // Several entries are a weight times the index: pthreat 17 is 17 * 72 and 17 * 120, pmob 8 is
    // 8 * 36 and 8 * 115. Index 9 of pdoubled and nwp is past the eight pawns a side can have and
    // must be zero.
    const pairRow rows[] = {
        {"pdoubled 2", pdoubledA[2], -100, -160}, {"pdoubled 9", pdoubledA[9], 0, 0},
        {"nwp 0", nwpA[0], -125, -125},           {"nwp 8", nwpA[8], 75, 75},
        {"nwp 9", nwpA[9], 0, 0},                 {"rwp 0", rwpA[0], 125, 125},
        {"bwp 3", bwpA[3], 60, 60},               {"Nbwp 3", NbwpA[3], -60, -60},
        {"pmob 8", pmobA[8], 288, 920},           {"isoo 1", isooA[1], -140, -170},
        {"pthreat 17", pthreatA[17], 1224, 2040}, {"predundant 2", predundantA[2], 20, 20},
        {"ksDef 1", ksDef[1], 270, 0},            {"ksDef 4", ksDef[4], 50, 0},
        {"ksAtt 4", ksAtt[4], 130, 0},            {"ksAtt 5", ksAtt[5], 450, 0},
        {"ks3m 7", ks3m[7], -240, 0},
    };
    expectPairs(rows, sizeof rows / sizeof rows[0]);
}

TEST_F(EvalTables, PassedPawnBonusByRank) {
    // Between the empty end ranks the steps grow evenly: the middlegame half adds 100, 200, 300
    // and 400 to 14, the endgame half 160, 320, 480 and 640 to 23.
    const int A[8][2] = {{0, 0}, {14, 23}, {14, 23}, {114, 183}, {314, 503}, {614, 983}, {1014, 1623}, {0, 0}};
    for (int s = 0; s < 64; s++) {
        int r = s >> 3;
        EXPECT_EQ(pp[WHITE][s], W2(A[r][0], A[r][1])) << s;
        // Black advances toward rank index 0, so its row is read from the other end.
        EXPECT_EQ(pp[BLACK][s], W2(A[7 - r][0], A[7 - r][1])) << s;
    }
    // These are 40, -10 and 75 percent of pp, cut toward zero: on d6, 614 gives 245.6, -61.4 and
    // 460.5, stored as 245, -61 and 460.
    const pairRow rows[] = {
        {"pp40 d6", pp40[WHITE][D6], 245, 393},   {"ppm10 d6", ppm10[WHITE][D6], -61, -98},
        {"cpp d6", cpp[WHITE][D6], 460, 737},     {"pp40 d3 black", pp40[BLACK][D3], 245, 393},
        {"ppm10 a2", ppm10[WHITE][A2], -1, -2},   {"cpp a2", cpp[WHITE][A2], 10, 17},
    };
    expectPairs(rows, sizeof rows / sizeof rows[0]);
}

TEST_F(EvalTables, WingCoversThreeFiles) {
    // Multiplying by a file mask repeats it on all eight ranks: 0x38 gives files d, e and f. On an
    // edge file the window shifts inward to stay three files wide, so a matches b and h matches g.
    const bitboard fileA = 0x0101010101010101ULL;
    EXPECT_EQ(wing[A1], fileA * 0x07);
    EXPECT_EQ(wing[A8], fileA * 0x07);
    EXPECT_EQ(wing[B5], fileA * 0x07);
    EXPECT_EQ(wing[E1], fileA * 0x38);
    EXPECT_EQ(wing[G4], fileA * 0xe0);
    EXPECT_EQ(wing[H8], fileA * 0xe0);
}

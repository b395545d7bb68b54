// The weights and the personality-file reader.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "eval.h"
#include "testutil.h"

namespace {

const char *positions[] = {
    "",
    "rn1qk2r/pbp2ppp/1p2p3/3pP3/1b1P4/2nB1N2/PPP1QPPP/R1B2RK1 w kq - 0 1",
    "r1b1kb1r/pp1n1ppp/1q1p1n2/1BpPp3/4PP2/2N5/P1PB2PP/R2QK1NR w KQkq - 0 1",
    "r1bqr1k1/ppp2pbp/2np1np1/4p3/1PP5/P1NP2P1/1B2PPBP/R2QK1NR b KQ - 0 1",
    "8/5k2/3p4/1p1Pp2p/pP2Pp1P/P4P1K/8/8 b - - 0 1",
    "4k3/8/8/8/8/8/8/2B1K1N1 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
};

// Restores the built-in weights and tables after each test.
class Personality : public ::testing::Test {
protected:
    std::string dir;
    int files = 0;

    void SetUp() override {
        initEngineTables();
        dir = ::testing::TempDir() + "yorl_pers_" + std::to_string(getpid()) + "_";
    }
    void TearDown() override {
        restoreDefaultWeights();
        for (int i = 0; i < files; i++) remove(pathOf(i).c_str());
    }
    std::string pathOf(int i) const { return dir + std::to_string(i) + ".txt"; }
    // Writes a temporary personality file and returns its name.
    std::string writeFile(const std::string &text) {
        std::string p = pathOf(files++);
        FILE *f = fopen(p.c_str(), "w");
        fputs(text.c_str(), f);
        fclose(f);
        return p;
    }
    void read(const std::string &text) { readPersonality(writeFile(text).c_str()); }
    std::string defaultsText() const {
        std::string t = "# the built-in weights\n";
        for (const weightRow &w : weightTable)
            t += std::string(w.name) + " " + std::to_string(w.mid) + "\t" + std::to_string(w.end) + "\r\n";
        return t;
    }
};

void expectOnlyWeight(const scorePair *only, int mid, int end) {
    for (const weightRow &w : weightTable) {
        if (w.weight == only) {
            EXPECT_EQ(*w.weight, W2(mid, end)) << w.name;
        } else {
            EXPECT_EQ(*w.weight, W2(0, 0)) << w.name;
        }
    }
}

bool allZero(const void *p, size_t n) {
    const unsigned char *c = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; i++)
        if (c[i]) return false;
    return true;
}

}  // namespace

TEST_F(Personality, DefaultWeights) {
    for (const weightRow &w : weightTable) {
        EXPECT_EQ(getMidVal(*w.weight), w.mid) << w.name;
        EXPECT_EQ(getEndVal(*w.weight), w.end) << w.name;
    }
}

TEST_F(Personality, OnlyPawnValueClearsTheRest) {
    read("pval 1000 1000\n");
    expectOnlyWeight(&pval, 1000, 1000);
    EXPECT_EQ(pst[WHITE][PAWN][E4], W2(1000, 1000));
    EXPECT_EQ(pst[BLACK][PAWN][A7], W2(-1000, -1000));
    EXPECT_TRUE(allZero(pst[WHITE][KNIGHT], sizeof pst[WHITE][KNIGHT]));
    EXPECT_TRUE(allZero(pst[BLACK][QUEEN], sizeof pst[BLACK][QUEEN]));
    EXPECT_TRUE(allZero(n_mob_x, sizeof n_mob_x));
    EXPECT_TRUE(allZero(q_mob_x, sizeof q_mob_x));
    const int maxVals[8] = {0, 100, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 8; k++) EXPECT_EQ(maxPceVals[k], maxVals[k]) << k;
}

TEST_F(Personality, AllZeroWeightsGiveZeroTables) {
    // Capitals do not match: the only line is skipped, and every weight is cleared.
    read("PVAL 1 1\n");
    expectOnlyWeight(nullptr, 0, 0);
    EXPECT_TRUE(allZero(pst, sizeof pst));
    EXPECT_TRUE(allZero(maxPceVals, sizeof maxPceVals));
    EXPECT_TRUE(allZero(isle, sizeof isle));
    EXPECT_TRUE(allZero(n_mob_x, sizeof n_mob_x));
    EXPECT_TRUE(allZero(b_mob_x, sizeof b_mob_x));
    EXPECT_TRUE(allZero(r_mob_x, sizeof r_mob_x));
    EXPECT_TRUE(allZero(q_mob_x, sizeof q_mob_x));
    EXPECT_TRUE(allZero(kstab, sizeof kstab));
    EXPECT_TRUE(allZero(distBon, sizeof distBon));
    EXPECT_TRUE(allZero(nwpA, sizeof nwpA));
    EXPECT_TRUE(allZero(rwpA, sizeof rwpA));
    EXPECT_TRUE(allZero(pthreatA, sizeof pthreatA));
    EXPECT_TRUE(allZero(spb, sizeof spb));
    EXPECT_TRUE(allZero(ksDef, sizeof ksDef));
    EXPECT_TRUE(allZero(ks3m, sizeof ks3m));
    EXPECT_TRUE(allZero(pp, sizeof pp));
    EXPECT_TRUE(allZero(cpp, sizeof cpp));
}

TEST_F(Personality, LineRules) {
    const struct {
        const char *text;
        scorePair *weight;
        int mid, end;
    } rows[] = {
        {"pval 1\npval 1 1 2\nnval 5 6\n", &nval, 5, 6},          // two or four words
        {"pval 12abc -7\n", &pval, 12, -7},                       // digits up to the first other
        {"pval abc +9\n", &pval, 0, 9},                           // no digits reads 0
        {"#pval 1 1\n# pval 1 1\n #pval 1 1\nbval 3 4\n", &bval, 3, 4},  // comments, four words
        {"rval 1 2\nrval 3 4\n", &rval, 3, 4},                    // the last line wins
        {"unknown 1 2\nqval 7 8\n", &qval, 7, 8},                 // unknown names skipped
        {"hmb 2147483647 -1073741825\n", &hmb, -1, 1073741823},   // low 31 bits of each
        {"hmb 99999999999 -0\n", &hmb, -931731457, 0},
        {"\t pmob   -3\t\t4 \r\n", &pmob, -3, 4},                 // any blanks between words
        {"pmob 5 6", &pmob, 5, 6},                                // no newline at the end
    };
    for (auto &r : rows) {
        read(r.text);
        SCOPED_TRACE(r.text);
        expectOnlyWeight(r.weight, r.mid, r.end);
    }
}

TEST_F(Personality, LongLineIsReadInPieces) {
    // 1022 blanks fill the first piece; the rest of the line is a weight line of its own.
    read(std::string(1022, ' ') + "pval 7 8\n");
    expectOnlyWeight(&pval, 7, 8);
    // One blank fewer and the weight shares a piece with the blanks, ending in "pv".
    read(std::string(1020, ' ') + "pval 7 8\n");
    expectOnlyWeight(nullptr, 0, 0);
    // Every piece of a comment is comment, however many pieces it takes; the line
    // after it is read again.
    read("#" + std::string(1021, 'x') + "pval 7 8\nnval 1 2\n");
    expectOnlyWeight(&nval, 1, 2);
    read("#" + std::string(3000, ' ') + "pval 7 8\n" + "#" + std::string(1021, ' ') + "\nbval 3 4\n");
    expectOnlyWeight(&bval, 3, 4);
}

// An editor's byte-order mark before the first line is skipped; elsewhere it is part
// of a word.
TEST_F(Personality, ByteOrderMarkAtTheStart) {
    const std::string bom = "\xEF\xBB\xBF";
    const struct { std::string text; scorePair *weight; int mid, end; } rows[] = {
        {bom + "pval 7 8\n", &pval, 7, 8},
        {bom + "#pval 7 8\nnval 1 2\n", &nval, 1, 2},
        {bom + "\r\npval 7 8\r\n", &pval, 7, 8},
        {"pval 7 8\n" + bom + "nval 1 2\n", &pval, 7, 8},
        {bom + bom + "pval 7 8\n", nullptr, 0, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(readPersonality(writeFile(r.text).c_str()), r.weight ? 1 : 0);
        expectOnlyWeight(r.weight, r.mid, r.end);
    }
}

// The count of the weights a file names, each once however often it is named.
TEST_F(Personality, CountsTheWeightsTheFileSets) {
    std::string oneCommented = defaultsText();
    oneCommented.insert(oneCommented.find("\nqval") + 1, "#");
    const struct { std::string text; int count; } rows[] = {
        {"pval 1 1\nnval 2 2\npval 3 3\n", 2},
        {"PVAL 1 1\nunknown 1 1\n", 0},
        {"", 0},
        {defaultsText(), 43},
        {defaultsText() + defaultsText(), 43},
        {oneCommented, 42},
    };
    for (const auto &r : rows) EXPECT_EQ(readPersonality(writeFile(r.text).c_str()), r.count) << r.text;
}

TEST_F(Personality, PassedBonusLanesStayApart) {
    read("passed 10 10\nppinc -5 -5\n");
    EXPECT_EQ(pp[WHITE][E7], W2(-40, -40));
    EXPECT_EQ(pp[BLACK][E2], W2(-40, -40));
    EXPECT_EQ(pp[WHITE][E3], W2(10, 10));
    EXPECT_EQ(pp[WHITE][E4], W2(5, 5));
    EXPECT_EQ(pp[WHITE][E5], W2(-5, -5));
    EXPECT_EQ(pp[WHITE][E6], W2(-20, -20));
    EXPECT_EQ(getMidVal(ppm10[WHITE][E7]), 4);
    EXPECT_EQ(getEndVal(pp40[WHITE][E7]), -16);
}

TEST_F(Personality, NothingChangesWithoutAReadableFile) {
    std::string unreadable = dir + "noperm.txt";
    FILE *f = fopen(unreadable.c_str(), "w");
    fputs("pval 1 1\n", f);
    fclose(f);
    chmod(unreadable.c_str(), 0);
    bool rootReads = access(unreadable.c_str(), R_OK) == 0;
    // A pipe nobody writes to and an endless device would be read for ever.
    std::string fifo = dir + "fifo.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);

    const struct { std::string name; int result; } names[] = {
        {"<empty>", PERSONALITY_NONE},
        {"<EMPTY>", PERSONALITY_NONE},
        {"<Empty>", PERSONALITY_NONE},
        {dir + "missing.txt", PERSONALITY_NONE},
        {::testing::TempDir(), PERSONALITY_NOT_A_FILE},
        {fifo, PERSONALITY_NOT_A_FILE},
        {"/dev/zero", PERSONALITY_NOT_A_FILE},
        {"/dev/null", PERSONALITY_NOT_A_FILE},
        {rootReads ? "<empty>" : unreadable, rootReads ? PERSONALITY_NONE : PERSONALITY_UNREADABLE},
    };
    for (const auto &n : names) {
        SCOPED_TRACE(n.name);
        // A rebuild would empty the caches; nothing may have been rebuilt.
        mainTables.eca[5].key = 12345;
        mainTables.ph[7].key = 678;
        EXPECT_EQ(readPersonality(n.name.c_str()), n.result);
        EXPECT_EQ(mainTables.eca[5].key, 12345u);
        EXPECT_EQ(mainTables.ph[7].key, 678u);
        EXPECT_EQ(pval, W2(850, 1150));
        EXPECT_EQ(qmob, W2(18, 26));
        EXPECT_EQ(pst[WHITE][KNIGHT][E4], W2(3490, 3936));
    }
    remove(unreadable.c_str());
    remove(fifo.c_str());

    // A real file does rebuild, and empties the caches.
    read(defaultsText());
    EXPECT_EQ(mainTables.eca[5].key, 0u);
    EXPECT_EQ(mainTables.ph[7].key, 0u);
}

TEST_F(Personality, DefaultsFileEvaluatesLikeTheBuiltInWeights) {
    static scorePair pstBefore[2][8][64];
    memcpy(pstBefore, pst, sizeof pst);
    int before[sizeof positions / sizeof positions[0]][2];
    for (size_t i = 0; i < sizeof positions / sizeof positions[0]; i++) {
        position p = evalPos(positions[i]);
        before[i][0] = eval(&p);
        position q = p;
        q.ctm ^= 1;
        q.key ^= 0x9e3779b97f4a7c15ULL;
        before[i][1] = eval(&q);
    }

    read(defaultsText());
    for (const weightRow &w : weightTable) EXPECT_EQ(*w.weight, W2(w.mid, w.end)) << w.name;
    EXPECT_EQ(memcmp(pstBefore, pst, sizeof pst), 0);
    for (size_t i = 0; i < sizeof positions / sizeof positions[0]; i++) {
        position p = evalPos(positions[i]);
        EXPECT_EQ(eval(&p), before[i][0]) << positions[i];
        position q = p;
        q.ctm ^= 1;
        q.key ^= 0x9e3779b97f4a7c15ULL;
        EXPECT_EQ(eval(&q), before[i][1]) << positions[i];
    }
}

TEST_F(Personality, ManyAttackersStayWithinTheKingTable) {
    // With the king-attack scale as the only weight, the score is that term
    // alone: eleven knights around the black king make 99 units, held at the
    // last entry (1521): 1521 * 24 * 0.4 / 24 = 608 for White, -61 with Black to move.
    read("ksarea 1 1\n");
    position p = evalPos("8/2NN2N1/2N3N1/4k3/2N3N1/2NNN1N1/8/7K b - - 0 1");
    EXPECT_EQ(eval(&p), -61);
}

TEST_F(Personality, ExtremeWeightsStayDefined) {
    // Every weight at the edge of its lane: the scores mean nothing, but the
    // rebuild and the evaluation must run without undefined arithmetic.
    const char *edges[] = {"1073741823 -1073741824\n", "-1073741824 1073741823\n"};
    for (const char *e : edges) {
        std::string text;
        for (const weightRow &w : weightTable) text += std::string(w.name) + " " + e;
        read(text);
        for (const char *fen : positions) {
            position p = evalPos(fen);
            eval(&p);
        }
    }
}

TEST_F(Personality, AdvancedPasserByItsPath) {
    // Only the passed-pawn base: the pawn table gives 1000 for the passer, the
    // evaluation 40 % more for a free and safe path, 10 % less otherwise. A
    // white knight keeps it out of the bitbase; one pawn scales by 0.55.
    read("passed 1000 1000\n");
    const struct {
        const char *fen;
        int expected;
    } rows[] = {
        {"k7/8/3P4/8/8/8/8/4K2N w - - 0 1", 77},    // free: (1000 + 400) * 0.55
        {"k7/3n4/3P4/8/8/8/8/4K2N w - - 0 1", 50},  // blocked: (1000 - 100) * 0.55
        {"4k3/8/3P4/8/8/8/8/4K2N w - - 0 1", 50},   // the step loses the pawn to the king
        {"4k3/8/3PK3/8/8/8/8/7N w - - 0 1", 77},    // defended: the king may not take
        {"k7/8/8/8/3P4/8/8/4K2N w - - 0 1", 55},    // own half: not advanced
    };
    for (auto &r : rows) {
        position p = evalPos(r.fen);
        EXPECT_EQ(eval(&p), r.expected) << r.fen;
    }
}

TEST_F(Personality, PawnlessScalingAndBishopPawnColours) {
    // Knights 1000, bishops 2000, bwp 100 and nothing else: material and the
    // bishop's pawn term alone, blended over 24 and scaled.
    read("nval 1000 1000\nbval 2000 2000\nbwp 100 100\n");
    const struct {
        const char *fen;
        int expected;
    } rows[] = {
        // No pawns: 0.1 needs |w - b| <= 3 and w + b < 13, otherwise 0.4.
        {"1n2k1n1/8/8/8/8/8/8/2B1KB2 w - - 0 1", 80},   // 7 + 6 = 13: 2000 * 0.4 / 10
        {"1n2k1n1/8/8/8/8/8/8/2B1K1N1 w - - 0 1", 10},  // 6 + 6 = 12: 1000 * 0.1 / 10
        {"4k3/2b5/8/8/8/8/8/2B1K1N1 w - - 0 1", 10},    // 6 - 3 = 3, bishops on one colour
        {"4k3/2b5/8/8/8/8/8/2B1KB2 w - - 0 1", 80},     // 7 - 3 = 4
        {"2b1k1n1/8/8/8/8/8/2B5/4K3 w - - 0 1", -10},   // 3 - 6 = -3
        {"2b1kb2/8/8/8/8/8/2B5/4K3 w - - 0 1", -80},    // 3 - 7 = -4
        // Bishop on c1 (dark): three pawns on light squares count for it, d2 against it.
        // (2000 + 300 - 100) * 0.9 for four pawns = 1980.
        {"4k3/8/8/8/8/8/P1PPP3/2B3K1 w - - 0 1", 198},
        {"4k3/8/8/8/8/8/P1PPP3/2B3K1 b - - 0 1", -198},
        // Bishop on f1 (light): the same pawns now mostly on its own colour.
        {"4k3/8/8/8/8/8/P1PPP3/5BK1 w - - 0 1", 162},
    };
    for (auto &r : rows) {
        position p = evalPos(r.fen);
        EXPECT_EQ(eval(&p), r.expected) << r.fen;
    }
}

TEST_F(Personality, MostNegativeBlendKeepsItsSign) {
    // Eight black pawns of -5/11671107 at stage 1 blend to exactly -2^31:
    // 8 * 5 * 1 - 8 * 11671107 * 23. Its sign must survive the rounding (-2^31 / 24
    // = -89478485, then tenths), and the band holds its size.
    read("pval -5 11671107\n");
    position p = evalPos("4k3/pppppppp/8/8/8/8/8/2B1K3 w - - 0 1");
    ASSERT_EQ(getMidVal(p.sc), 40);
    ASSERT_EQ(getEndVal(p.sc), -93368856);
    EXPECT_EQ(eval(&p), -EVAL_BAND);
    p.ctm ^= 1;
    p.key ^= 1;
    EXPECT_EQ(eval(&p), EVAL_BAND);
}

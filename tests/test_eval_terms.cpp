// The evaluation term by term: the rows add up to the total, the score is the
// evaluation's own, and each weight shows in its own row.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "check.h"
#include "e2e.h"
#include "testutil.h"

namespace {

// The walk test below needs at least one of these, or a position reached from them, to be king and
// pawn against king, and the cache test takes the entry at index 3, so a change in the order
// changes what that test evaluates.
const char *seedFens[] = {
    "",
    "rn1qk2r/pbp2ppp/1p2p3/3pP3/1b1P4/2nB1N2/PPP1QPPP/R1B2RK1 w kq - 0 1",
    "r1b1kb1r/pp1n1ppp/1q1p1n2/1BpPp3/4PP2/2N5/P1PB2PP/R2QK1NR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/5k2/3p4/1p1Pp2p/pP2Pp1P/P4P1K/8/8 b - - 0 1",
    "6k1/5pp1/7p/3P4/1P3P2/8/r5PP/2R3K1 w - - 0 1",
    "4k3/pp6/3b4/8/8/8/PPB5/4K3 w - - 0 1",       // opposite-coloured bishops
    "8/8/8/4k3/8/8/8/4K2R b - - 0 1",             // no pawns
    "4k3/8/8/3P4/8/8/8/4K3 w - - 0 1",            // the bitbase answers
    "1k6/8/8/8/8/8/8/RNBQKBNR w - - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 1",
};

// The seed positions and positions reached from them by random legal moves.
std::vector<position> manyPositions() {
    std::vector<position> out;
    // The fixed seed gives the same walks on each run, so a failure can be repeated and the size
    // and coverage checks in the tests do not vary by chance.
    std::mt19937 rng(16);
    for (const char *fen : seedFens) {
        position line[64];
        line[0] = evalPos(fen);
        out.push_back(line[0]);
        // A walk gives at most 60 positions, the seed and 59 moves. With 13 seeds that is at most
        // 780, so the floor of 600 in the first test leaves room for walks that end early.
        for (int i = 1; i < 60; i++) {
            move list[MAX_GEN_ALL];
            int n = 0;
            move all[MAX_GEN_ALL];
            int m = genAll(&line[i - 1], all);
            for (int k = 0; k < m; k++) {
                position c;
                make(&line[i - 1], &c, all[k]);
                // The generator may return moves that leave the mover's own king attacked. Each
                // one is tried on a scratch child, and the king tested is that of the side that
                // moved.
                if (!fasterInCheck(&c, sideToMove(&line[i - 1]))) list[n++] = all[k];
            }
            // Mate or stalemate ends the walk, which also keeps the modulo below from dividing by
            // zero.
            if (n == 0) break;
            make(&line[i - 1], &line[i], list[rng() % n]);
            // This tests the other king than the filter above: after the move the side to move has
            // changed.
            line[i].inCheck = fasterInCheck(&line[i], sideToMove(&line[i]));
            out.push_back(line[i]);
        }
    }
    return out;
}

// White's share of a row minus Black's, with the middlegame and endgame halves kept together in
// one pair.
scorePair rowTotal(const evalTrace &t, int term) { return spSub(t.term[term][WHITE], t.term[term][BLACK]); }

TEST(EvalTerms, RowsAddUpToTheTotalAndTheScoreIsTheEvaluation) {
    std::vector<position> all = manyPositions();
    ASSERT_GT(all.size(), 600u);
    int kpk = 0;
    for (position &p : all) {
        evalTrace t;
        int traced = evalTerms(&p, &t);
        EXPECT_EQ(traced, eval(&p)) << fenOf(&p);
        EXPECT_EQ(t.score, traced);
        // When the bitbase answers, the rows do not make up the score, so the sums are skipped.
        // The count proves at the end that this branch was taken at least once.
        if (t.kpk) {
            kpk++;
            continue;
        }
        scorePair sum = W2(0, 0);
        for (int i = 0; i < ET_COUNT; i++) sum = spAdd(sum, rowTotal(t, i));
        EXPECT_EQ(sum, t.total) << fenOf(&p);
        // The steps from the total to the score, as the table prints them.
        int m = getMidVal(t.total), n = getEndVal(t.total);
        // The stage runs as a weight out of 24: with m = 50, n = 20 and stage 18 the blend is 50 *
        // 18 + 20 * 6 = 1020.
        EXPECT_EQ(t.blend, m * t.stage + n * (24 - t.stage)) << fenOf(&p);
        // The per-stage value is from White's view, while the bonus belongs to the side to move.
        // With 30 and 5 the sum is 35 for White to move and -25 for Black.
        int toMove = sideToMove(&p) == WHITE ? t.perStage + t.bonus : t.bonus - t.perStage;
        EXPECT_EQ(div10(toMove), t.unbounded) << fenOf(&p);
        EXPECT_EQ(t.score, t.unbounded) << fenOf(&p);   // sane weights stay inside the band
    }
    EXPECT_GT(kpk, 0);
}

TEST(EvalTerms, LeavesTheCachesAsTheyWere) {
    position p = evalPos(seedFens[3]);
    reInitEval();
    // Read after the reset, so that a single counted probe during the trace breaks the equality
    // below.
    uint64_t probes = mainTables.eprobes;
    evalTrace t;
    evalTerms(&p, &t);
    EXPECT_EQ(mainTables.eprobes, probes);
    // These are the slots that this position's own keys select, so an entry stored by the trace
    // would show here.
    EXPECT_EQ(mainTables.eca[p.key & EC_MASK].key, 0u);
    EXPECT_EQ(mainTables.ph[p.pawnKey & (PH_SIZE - 1)].key, 0u);
}

// Doubles one weight at a time: its row doubles and every other row stays.
TEST(EvalTerms, EachWeightShowsInItsOwnRow) {
    struct linear {
        const char *weight;
        int term;
    };
    // Rows that are a weight times a count; the mobility curves, the passed
    // pawns and hmb are not linear in one weight.
    const linear rows[] = {
        {"pval", ET_PVAL}, {"nval", ET_NVAL}, {"bval", ET_BVAL}, {"rval", ET_RVAL}, {"qval", ET_QVAL},
        {"ptabm", ET_PTABM}, {"ntabm", ET_NTABM}, {"btabm", ET_BTABM}, {"rtabm", ET_RTABM},
        {"qtabm", ET_QTABM}, {"ktabm", ET_KTABM}, {"islands", ET_ISLANDS}, {"pdoubled", ET_PDOUBLED},
        {"predundant", ET_PREDUNDANT}, {"isoh", ET_ISOH}, {"isoo", ET_ISOO}, {"duofended", ET_DUOFENDED},
        {"pbkwd", ET_PBKWD}, {"blockedopen", ET_BLOCKEDOPEN}, {"kppdist", ET_KPPDIST},
        {"ksdefm", ET_KSDEFM}, {"ksattm", ET_KSATTM}, {"luftp", ET_LUFTP}, {"nwp", ET_NWP},
        {"bwp", ET_BWP}, {"rwp", ET_RWP}, {"ropen", ET_ROPEN}, {"rhalf", ET_RHALF}, {"rpair", ET_RPAIR},
        {"qpair", ET_QPAIR}, {"ksarea", ET_KSAREA}, {"pthreat", ET_PTHREAT}, {"outpost", ET_OUTPOST},
        {"pmob", ET_PMOB}, {"minorbehind", ET_MINORBEHIND}, {"bpair", ET_BPAIR},
    };
    std::vector<position> all = manyPositions();
    // The weights are shared by the whole process, so they are copied here and put back after each
    // round. Otherwise doublings would pile up and other rows would move too.
    scorePair saved[WEIGHT_COUNT];
    for (int i = 0; i < WEIGHT_COUNT; i++) saved[i] = *weightNames[i].weight;
    std::vector<evalTrace> before(all.size());
    for (size_t k = 0; k < all.size(); k++) evalTerms(&all[k], &before[k]);
    // Counts, for each row, the positions where it is not zero. Doubling zero gives zero, so a row
    // that never appears would pass the comparison without proving anything.
    int shown[ET_COUNT] = {};
    for (const linear &r : rows) {
        scorePair *w = nullptr;
        for (const weightName &n : weightNames)
            if (std::string(n.name) == r.weight) w = n.weight;
        // A name in the list above that matches no weight stops the test here, before the pointer
        // is used.
        ASSERT_NE(w, nullptr) << r.weight;
        *w = spScale(*w, 2);
        reInitEval();
        for (size_t k = 0; k < all.size(); k++) {
            if (before[k].kpk) continue;
            evalTrace t;
            // The position carries a score built from the weights, so it must be computed again
            // after a weight changes, or the trace would mix old and new values.
            all[k].sc = getSC(&all[k]);
            evalTerms(&all[k], &t);
            for (int i = 0; i < ET_COUNT; i++)
                for (int s = 0; s < 2; s++) {
                    // If the row held (12, 20) under the old weight, (24, 40) is wanted now; each
                    // other row must equal its baseline exactly, for both sides.
                    scorePair want = i == r.term ? spScale(before[k].term[i][s], 2) : before[k].term[i][s];
                    ASSERT_EQ(t.term[i][s], want) << r.weight << " row " << evalTermNames[i] << " " << fenOf(&all[k]);
                }
            shown[r.term] += before[k].term[r.term][WHITE] != 0 || before[k].term[r.term][BLACK] != 0;
        }
        for (int i = 0; i < WEIGHT_COUNT; i++) *weightNames[i].weight = saved[i];
        reInitEval();
        // Brings the stored scores back in line with the restored weights, including those of
        // positions skipped above.
        for (position &p : all) p.sc = getSC(&p);
    }
    // The positions hold every one of these terms somewhere.
    for (const linear &r : rows) EXPECT_GT(shown[r.term], 0) << r.weight;
}

// Splits at newlines and keeps empty lines. Text after the last newline is dropped, so an
// unfinished line is not returned.
std::vector<std::string> outputLines(const std::string &text) {
    std::vector<std::string> v;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) v.push_back(text.substr(at, nl - at));
    return v;
}

// "eval terms" over UCI: the first line is the plain "eval N", the columns of
// the table add up to its total row and the last line gives N again.
TEST(EvalTerms, TableOverUci) {
    // The cases cover White to move, Black to move, and an opening with a pawn traded, where the
    // two sides' columns can differ.
    const char *moves[] = {"", " moves e2e4", " moves e2e4 d7d5 e4d5 d8d5 b1c3 d5a5 d2d4 c7c6 g1f3 c8f5"};
    for (const char *m : moves) {
        engineRun plain = runEngine(YORL64_PATH, std::string("position startpos") + m + "\neval\nquit\n");
        engineRun r = runEngine(YORL64_PATH, std::string("position startpos") + m + "\neval terms\nquit\n");
        std::vector<std::string> a = outputLines(plain.out), b = outputLines(r.out);
        ASSERT_EQ(a.size(), 2u) << plain.out;
        ASSERT_GE(b.size(), 2u + 2 + ET_COUNT + 1 + 6) << r.out;
        EXPECT_EQ(b[1], a[1]);   // "eval N"
        EXPECT_EQ(b[3].substr(0, 4), "term");
        long sum[6] = {};
        for (int i = 0; i < ET_COUNT; i++) {
            const std::string &row = b[4 + i];
            char name[32];
            long v[6];
            double blend;
            // The columns are White's pair, Black's pair and their difference, then the blend. The
            // width 31 leaves room for the terminator in the name buffer.
            ASSERT_EQ(sscanf(row.c_str(), "%31s %ld %ld %ld %ld %ld %ld %lf", name, &v[0], &v[1], &v[2], &v[3],
                             &v[4], &v[5], &blend), 8) << row;
            EXPECT_STREQ(name, evalTermNames[i]);
            EXPECT_EQ(v[4], v[0] - v[2]) << row;
            EXPECT_EQ(v[5], v[1] - v[3]) << row;
            for (int c = 0; c < 6; c++) sum[c] += v[c];
        }
        long tm, te;
        ASSERT_EQ(sscanf(b[4 + ET_COUNT].c_str(), "total %ld %ld", &tm, &te), 2) << b[4 + ET_COUNT];
        EXPECT_EQ(tm, sum[4]);
        EXPECT_EQ(te, sum[5]);
        int score = 0;
        // The score is read from the last line, so nothing may be printed after it.
        ASSERT_EQ(sscanf(b.back().c_str(), "score (/ 10): %d", &score), 1) << b.back();
        EXPECT_EQ("eval " + std::to_string(score), a[1]);
    }
}

TEST(EvalTerms, TheBitbaseSaysSo) {
    engineRun r = runEngine(YORL64_PATH, "position fen 8/8/4k3/8/8/3K4/4P3/8 w - -\neval terms\nquit\n");
    std::vector<std::string> b = outputLines(r.out);
    // Exactly three lines means that no table follows the bitbase message.
    ASSERT_EQ(b.size(), 3u) << r.out;
    EXPECT_EQ(b[1], "eval 356");
    EXPECT_EQ(b[2], "king and pawn against king: the bitbase answers, no term applies");
}

}  // namespace

// The position evaluation, its cache, and the incremental sc and stage.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "check.h"
#include "eval.h"
#include "makemove.h"
#include "movegen.h"
#include "testutil.h"

namespace {

// Mirrors a FEN top to bottom and swaps the colours.
std::string mirrorFen(const std::string &fen) {
    // With no space in the string, the whole of it is the board and the rest is empty, so the
    // later fields fall back to defaults.
    size_t sp = fen.find(' ');
    std::string board = fen.substr(0, sp), rest = sp == std::string::npos ? "" : fen.substr(sp + 1);
    // ranks[0] collects the first rank of the FEN, which is rank 8. Joining from index 7 down to 0
    // turns the board over, while the files keep their order. Digits pass through the case swap
    // unchanged.
    std::string ranks[8];
    int r = 0;
    for (char c : board) {
        if (c == '/')
            r++;
        else
            ranks[r] += char(isupper(c) ? tolower(c) : toupper(c));
    }
    std::string out;
    for (int i = 7; i >= 0; i--) out += ranks[i] + (i ? "/" : "");
    // A missing side field is read as White to move, so the mirror has Black to move.
    char side = rest.empty() || rest[0] == 'w' ? 'b' : 'w';
    std::string castle = "-", ep = "-";
    if (rest.size() > 2) {
        size_t c2 = rest.find(' ', 2);
        std::string cr = rest.substr(2, c2 - 2);
        if (cr != "-") {
            castle.clear();
            // Walking the letters in the fixed order KQkq keeps the result in standard order. For
            // "Kq", the letter Q finds q and k finds K, which gives "Qk".
            for (char c : std::string("KQkq")) {
                char from = char(isupper(c) ? tolower(c) : toupper(c));
                if (cr.find(from) != std::string::npos) castle += c;
            }
        }
        if (c2 != std::string::npos && c2 + 1 < rest.size() && rest[c2 + 1] != '-') {
            ep = rest.substr(c2 + 1, 2);
            // Reflects the rank digit only: for c6, '1' + '8' - '6' is '3', so the square becomes
            // c3.
            ep[1] = char('1' + '8' - ep[1]);
        }
    }
    // The move counters are reset to 0 and 1, not carried over from the input.
    return out + " " + side + " " + castle + " " + ep + " 0 1";
}

const char *startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The expected score is from the view of the side to move, so a position that is good for White
// has a negative value when Black is to move.
struct evalCase {
    const char *fen;
    int expected;
};

// The start position gives 9 for either side to move, as everything but the bonus for the mover
// cancels out.
const evalCase evalCases[] = {
    {startFen, 9},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 9},
    {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", -35},   // after 1. e4
    // Bare kings: the side-to-move bonus only, or the king table.
    {"8/8/4k3/8/8/3K4/8/8 w - - 0 1", 2},
    {"8/8/4k3/8/8/3K4/8/8 b - - 0 1", 2},
    {"7k/8/8/8/4K3/8/8/8 w - - 0 1", 14},
    // Pawnless material, scaled by 0.4.
    {"8/8/8/4k3/8/8/8/4K2R w - - 0 1", 245},
    {"8/8/8/4k3/8/8/8/4KR2 w - - 0 1", 245},
    {"4k3/8/8/8/8/8/8/2B1K1N1 w - - 0 1", 295},
    {"4k3/p7/8/8/8/8/8/2B1K1N1 w - - 0 1", 254},
    // One bishop each: halved on opposite colours, untouched on one colour.
    {"4k3/pp6/3b4/8/8/8/PPB5/4K3 w - - 0 1", 0},
    {"4k3/pp6/4b3/8/8/8/PPB5/4K3 w - - 0 1", -3},
    {"4k3/pp6/3b4/8/8/8/PP1B4/4K3 w - - 0 1", -2},
};

// A won ending gives a large score, positive when the pawn's owner is to move and negative
// otherwise. A drawn one gives 3 to the pawn's owner on the move and -3 to the bare king on the
// move.
const evalCase kpkCases[] = {
    {"8/8/4k3/8/8/3K4/4P3/8 w - - 0 1", 356},   // won with White to move
    {"8/8/4k3/8/8/3K4/4P3/8 b - - 0 1", -3},    // Black takes the opposition
    {"8/8/8/8/8/4k3/4P3/4K3 w - - 0 1", 3},
    {"8/8/8/8/8/4k3/4P3/4K3 b - - 0 1", -3},
    {"k7/8/8/8/8/8/P7/K7 w - - 0 1", 3},        // rook's pawn
    {"8/4P3/8/8/8/8/k7/4K3 b - - 0 1", -436},
    {"4k3/4p3/8/8/8/8/8/3K4 b - - 0 1", 356},
    {"4k3/4p3/8/8/8/8/8/3K4 w - - 0 1", -3},
    {"8/8/1k6/8/8/8/6P1/6K1 w - - 0 1", 356},   // looked up on the b-file
};

// The cache test takes entry 1, which must not be king and pawn against king, because such
// positions are not stored in the cache.
const char *variedFens[] = {
    startFen,
    "rn1qk2r/pbp2ppp/1p2p3/3pP3/1b1P4/2nB1N2/PPP1QPPP/R1B2RK1 w kq - 0 1",
    "r1b1kb1r/pp1n1ppp/1q1p1n2/1BpPp3/4PP2/2N5/P1PB2PP/R2QK1NR w KQkq - 0 1",
    "rn2kb1r/pp3ppp/2p1pn2/3p3b/8/1P1P1NPP/PBPqPPB1/RN2K2R w KQkq - 0 1",
    "r1bqr1k1/ppp2pbp/2np1np1/4p3/1PP5/P1NP2P1/1B2PPBP/R2QK1NR w KQ - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/5k2/3p4/1p1Pp2p/pP2Pp1P/P4P1K/8/8 b - - 0 1",
    "2r3k1/1q3pp1/p3p2p/1p1nP3/3P4/P2Q1N2/1P3PPP/2R3K1 b - - 0 1",
    "6k1/5pp1/7p/3P4/1P3P2/8/r5PP/2R3K1 w - - 0 1",
    "4k3/8/8/3P4/8/8/8/4K3 w - - 0 1",
    "4k3/pp6/3b4/8/8/8/PPB5/4K3 w - - 0 1",
    "8/8/8/4k3/8/8/8/4K2R b - - 0 1",
    "1k6/8/8/8/8/8/8/RNBQKBNR w - - 0 1",
};

}  // namespace

TEST(Eval, WorkedCases) {
    for (const evalCase &c : evalCases) {
        position p = evalPos(c.fen);
        EXPECT_EQ(eval(&p), c.expected) << c.fen;
    }
}

TEST(Eval, KingAndPawnAgainstKing) {
    for (const evalCase &c : kpkCases) {
        position p = evalPos(c.fen);
        EXPECT_EQ(eval(&p), c.expected) << c.fen;
    }
}

TEST(Eval, StageAndScoreFromScratch) {
    position p = evalPos(startFen);
    // The expected stages fit a knight and bishop together counting 1, a rook 2 and a queen 6. The
    // start position then has 4 + 8 + 12 = 24, and two queens with two rooks have 16.
    EXPECT_EQ(getSTAGE(&p), 24);
    EXPECT_EQ(getSC(&p), W2(0, 0));
    position q = evalPos("4k3/8/8/8/8/8/8/2B1K1N1 w - - 0 1");
    EXPECT_EQ(getSTAGE(&q), 1);
    // Black's table entry is added, not subtracted. The black entries therefore carry the opposite
    // sign, which is how the start position sums to zero.
    EXPECT_EQ(getSC(&q), spAdd(spAdd(pst[WHITE][BISHOP][C1], pst[WHITE][KNIGHT][G1]),
                               spAdd(pst[WHITE][KING][E1], pst[BLACK][KING][E8])));
    position r = evalPos("k7/8/8/8/8/8/8/1QRRK1Q1 w - - 0 1");
    EXPECT_EQ(getSTAGE(&r), 16);
}

TEST(Eval, CacheAnswersRepeatedPositions) {
    position p = evalPos(variedFens[1]);
    int first = eval(&p);
    // The counter is read after the first call. It must stay put on a repeated call and rise by
    // one when the score is worked out again, so it shows whether the cache answered.
    uint64_t probes = mainTables.eprobes;
    EXPECT_EQ(eval(&p), first);
    EXPECT_EQ(mainTables.eprobes, probes);
    EXPECT_EQ(mainTables.eca[p.key & EC_MASK].key, p.key);
    EXPECT_EQ(mainTables.eca[p.key & EC_MASK].score, first);
    // A rebuild empties the cache: the next call works again.
    reInitEval();
    EXPECT_EQ(eval(&p), first);
    EXPECT_EQ(mainTables.eprobes, probes + 1);
}

TEST(Eval, KingAndPawnIsNotCached) {
    position p = evalPos(kpkCases[0].fen);
    eval(&p);
    // The slot chosen by the key must not hold this position's key after eval has returned.
    EXPECT_NE(mainTables.eca[p.key & EC_MASK].key, p.key);
}

TEST(Eval, ColourMirrorScoresTheSame) {
    for (const char *fen : variedFens) {
        std::string m = mirrorFen(fen);
        position a = evalPos(fen), b = evalPos(m.c_str());
        // The side to move is swapped along with the colours, so the two scores must be equal
        // without a change of sign.
        EXPECT_EQ(eval(&a), eval(&b)) << fen << "  vs  " << m;
    }
    for (const evalCase &c : kpkCases) {
        std::string m = mirrorFen(c.fen);
        position a = evalPos(c.fen), b = evalPos(m.c_str());
        EXPECT_EQ(eval(&a), eval(&b)) << c.fen << "  vs  " << m;
    }
}

// Walks every legal move to the given depth and checks sc and stage after each.
static void walkChecking(const position *p, int depth, long *nodes) {
    move list[256];
    int n = genAll(p, list);
    for (int i = 0; i < n; i++) {
        position c;
        // The child is written to its own variable, so p stays intact for the next move and
        // nothing has to be taken back. Only the low 16 bits of a list entry are passed on as the
        // move.
        make(p, &c, list[i] & 0xffff);
        // The generator also yields moves that leave the mover's own king in check. They are
        // dropped here, before they are counted or compared.
        if (fasterInCheck(&c, sideToMove(p))) continue;
        ++*nodes;
        // A failed ASSERT leaves only this call of the function; the callers further up carry on
        // with their next move.
        ASSERT_EQ(c.sc, getSC(&c)) << "after move " << (list[i] & 0xffff);
        ASSERT_EQ(c.stage, getSTAGE(&c)) << "after move " << (list[i] & 0xffff);
        if (depth > 1) walkChecking(&c, depth - 1, nodes);
    }
}

TEST(Eval, MakeKeepsScoreAndStage) {
    const struct {
        const char *fen;
        int depth;
    } walks[] = {
        {startFen, 3},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3},   // castling
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3},       // promotions
        {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 3},
        {"rnbqkb1r/pp1p1ppp/4pn2/2pP4/8/8/PPP1PPPP/RNBQKBNR w KQkq c6 0 1", 3},       // en passant
    };
    for (auto &w : walks) {
        SCOPED_TRACE(w.fen);
        position p = evalPos(w.fen);
        long nodes = 0;
        walkChecking(&p, w.depth, &nodes);
        // Guards against a walk that passes because it visited almost nothing. From the start
        // position, depth 3 counts 20 + 400 + 8902 = 9322 moves.
        EXPECT_GT(nodes, 100);
    }
}

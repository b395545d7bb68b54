// Chess960: the castling field in X-FEN and Shredder-FEN, castling from any files,
// the rights in the key, the move text "king takes rook", and perft against
// outside counts.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "check.h"
#include "testutil.h"

namespace {

// The Chess960 rules for the life of one test.
struct Rules960 {
    Rules960() {
        initEngineTables();
        chess960 = 1;
    }
    ~Rules960() { chess960 = 0; }
};

position read960(const char *fen) {
    position p{};
    EXPECT_TRUE(fenToPosition(&p, fen)) << fen;
    return p;
}

// The legal moves of a position, as texts.
std::vector<std::string> legalTexts(const position *p) {
    std::vector<std::string> texts;
    move l[MAX_GEN_ALL];
    position c;
    for (int i = 0, n = genAll(p, l); i < n; i++) {
        make(p, &c, l[i]);
        if (!fasterInCheck(&c, sideToMove(p))) texts.push_back(moveText(l[i]));
    }
    return texts;
}

bool has(const std::vector<std::string> &v, const std::string &s) {
    for (const std::string &x : v)
        if (x == s) return true;
    return false;
}

std::vector<move> castlingMoves(const position *p) {
    move l[2];
    int n = genCastling(p, sideToMove(p), l);
    return std::vector<move>(l, l + n);
}

struct PerftRow {
    std::string fen, id;
    std::vector<uint64_t> counts;   // counts[d - 1] for depth d
};

std::vector<PerftRow> readPerft960() {
    std::vector<PerftRow> rows;
    std::ifstream in(SOURCE_DIR "/tests/data/perft960.epd");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream ss(line);
        PerftRow r;
        std::getline(ss, r.fen, ';');
        while (!r.fen.empty() && r.fen.back() == ' ') r.fen.pop_back();
        for (std::string field; std::getline(ss, field, ';');) {
            unsigned d;
            unsigned long long n;
            if (sscanf(field.c_str(), "D%u %llu", &d, &n) == 2) {
                if (r.counts.size() < d) r.counts.resize(d);
                r.counts[d - 1] = n;
            } else if (field.compare(0, 3, "id ") == 0) {
                r.id = field.substr(3);
            }
        }
        rows.push_back(r);
    }
    return rows;
}

}  // namespace

TEST(Chess960Fen, XFenAndShredderFenGiveTheSameRights) {
    Rules960 rules;
    struct {
        const char *xfen, *shredder;
    } same[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1"},
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w Kk - 2 9",
         "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w Hh - 2 9"},
        // Two rooks on one side: K is the outer one, the inner one needs its letter.
        {"rr2k3/8/8/8/8/8/8/RR2K3 w Qq - 0 1", "rr2k3/8/8/8/8/8/8/RR2K3 w Aa - 0 1"},
        // Letters that name no rook of the side grant nothing; nor does a king off its rank.
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "4k3/8/8/8/8/8/8/R3K3 w ACdh - 0 1"},
        {"r3k3/8/8/8/8/8/4K3/R7 w q - 0 1", "r3k3/8/8/8/8/8/4K3/R7 w Aa - 0 1"},
        // The last right named on a wing is the one kept.
        {"rr2k3/8/8/8/8/8/8/RR2K3 w B - 0 1", "rr2k3/8/8/8/8/8/8/RR2K3 w QB - 0 1"},
    };
    for (const auto &c : same) {
        position x = read960(c.xfen), s = read960(c.shredder);
        EXPECT_EQ(x.castle, s.castle) << c.xfen << " / " << c.shredder;
        EXPECT_EQ(x.key, s.key) << c.xfen << " / " << c.shredder;
    }
    // The standard start holds the standard mask: a1, e1, h1 and a8, e8, h8 clear.
    EXPECT_EQ(read960(START_FEN).castle, 0x6e0000000000006eULL);
    EXPECT_EQ(read960("rr2k3/8/8/8/8/8/8/RR2K3 w Bb - 0 1").castle, 0xed000000000000edULL);
}

TEST(Chess960Fen, TheStandardReaderIgnoresFileLetters) {
    initEngineTables();
    ASSERT_EQ(chess960, 0);
    position p = fenPos("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1");
    EXPECT_EQ(p.castle, 0xff000000000000ffULL);
    EXPECT_EQ(fenPos("").key, 0xc639329148301b12ULL);
}

TEST(Chess960Keys, RightsAreToldApartAndKeptIncrementally) {
    Rules960 rules;
    // Only the rights differ: every pair of keys differs.
    const char *rights[] = {"-", "B", "A", "b", "Bb", "Ab", "Aa", "Ba"};
    std::vector<uint64_t> keys;
    for (const char *r : rights) {
        std::string fen = std::string("rr2k3/8/8/8/8/8/8/RR2K3 w ") + r + " - 0 1";
        position p = read960(fen.c_str());
        EXPECT_EQ(p.key, slowHash(&p)) << fen;
        for (uint64_t k : keys) EXPECT_NE(p.key, k) << fen;
        keys.push_back(p.key);
    }
    // A rook that leaves and comes back has lost its right, and the key says so.
    position p[5];
    p[0] = read960("1r2k3/8/8/8/8/8/8/1R2K3 w Bb - 0 1");
    const char *moves[] = {"b1c1", "b8c8", "c1b1", "c8b8"};
    for (int i = 0; i < 4; i++) ASSERT_TRUE(algMake(&p[i], &p[i + 1], moves[i])) << moves[i];
    EXPECT_EQ(fenOf(&p[4]), fenOf(&p[0]));
    EXPECT_NE(p[4].key, p[0].key);
    EXPECT_EQ(p[4].key, read960("1r2k3/8/8/8/8/8/8/1R2K3 w - - 0 1").key);
}

// Random games from random starts: after every move the keys, the score and the
// material stage agree with their from-scratch values, and the key that keyAfter
// foresees is the key that make gives.
TEST(Chess960Keys, RandomGamesKeepEveryIncrementalValue) {
    Rules960 rules;
    std::mt19937 rng(960);
    int castlings = 0;
    for (int game = 0; game < 200; game++) {
        char fen[96];
        chess960Start(int(rng() % 960), fen);
        std::vector<position> line(301);
        line[0] = read960(fen);
        line[0].sc = getSC(&line[0]);
        line[0].stage = getSTAGE(&line[0]);
        for (int at = 0; at < 300; at++) {
            const position *p = &line[size_t(at)];
            move l[MAX_GEN_ALL], legal[MAX_GEN_ALL];
            int n = genAll(p, l), k = 0;
            for (int i = 0; i < n; i++) {
                position c;
                make(p, &c, l[i]);
                ASSERT_EQ(keyAfter(p, l[i]), c.key) << fenOf(p) << " " << moveText(l[i]);
                if (!fasterInCheck(&c, sideToMove(p))) legal[k++] = l[i];
            }
            if (k == 0) break;
            // Castling whenever it can, so that games castle on both wings.
            move m = legal[rng() % unsigned(k)];
            for (int i = 0; i < k; i++)
                if (mvType(legal[i]) == MT_CASTLE && rng() % 2) m = legal[i];
            castlings += mvType(m) == MT_CASTLE;
            position *c = &line[size_t(at) + 1];
            make(p, c, m);
            ASSERT_EQ(c->key, slowHash(c)) << fenOf(p) << " " << moveText(m);
            ASSERT_EQ(c->pawnKey, slowPsHash(c)) << fenOf(p) << " " << moveText(m);
            ASSERT_EQ(c->sc, getSC(c)) << fenOf(p) << " " << moveText(m);
            ASSERT_EQ(c->stage, getSTAGE(c)) << fenOf(p) << " " << moveText(m);
            c->inCheck = fasterInCheck(c, sideToMove(c));
        }
    }
    EXPECT_GT(castlings, 200);
}

TEST(Chess960Moves, CastlingIsTheKingTakingItsRook) {
    Rules960 rules;
    struct {
        const char *fen, *castle, *after;
    } cases[] = {
        // the standard start, cleared
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", "r3k2r/8/8/8/8/8/8/R4RK1 b - -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1a1", "r3k2r/8/8/8/8/8/8/2KR3R b - -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8h8", "r4rk1/8/8/8/8/8/8/R3K2R w - -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8a8", "2kr3r/8/8/8/8/8/8/R3K2R w - -"},
        // king and rook trade squares
        {"k7/8/8/8/8/8/8/5KR1 w G - 0 1", "f1g1", "k7/8/8/8/8/8/8/5RK1 b - -"},
        // the king stays where it is
        {"3k4/8/8/8/8/8/8/4R1KR w HE - 0 1", "g1h1", "3k4/8/8/8/8/8/8/4RRK1 b - -"},
        {"7k/8/8/8/8/8/8/1RK5 w B - 0 1", "c1b1", "7k/8/8/8/8/8/8/2KR4 b - -"},
        // the rook stays where it is
        {"3k4/1r6/8/8/8/8/8/R3KR2 w FA - 0 1", "e1f1", "3k4/1r6/8/8/8/8/8/R4RK1 b - -"},
        // the king goes the long way past its rook's square
        {"3k4/8/8/8/8/8/8/4R1KR w HE - 0 1", "g1e1", "3k4/8/8/8/8/8/8/2KR3R b - -"},
        {"2rk4/8/8/8/8/8/8/1R1K4 b c - 0 1", "d8c8", "2kr4/8/8/8/8/8/8/1R1K4 w - -"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.castle);
        position p = read960(c.fen), child{};
        ASSERT_TRUE(has(legalTexts(&p), c.castle));
        ASSERT_TRUE(algMake(&p, &child, c.castle));
        EXPECT_EQ(mvType(child.lastMove), MT_CASTLE);
        EXPECT_EQ(moveText(child.lastMove), c.castle);
        EXPECT_EQ(fenOf(&child), c.after);
        EXPECT_EQ(child.moved, KING);
        EXPECT_EQ(child.key, slowHash(&child));
        // The side that castled has no right left.
        move l[2];
        EXPECT_EQ(genCastling(&child, sideToMove(&p), l), 0);
    }
    // The two-square king move is no castling here, and no move at all.
    position p = read960("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"), child{};
    EXPECT_FALSE(algMake(&p, &child, "e1g1"));
    EXPECT_FALSE(algMake(&p, &child, "e1c1"));
}

TEST(Chess960Moves, TheStandardGameStillCastlesTwoSquares) {
    initEngineTables();
    ASSERT_EQ(chess960, 0);
    position p = fenPos("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"), child{};
    EXPECT_TRUE(algMake(&p, &child, "e1g1"));
    EXPECT_EQ(child.lastMove, 12550);
    EXPECT_FALSE(algMake(&p, &child, "e1h1"));
}

TEST(Chess960Moves, StoredCastlingIsCheckedAgainstTheRulesInForce) {
    Rules960 rules;
    position p = read960("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    const move kingSide = newMove(E1, H1, MT_CASTLE), queenSide = newMove(E1, A1, MT_CASTLE);
    EXPECT_EQ(castlingMoves(&p), (std::vector<move>{kingSide, queenSide}));
    EXPECT_TRUE(pslegal(&p, kingSide));
    EXPECT_TRUE(pslegal(&p, queenSide));
    EXPECT_FALSE(pslegal(&p, 12550));                          // the standard word
    EXPECT_FALSE(pslegal(&p, newMove(E1, H1, MT_NORMAL)));     // onto an own rook
    EXPECT_EQ(see(&p, kingSide, 0), 0);
    EXPECT_EQ(sSee(&p, queenSide, 0), 0);
    // A rook with no right, or a rook that is not there, castles nowhere.
    position q = read960("r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1");
    EXPECT_FALSE(pslegal(&q, queenSide));
    position r = read960("r3k2r/8/8/8/8/8/8/R3K3 w KQkq - 0 1");
    EXPECT_FALSE(pslegal(&r, kingSide));
    // The picker offers castling among the quiet moves and as a stored move.
    for (move hash : {move(0), kingSide}) {
        genContext ctx;
        initGenContext(&p, &ctx, PICK_ALL, hash, 0, 0);
        int seen = 0;
        for (move m; (m = nextMove(&ctx));) seen += (m == kingSide) * 10 + (m == queenSide);
        EXPECT_EQ(seen, 11) << "hash move " << moveText(hash);
    }
    chess960 = 0;
    position s = fenPos("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    EXPECT_FALSE(pslegal(&s, kingSide));
    EXPECT_TRUE(pslegal(&s, 12550));
}

// The start-position numbering is Scharnagl's: the data file lists the 960 starts in
// order, made apart from this code.
TEST(Chess960Perft, StartPositionsAreNumberedAsTheTableIs) {
    std::vector<PerftRow> rows = readPerft960();
    int checked = 0;
    for (const PerftRow &r : rows) {
        int n;
        if (sscanf(r.id.c_str(), "sp %d", &n) != 1) continue;
        char fen[96];
        chess960Start(n, fen);
        EXPECT_EQ(r.fen, fen) << r.id;
        checked++;
    }
    EXPECT_EQ(checked, 960);
    char fen[96];
    chess960Start(518, fen);
    EXPECT_STREQ(fen, START_FEN);
}

// The file of starts the match tools play holds the 960 in the same order.
TEST(Chess960Perft, TheToolsStartFileHoldsEveryStart) {
    std::ifstream in(SOURCE_DIR "/openings/chess960.epd");
    std::string line;
    for (int n = 0; n < 960; n++) {
        ASSERT_TRUE(std::getline(in, line)) << n;
        char fen[96];
        chess960Start(n, fen);
        EXPECT_EQ(line, fen) << n;
    }
    EXPECT_FALSE(std::getline(in, line));
}

// Every position of the data file, each to the deepest depth of at most 50 million
// leaves: the published table and the castling cases to depth 5, the 960 starts to 4.
// The sanitizer build, many times slower, stops at two million.
#ifdef YORL_SANITIZE_BUILD
constexpr uint64_t PERFT_LEAVES = 2000000;
#else
constexpr uint64_t PERFT_LEAVES = 50000000;
#endif

TEST(Chess960Perft, DataFile) {
    Rules960 rules;
    std::vector<PerftRow> rows = readPerft960();
    ASSERT_GE(rows.size(), 990u);
    for (int hw : bitCountPaths()) {
        cpuBitCount = hw;
        for (const PerftRow &r : rows) {
            position p = read960(r.fen.c_str());
            for (size_t d = 1; d <= r.counts.size() && r.counts[d - 1] <= PERFT_LEAVES; d++)
                ASSERT_EQ(perft(&p, int(d)), r.counts[d - 1]) << r.fen << " depth " << d << " path " << hw;
        }
    }
    cpuBitCount = 0;
}

// The counts of the file again from Stockfish, where Debian's package is installed.
TEST(Chess960Perft, StockfishAgreesWithTheDataFile) {
    const char *stockfish = "/usr/games/stockfish";
    if (access(stockfish, X_OK) != 0) GTEST_SKIP() << "no stockfish here (apt-get install stockfish)";
    std::vector<PerftRow> rows = readPerft960();
    std::string script = "setoption name UCI_Chess960 value true\n";
    std::vector<uint64_t> want;
    for (const PerftRow &r : rows) {
        size_t d = r.counts.size() < 4 ? r.counts.size() : 4;
        script += "position fen " + r.fen + "\ngo perft " + std::to_string(d) + "\n";
        want.push_back(r.counts[d - 1]);
    }
    TempDir dir;
    std::ofstream(dir.file("in.txt")) << script << "quit\n";
    std::string out;
    ASSERT_EQ(runShell(std::string(stockfish) + " < " + dir.file("in.txt"), &out), 0);
    std::vector<uint64_t> got;
    std::stringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, 15, "Nodes searched:") == 0) got.push_back(std::stoull(line.substr(15)));
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(got[i], want[i]) << rows[i].fen;
}

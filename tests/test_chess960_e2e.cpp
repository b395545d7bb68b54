// Chess960 through the real engine: the option, games from a 960 start with castling
// on both wings written as the king taking its rook, castling in the principal
// variation, the ponder move and searchmoves, and the book left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

#include "check.h"
#include "e2e.h"
#include "testutil.h"

namespace {

const char *const START_395 = "qrnnbkrb/pppppppp/8/8/8/8/PPPPPPPP/QRNNBKRB w KQkq - 0 1";

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// Replays moves from a FEN under the Chess960 rules; false at the first move that is
// not legal there.
bool replay960(const std::string &fen, const std::vector<std::string> &moves, std::string *why) {
    initEngineTables();
    chess960 = 1;
    std::vector<position> line(moves.size() + 1);
    bool ok = fenToPosition(&line[0], fen.c_str());
    for (size_t i = 0; ok && i < moves.size(); i++) {
        ok = algMake(&line[i], &line[i + 1], moves[i].c_str()) &&
             !fasterInCheck(&line[i + 1], sideToMove(&line[i]));
        if (!ok) *why = "move " + std::to_string(i + 1) + " " + moves[i] + " is not legal";
        line[i + 1].prev = &line[i];
    }
    chess960 = 0;
    return ok;
}

std::string joined(const std::vector<std::string> &moves) {
    std::string s;
    for (const std::string &m : moves) s += " " + m;
    return s;
}

}  // namespace

TEST(Chess960E2E, TheOptionAnswers) {
    engineRun r = runEngine(YORL64_PATH,
                            "setoption name UCI_Chess960 value true\nsetoption name uci_chess960 value FALSE\n"
                            "setoption name UCI_Chess960 value true\nisready\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.lines, (std::vector<std::string>{"info string UCI_Chess960 set ON",
                                                 "info string UCI_Chess960 set OFF",
                                                 "info string UCI_Chess960 set ON", "readyok"}));
}

// Two games from start 395 (king f1, rooks b1 and g1): in the first white castles on
// the king side and black on the queen side, in the second the other way round; then
// the engine plays both sides on, and every move it names is legal.
TEST(Chess960E2E, GamesCastleOnBothWingsAsTheKingTakingItsRook) {
    struct {
        std::vector<std::string> opening;
        const char *fen;   // after the opening
    } games[] = {
        {{"f1g1", "d7d5", "d2d4", "d8e6", "e2e3", "c8d6", "h2h3", "e8d7", "a2a3", "f8b8"},
         "q1kr2rb/pppbpppp/3nn3/3p4/3P4/P3P2P/1PP2PP1/QRNNBRKB w - -"},
        {{"d2d4", "f8g8", "d1e3", "d7d5", "c1d3", "e7e6", "e1d2", "c7c6", "f1b1"},
         "qrnnbrkb/pp3ppp/2p1p3/3p4/3P4/3NN3/PPPBPPPP/Q1KR2RB b - -"},
    };
    for (auto &g : games) {
        SCOPED_TRACE(joined(g.opening));
        engineProc e;
        ASSERT_TRUE(engineStart(&e, YORL64_PATH));
        engineSend(&e, "setoption name UCI_Chess960 value true");
        engineSend(&e, std::string("position fen ") + START_395 + " moves" + joined(g.opening));
        std::string line;
        ASSERT_TRUE(engineWaitFor(&e, "info string fen = ", 30, &line));
        EXPECT_EQ(line, std::string("info string fen = ") + g.fen);
        std::vector<std::string> moves = g.opening;
        for (int n = 0; n < 16; n++) {
            // As a GUI does: the position and the go in one write.
            engineWrite(&e, std::string("position fen ") + START_395 + " moves" + joined(moves) +
                                "\ngo depth 4\n");
            ASSERT_TRUE(engineWaitFor(&e, "bestmove", 60, &line)) << "move " << n;
            std::string best = goField(line, "bestmove");
            if (best == "(none)" || best == "null") break;
            moves.push_back(best);
            std::string why;
            ASSERT_TRUE(replay960(START_395, moves, &why)) << why;
        }
        EXPECT_GE(moves.size(), g.opening.size() + 16);
        engineSend(&e, "quit");
        EXPECT_EQ(engineWait(&e, 30), 0);
    }
}

// A castling that mates, and the only move that does: the king stays on c1 and the
// rook jumps from b1 over it to d1, against the king on d8 hemmed in by its own men.
// It is c1b1 in the principal variation, in bestmove and as the move to ponder on.
TEST(Chess960E2E, CastlingInThePvAndAsThePonderMove) {
    const char *mate = "2rkr3/2p1p3/p7/8/8/8/8/1RK5 w B - 0 1";
    const char *before = "2rkr3/p1p1p3/8/8/8/8/8/1RK5 b B - 0 1";
    engineRun r = runEngine(YORL64_PATH, std::string("setoption name UCI_Chess960 value true\nposition fen ") +
                                             mate + "\ngo depth 3\nposition fen " + before +
                                             "\ngo depth 4 searchmoves a7a6\nquit\n");
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> best;
    for (const std::string &l : r.lines)
        if (l.compare(0, 9, "bestmove ") == 0) best.push_back(l);
    ASSERT_EQ(best.size(), 2u);
    EXPECT_EQ(best[0], "bestmove c1b1");
    EXPECT_EQ(best[1], "bestmove a7a6 ponder c1b1");
    EXPECT_TRUE(contains(r.out, " score mate 1 ")) << r.out;
    EXPECT_TRUE(contains(r.out, " pv c1b1")) << r.out;
    EXPECT_TRUE(contains(r.out, " pv a7a6 c1b1")) << r.out;
}

// searchmoves reads castling in the text of the rules in force.
TEST(Chess960E2E, SearchmovesTakesTheKingTakingItsRook) {
    const char *fen = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
    engineRun r = runEngine(YORL64_PATH, std::string("setoption name UCI_Chess960 value true\nposition fen ") +
                                             fen + "\ngo depth 2 searchmoves e1g1 e1a1\nquit\n");
    EXPECT_TRUE(contains(r.out, "info string searchmoves: e1g1 is not a move here, left out\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "bestmove e1a1")) << r.out;
}

// The book holds standard positions: with Chess960 on, OwnBook searches instead and says so.
TEST(Chess960E2E, TheBookIsNotUsed) {
    TempDir dir;
    engineRun r = runEngine(YORL64_PATH, "setoption name OwnBook value true\nsetoption name BookFile value " +
                                             dir.file("none.book") +
                                             "\nsetoption name UCI_Chess960 value true\nposition startpos\n"
                                             "go depth 2\nquit\n");
    EXPECT_TRUE(contains(r.out, "info string no book in Chess960: searching\n")) << r.out;
    EXPECT_FALSE(contains(r.out, "no book (")) << r.out;
    EXPECT_TRUE(contains(r.out, "bestmove ")) << r.out;
}

// The engine's perft lists the same moves with the same counts as Stockfish's, where
// Debian's package is installed: castling in the same text, king takes rook.
TEST(Chess960E2E, PerftListsTheMovesAsStockfishDoes) {
    const char *stockfish = "/usr/games/stockfish";
    if (access(stockfish, X_OK) != 0) GTEST_SKIP() << "no stockfish here (apt-get install stockfish)";
    const char *fens[] = {
        "1r2k3/8/8/8/8/8/8/rRK4R w HB - 0 1",
        "k7/8/8/8/8/8/8/5KR1 w G - 0 1",
        "3k4/8/8/8/8/8/8/4R1KR w HE - 0 1",
        "2rk4/8/8/8/8/8/8/1R1K4 b c - 0 1",
        "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
    };
    for (const char *fen : fens) {
        SCOPED_TRACE(fen);
        std::string ask = std::string("setoption name UCI_Chess960 value true\nposition fen ") + fen;
        engineRun ours = runEngine(YORL64_PATH, ask + "\nperft 3\nquit\n");
        engineRun theirs = runEngine(stockfish, ask + "\ngo perft 3\nquit\n");
        auto divide = [](const std::vector<std::string> &lines) {
            std::vector<std::string> d;
            for (const std::string &l : lines)
                if (l.find(": ") == 4 || l.find(": ") == 5) d.push_back(l);
            std::sort(d.begin(), d.end());
            return d;
        };
        EXPECT_EQ(divide(ours.lines), divide(theirs.lines));
        EXPECT_FALSE(divide(ours.lines).empty());
    }
}

// bench is the standard game's signature with Chess960 on too.
TEST(Chess960E2E, BenchIsTheStandardGames) {
    engineRun r = runEngine(YORL64_PATH, "setoption name UCI_Chess960 value true\nbench 4\n");
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back().substr(0, r.lines.back().find(' ')), "103639");
}

// The match tool: the rules it keeps, the move text of its PGN, its figures,
// and whole matches against real and broken engines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "matchstats.h"
#include "rules.h"
#include "testutil.h"

namespace {

// Plays the listed moves from the given FEN and returns the whole record. The checks inside are
// EXPECT, because a fatal gtest assertion needs a function returning void. A bad move text
// therefore fails the test but still hands back the game up to that move.
gameRecord gameOf(const char *fen, const std::vector<std::string> &moves) {
    initRules();
    gameRecord g;
    EXPECT_TRUE(startGame(&g, fen)) << fen;
    for (auto &t : moves) {
        // Each text is looked up in the newest position, so it must be legal after the moves
        // before it. A result of 0 means no such move.
        move m = findMove(&g.last(), t);
        EXPECT_NE(m, 0) << t << " in " << fen;
        if (!m) break;
        playMove(&g, m);
    }
    return g;
}

// Only the state after the last listed move is checked, so an ending reached earlier in a line
// would go unnoticed.
TEST(MatchRules, HowGamesEnd) {
    struct endCase {
        const char *fen;
        std::vector<std::string> moves;
        gameEnd expected;
    };
    // In the repetition case the knights go out and back twice. The first position then stands on
    // the board after 0, 4 and 8 half-moves, three times in all. The next case stops after 4
    // half-moves, at two. For the bishops, d4 and g1 are both dark squares, while c4 is light.
    const endCase cases[] = {
        {"", {"f2f3", "e7e5", "g2g4", "d8h4"}, GE_MATE},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", {}, GE_STALEMATE},
        {"", {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"}, GE_REPETITION},
        // Twice only: not yet.
        {"", {"g1f3", "g8f6", "f3g1", "f6g8"}, GE_NONE},
        {"8/8/4k3/8/8/3K4/8/8 w - - 0 1", {}, GE_MATERIAL},
        {"8/8/4k3/8/8/3K4/8/6N1 w - - 0 1", {}, GE_MATERIAL},
        {"8/8/4k3/8/3b4/3K4/8/6B1 w - - 0 1", {}, GE_MATERIAL},   // bishops on one colour
        {"8/8/4k3/8/2b5/3K4/8/6B1 w - - 0 1", {}, GE_NONE},       // on both colours
        {"8/8/4k3/8/8/3K4/8/5NN1 w - - 0 1", {}, GE_NONE},
        {"8/8/4k3/8/8/3K4/7p/8 w - - 0 1", {}, GE_NONE},
        // Mate on the board beats the rest.
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", {}, GE_MATE},
    };
    for (const endCase &c : cases) {
        gameRecord g = gameOf(c.fen, c.moves);
        EXPECT_EQ(gameState(&g), c.expected) << c.fen << " after " << c.moves.size() << " moves";
    }
}

// The quiet list holds a count of half-moves for the newest position at its back. playMove adds
// one to it for a quiet move and starts again at 0 for a capture or pawn move.
TEST(MatchRules, FiftyMovesCountFromTheLastCaptureOrPawnMove) {
    gameRecord g = gameOf("4k3/8/8/8/8/8/4P3/R3K3 w - - 0 1", {"a1a2"});
    EXPECT_EQ(g.quiet.back(), 1);
    // Writing 99 by hand saves playing 98 more quiet moves, which could also end the game by
    // repetition first. The next king move makes it 100, which is fifty moves by each side.
    g.quiet.back() = 99;
    EXPECT_EQ(gameState(&g), GE_NONE);
    playMove(&g, findMove(&g.last(), "e8d8"));
    EXPECT_EQ(g.quiet.back(), 100);
    EXPECT_EQ(gameState(&g), GE_FIFTY);
    // The record accepts a move even after a drawn state, and the verdict follows the newest
    // count, so the pawn move takes the game back to GE_NONE.
    playMove(&g, findMove(&g.last(), "e2e4"));
    EXPECT_EQ(g.quiet.back(), 0);
    EXPECT_EQ(gameState(&g), GE_NONE);
    // The record's links stay those of a game after it grows.
    for (int i = 0; i < 1200; i++) playMove(&g, findMove(&g.last(), i % 4 < 2 ? (i % 2 ? "d8e8" : "a2a1") : (i % 2 ? "e8d8" : "a1a2")));
    // Each prev must be the address of its neighbour in this same record. Storage that moves its
    // elements as it grows would leave these pointers aimed at the old place.
    for (size_t i = 1; i < g.pos.size(); i++) ASSERT_EQ(g.pos[i].prev, &g.pos[i - 1]);
}

// sanText receives the position before the move is played, since captures and rival pieces can
// only be seen there.
TEST(MatchRules, StandardMoveText) {
    struct sanCase {
        const char *fen, *move, *san;
    };
    // With queens on e4, h4 and h1, the one on h4 shares its rank with the first and its file with
    // the last, so "Qh4e1" needs both. The en passant case writes "x" although d6 is empty. In
    // "cxd8=Q+" the king can take the queen back, hence a check sign and not a mate sign.
    const sanCase cases[] = {
        {"", "g1f3", "Nf3"},
        {"", "e2e4", "e4"},
        {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 1", "f3e5", "Nxe5"},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", "O-O"},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1", "O-O-O"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6"},
        {"3rk3/2P5/8/8/8/8/8/4K3 w - - 0 1", "c7d8q", "cxd8=Q+"},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n", "a8=N"},
        // Two knights reach d2: the file tells them apart.
        {"4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", "b1d2", "Nbd2"},
        // Two rooks on one file: the rank.
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a1a3", "R1a3"},
        // Three queens: neither file nor rank alone.
        {"8/8/1k6/8/4Q2Q/K7/8/7Q w - - 0 1", "h4e1", "Qh4e1"},
        // A pinned knight does not count.
        {"4k3/8/8/8/8/8/8/rN2KN2 w - - 0 1", "f1d2", "Nd2"},
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", "Ra8#"},
    };
    for (const sanCase &c : cases) {
        gameRecord g = gameOf(c.fen, {});
        move m = findMove(&g.last(), c.move);
        ASSERT_NE(m, 0) << c.move << " in " << c.fen;
        EXPECT_EQ(sanText(&g.last(), m), c.san) << c.fen;
    }
}

// In Chess960 the tool reads and names castling as the king taking its rook, the
// rook's side telling the wing.
TEST(MatchRules, Chess960CastlingText) {
    initRules();
    chess960 = 1;
    const struct {
        const char *fen, *move, *san;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1h1", "O-O"},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1a1", "O-O-O"},
        {"k7/8/8/8/8/8/8/5KR1 w G - 0 1", "f1g1", "O-O"},
        {"7k/8/8/8/8/8/8/1RK5 w B - 0 1", "c1b1", "O-O-O"},
        {"2rkr3/2p1p3/p7/8/8/8/8/1RK5 w B - 0 1", "c1b1", "O-O-O#"},
    };
    for (const auto &c : cases) {
        gameRecord g = gameOf(c.fen, {});
        move m = findMove(&g.last(), c.move);
        EXPECT_NE(m, 0) << c.move << " in " << c.fen;
        if (m) {
            EXPECT_EQ(sanText(&g.last(), m), c.san) << c.fen;
        }
        EXPECT_EQ(findMove(&g.last(), "e1g1"), 0) << c.fen;
    }
    chess960 = 0;
}

TEST(MatchStats, EloErrorAndTest) {
    EXPECT_DOUBLE_EQ(eloOfScore(0.5), 0);
    EXPECT_NEAR(eloOfScore(0.75), 190.85, 0.01);
    EXPECT_NEAR(scoreOfElo(eloOfScore(0.3)), 0.3, 1e-12);
    matchCount even{30, 40, 30};
    double elo, err;
    eloWithError(even, &elo, &err);
    EXPECT_DOUBLE_EQ(elo, 0);
    // Score variance 0.15 over 100 games: +/- 1.96 x 0.0387 of score, about 53 Elo.
    EXPECT_NEAR(err, 53.2, 0.5);
    matchCount more{300, 400, 300};
    eloWithError(more, &elo, &err);
    EXPECT_NEAR(err, 53.2 / std::sqrt(10.0), 0.2);
    // Wins alone: no finite error.
    eloWithError(matchCount{5, 0, 0}, &elo, &err);
    EXPECT_TRUE(std::isinf(elo) && std::isinf(err));
    // Even results speak against +10 more with every game; a clear lead for it.
    EXPECT_LT(sprtLlr(even, 0, 10), 0);
    EXPECT_LT(sprtLlr(more, 0, 10), sprtLlr(even, 0, 10));
    matchCount ahead{380, 400, 220};
    EXPECT_GT(sprtLlr(ahead, 0, 10), sprtUpper(0.05, 0.05));
    EXPECT_NEAR(sprtUpper(0.05, 0.05), 2.944, 0.001);
    EXPECT_NEAR(sprtLower(0.05, 0.05), -2.944, 0.001);
    // A long run of wins alone decides; a short run of one result, or a few games, does not
    // (three lost games once ended a match at [20, 60]).
    EXPECT_GT(sprtLlr(matchCount{15, 0, 0}, 0, 10), sprtUpper(0.05, 0.05));
    for (matchCount few : {matchCount{0, 0, 3}, matchCount{3, 0, 0}, matchCount{1, 2, 4}, matchCount{0, 4, 4}}) {
        const double llr = sprtLlr(few, 20, 60);
        EXPECT_GT(llr, sprtLower(0.05, 0.05)) << few.wins << " " << few.draws << " " << few.losses;
        EXPECT_LT(llr, sprtUpper(0.05, 0.05)) << few.wins << " " << few.draws << " " << few.losses;
    }
}

// ---- whole matches ----

commandRun runMatch(const TempDir &dir, const std::string &args) {
    // All runs in one folder share games.pgn, which is what lets the resume tests continue an
    // earlier run. The caller must write openings.epd first. The args string is appended unquoted,
    // so it can carry several options.
    return runCommand(std::string("'") + YORLMATCH_PATH + "' -pgn '" + dir.file("games.pgn") + "' -logdir '" +
                          dir.path + "' -openings '" + dir.file("openings.epd") + "' " + args,
                      dir.file("match.err"));
}

void writeFile(const std::string &path, const std::string &text, bool executable = false) {
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // chmod or any program that reads it.
    std::ofstream(path) << text;
    if (executable) chmod(path.c_str(), 0755);
}

// A UCI engine in a few lines of shell that answers "go" with the given line.
std::string fakeEngine(const TempDir &dir, const char *name, const char *onGo) {
    // onGo is pasted into a branch of the shell's case statement, so it may be several commands
    // joined by semicolons. Lines that match no branch, such as "position", get no answer.
    std::string path = dir.file(name);
    writeFile(path, std::string("#!/bin/sh\nwhile read line; do\n  case \"$line\" in\n"
                                "    uci) echo 'id name fake'; echo uciok;;\n"
                                "    isready) echo readyok;;\n"
                                "    go*) ") + onGo + ";;\n    quit) exit 0;;\n  esac\ndone\n", true);
    return path;
}

// These lines have four position fields and then an opcode instead of move counters. The tool is
// expected to complete them with "0 1", as the FEN tags checked below show.
const char *twoOpenings =
    "rn1qk2r/pbp2ppp/1p2p3/3pP3/1b1P4/2nB1N2/PPP1QPPP/R1B2RK1 w kq - c0 \"one\";\n"
    "r1b1kb1r/pp1n1ppp/1q1p1n2/1BpPp3/4PP2/2N5/P1PB2PP/R2QK1NR w KQkq - c0 \"two\";\n";

// Counts matches that do not overlap. The text sought must not be empty, or the search would never
// advance.
int countOf(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) n++;
    return n;
}

TEST(MatchTool, PlaysEachOpeningTwiceWithColoursSwapped) {
    TempDir dir;
    writeFile(dir.file("openings.epd"), twoOpenings);
    std::string pers = dir.file("defaults.txt");
    writeFile(pers, "pval 850 1150\nnval 3400 3900\n");
    commandRun r = runMatch(dir, std::string("-e1 ") + YORL64_PATH + " -n1 yorl -e2 " + YORL64_PATH +
                                  " -n2 pawnsandknights -o2 personalityFile=" + pers + " -games 4 -jobs 2 -depth 2");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string pgn = slurp(dir.file("games.pgn"));
    EXPECT_EQ(countOf(pgn, "[Event "), 4);
    EXPECT_EQ(countOf(pgn, "[White \"yorl\"]"), 2);
    EXPECT_EQ(countOf(pgn, "[Black \"yorl\"]"), 2);
    EXPECT_EQ(countOf(pgn, "[FEN \"rn1qk2r/pbp2ppp/1p2p3/3pP3/1b1P4/2nB1N2/PPP1QPPP/R1B2RK1 w kq - 0 1\"]"), 2);
    EXPECT_EQ(countOf(pgn, "[FEN \"r1b1kb1r/pp1n1ppp/1q1p1n2/1BpPp3/4PP2/2N5/P1PB2PP/R2QK1NR w KQkq - 0 1\"]"), 2);
    // An engine with no bishops, rooks or queens in its values loses them for nothing.
    EXPECT_NE(r.out.find("4 games: +4 =0 -0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("yorl: time forfeits 0, illegal moves 0, crashes 0, hangs 0"), std::string::npos) << r.out;
    // Every game ends by a rule or a fault the tool names.
    EXPECT_EQ(countOf(pgn, "[Termination \"checkmate\"]"), 4) << pgn;
    // No clock, no clock left to report.
    EXPECT_EQ(r.out.find("least clock left"), std::string::npos) << r.out;
}

TEST(MatchTool, ReportsTheLeastClockLeftAfterAMove) {
    TempDir dir;
    writeFile(dir.file("openings.epd"), twoOpenings);
    commandRun r = runMatch(dir, std::string("-e1 ") + YORL64_PATH + " -n1 plain -e2 " + YORL64_PATH +
                                  " -n2 lagged -o2 'Move Overhead=300' -games 2 -jobs 2 -tc 0.5+0.01 -plies 30");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::smatch m;
    const std::string &out = r.out;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("\nleast clock left after a move, over the 2 games played on "
                                                     "the clock in this run: plain ([0-9]+) ms, lagged ([0-9]+) ms\n")))
        << out;
    // Whatever the machine's speed, a clock of 500 ms stays within it, and the engine that
    // keeps 300 ms back uses at most the rest.
    EXPECT_LE(std::stoi(m[1]), 510);
    EXPECT_GE(std::stoi(m[2]), 250);
    EXPECT_LE(std::stoi(m[2]), 510);
}

// Chess960: the engines are told, each pair of games plays a start picked by number,
// and the PGN says which variant it is.
TEST(MatchTool, PlaysChess960FromStartsPickedByNumber) {
    TempDir dir;
    const std::string args = std::string("-e1 ") + YORL64_PATH + " -e2 " + YORL64_PATH +
                             " -games 4 -jobs 2 -depth 2 -plies 40 -chess960 1 -seed 7";
    commandRun r = runCommand(std::string("'") + YORLMATCH_PATH + "' -pgn '" + dir.file("games.pgn") +
                                  "' -logdir '" + dir.path + "' " + args,
                              dir.file("match.err"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string pgn = slurp(dir.file("games.pgn"));
    EXPECT_EQ(countOf(pgn, "[Variant \"Chess960\"]"), 4);
    std::vector<std::string> fens;
    for (size_t at = 0; (at = pgn.find("[FEN \"", at)) != std::string::npos; at++)
        fens.push_back(pgn.substr(at + 6, pgn.find('"', at + 6) - at - 6));
    ASSERT_EQ(fens.size(), 4u);
    std::set<std::string> starts;
    for (int n = 0; n < 960; n++) {
        char fen[96];
        chess960Start(n, fen);
        starts.insert(fen);
    }
    // Each start is played twice, once with each colour.
    for (const std::string &f : fens) {
        EXPECT_TRUE(starts.count(f)) << f;
        EXPECT_EQ(countOf(pgn, "[FEN \"" + f + "\"]") % 2, 0) << f;
    }
    EXPECT_NE(r.out.find("time forfeits 0, illegal moves 0, crashes 0, hangs 0"), std::string::npos) << r.out;
}

// Each fake engine fails at its first "go", once with each colour. The checks cover the exit
// status, the tally, the PGN text and the score, so a fault must show in all four.
TEST(MatchTool, CountsFaultsAgainstTheEngineThatMadeThem) {
    struct faultCase {
        const char *onGo;
        const char *tally;
        const char *ending;
        const char *slack;   // ms past the clock before a silent engine counts as hung
    };
    // The clock is 0.2 s. An answer after 0.5 s is late but inside the 2000 ms of slack, so it
    // loses on time. Silence for 30 s outlasts the 300 ms and counts as a hang. When the fake has
    // Black, e1e2 is not even a legal move, so the clock must be judged before the move.
    const faultCase cases[] = {
        {"echo 'bestmove a1a1'", "illegal moves 2", "played an illegal move (a1a1)", "300"},
        {"exit 3", "crashes 2", "crashed", "300"},
        {"sleep 30", "hangs 2", "did not answer", "300"},
        {"sleep 0.5; echo 'bestmove e1e2'", "time forfeits 2", "lost on time", "2000"},
    };
    for (const faultCase &c : cases) {
        TempDir dir;
        writeFile(dir.file("openings.epd"), "4k3/8/8/8/8/8/8/R3K3 w - - c0 \"rook\";\n");
        std::string fake = fakeEngine(dir, "fake.sh", c.onGo);
        commandRun r = runMatch(dir, std::string("-e1 ") + YORL64_PATH + " -e2 " + fake +
                                      " -n2 fake -games 2 -jobs 1 -tc 0.2+0 -slack " + c.slack);
        EXPECT_EQ(r.status, 1) << c.onGo << r.out;
        // The leading newline ties the match to the start of a line, so the name inside other
        // output is not taken for the tally.
        size_t at = r.out.find("\nfake: ");
        ASSERT_NE(at, std::string::npos) << r.out;
        std::string line = r.out.substr(at);
        EXPECT_NE(line.find(c.tally), std::string::npos) << c.onGo << "\n" << r.out;
        std::string pgn = slurp(dir.file("games.pgn"));
        // In the first game yorl has White and moves first, then the fake fails:
        // 1-0; in the second the fake has White and fails at once: 0-1.
        EXPECT_NE(pgn.find(std::string("{fake ") + c.ending + "} 1-0"), std::string::npos) << pgn;
        EXPECT_NE(pgn.find(std::string("{fake ") + c.ending + "} 0-1"), std::string::npos) << pgn;
        EXPECT_NE(r.out.find("2 games: +2 =0 -0"), std::string::npos) << r.out;
    }
}

// An engine that prints several lines (a limited strength picks among four) gets the score
// of the line it played in the PGN, not that of the last line it printed.
TEST(MatchTool, NotesTheScoreOfTheLinePlayed) {
    TempDir dir;
    writeFile(dir.file("openings.epd"), "4k3/8/8/8/8/8/8/R3K3 w - - c0 \"rook\";\n");
    std::string fake = fakeEngine(dir, "fake.sh",
                                  "echo 'info depth 3 multipv 1 score cp 50 pv e1e2 e8e7'; "
                                  "echo 'info depth 3 multipv 2 score cp -20 pv a1a2'; echo 'bestmove e1e2'");
    commandRun r = runMatch(dir, std::string("-e1 ") + fake + " -n1 fake -e2 " + YORL64_PATH +
                                  " -games 1 -jobs 1 -depth 2 -plies 2");
    std::string pgn = slurp(dir.file("games.pgn"));
    EXPECT_NE(pgn.find("1. Ke2 {+0.50/3 "), std::string::npos) << pgn << r.out;
}

TEST(MatchTool, AnEngineThatDoesNotStartLosesEveryGame) {
    TempDir dir;
    // The second opening is no position at all.
    writeFile(dir.file("openings.epd"), "4k3/8/8/8/8/8/8/R3K3 w - - c0 \"rook\";\n8/8/8/8 w - -\n");
    // The program named by -e2 is never created. Each game is still recorded, as a crash of that
    // side.
    commandRun r = runMatch(dir, std::string("-e1 ") + YORL64_PATH + " -e2 " + dir.file("missing") +
                                     " -n2 missing -games 2 -jobs 1 -depth 1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\nmissing: time forfeits 0, illegal moves 0, crashes 2, hangs 0"), std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("an opening the engine refuses is left out: 8/8/8/8 w - - 0 1"), std::string::npos)
        << r.err;
    std::string pgn = slurp(dir.file("games.pgn"));
    EXPECT_EQ(countOf(pgn, "[Termination \"missing did not start\"]"), 2) << pgn;
    // With the second opening refused, both games must come from the first.
    EXPECT_EQ(countOf(pgn, "[FEN \"4k3/8/8/8/8/8/8/R3K3 w - - 0 1\"]"), 2) << pgn;
}

TEST(MatchTool, SequentialTestStopsTheMatchOnceItDecides) {
    TempDir dir;
    writeFile(dir.file("openings.epd"), twoOpenings);
    std::string fake = fakeEngine(dir, "fake.sh", "echo 'bestmove a1a1'");
    commandRun r = runMatch(dir, std::string("-e1 ") + YORL64_PATH + " -e2 " + fake +
                                  " -n2 fake -games 200 -jobs 1 -depth 1 -sprt 0,10");
    EXPECT_NE(r.out.find("sprt [0, 10]: H1 accepted"), std::string::npos) << r.out;
    int games = 0;
    ASSERT_EQ(sscanf(r.out.substr(r.out.find('\n') + 1).c_str(), "%d games:", &games), 1) << r.out;
    EXPECT_LT(games, 20);
    EXPECT_EQ(countOf(slurp(dir.file("games.pgn")), "[Event "), games);
    // One game at a time: none finishes after the test decides.
    EXPECT_NE(r.out.find("sprt [0, 10]: H1 accepted after " + std::to_string(games) + " games (LLR "), std::string::npos)
        << r.out;
}

}  // namespace

TEST(MatchTool, MakesItsLogFolderOrRefusesToPlay) {
    TempDir dir;
    writeFile(dir.file("openings.epd"), "4k3/8/8/8/8/8/8/R3K3 w - - c0 \"rook\";\n");
    // runMatch is not used here because it sets -logdir itself. This string ends with the bare
    // option, and each run adds its own folder.
    const std::string common = std::string("'") + YORLMATCH_PATH + "' -pgn '" + dir.file("games.pgn") +
                               "' -openings '" + dir.file("openings.epd") + "' -e1 " + YORL64_PATH + " -e2 " +
                               YORL64_PATH + " -games 2 -jobs 1 -depth 1 -logdir ";
    // A folder whose parents do not exist yet, as build/yorlmatch-logs outside the tree.
    commandRun made = runCommand(common + "'" + dir.file("a/b/logs") + "'", dir.file("made.err"));
    EXPECT_NE(made.out.find("crashes 0"), std::string::npos) << made.out << made.err;
    struct stat st;
    EXPECT_EQ(stat(dir.file("a/b/logs").c_str(), &st), 0);
    // Under a plain file no folder can be made: say so instead of losing every game.
    writeFile(dir.file("plain"), "x");
    commandRun refused = runCommand(common + "'" + dir.file("plain/logs") + "'", dir.file("refused.err"));
    // Status 2 means the tool refused to play, unlike status 1, which the tests above expect after
    // a match with faults.
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("cannot make the log folder"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out.find("games:"), std::string::npos) << refused.out;
}

TEST(MatchTool, ResumesAnInterruptedMatchFromItsPgn) {
    TempDir dir;
    writeFile(dir.file("openings.epd"), twoOpenings);
    std::string pers = dir.file("defaults.txt");
    writeFile(pers, "pval 850 1150\nnval 3400 3900\n");
    const std::string engines = std::string("-e1 ") + YORL64_PATH + " -n1 yorl -e2 " + YORL64_PATH +
                                " -n2 knights -o2 personalityFile=" + pers + " -jobs 2 -depth 2 ";
    // Three games stop the match halfway through the second opening's pair, so resuming must also
    // pick up the right colours and round.
    commandRun first = runMatch(dir, engines + "-games 3");
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    // The run that stopped was writing a game: only its first lines reached the file.
    std::string pgn = slurp(dir.file("games.pgn"));
    const std::string whole = pgn;
    // Appends the first half of the first game's tag section, cut without regard to line ends. The
    // fragment must be neither counted as a fourth game nor left in the file, where its tags would
    // upset the counts below.
    std::ofstream(dir.file("games.pgn"), std::ios::app) << pgn.substr(0, pgn.find("\n\n") / 2);

    commandRun more = runMatch(dir, engines + "-games 6 -resume 1");
    ASSERT_EQ(more.status, 0) << more.out << more.err;
    EXPECT_NE(more.out.find("resumed from the PGN: 3 games: +3 =0 -0"), std::string::npos) << more.out;
    EXPECT_NE(more.out.find("\n6 games: +6 =0 -0"), std::string::npos) << more.out;
    EXPECT_NE(more.out.find("endings: checkmate 6;"), std::string::npos) << more.out;
    pgn = slurp(dir.file("games.pgn"));
    EXPECT_EQ(pgn.compare(0, whole.size(), whole), 0) << "the games played before are kept as they were";
    EXPECT_EQ(countOf(pgn, "[Event "), 6) << pgn;
    // New games continue the numbering at 4. A round seen twice would mean a replayed game or a
    // leftover fragment, and a missing one a gap.
    for (int round = 1; round <= 6; round++)
        EXPECT_EQ(countOf(pgn, "[Round \"" + std::to_string(round) + "\"]"), 1) << round << "\n" << pgn;

    // Nothing left to play: the figures alone.
    commandRun again = runMatch(dir, engines + "-games 6 -resume 1");
    EXPECT_NE(again.out.find("\n6 games: +6 =0 -0"), std::string::npos) << again.out;
    EXPECT_EQ(slurp(dir.file("games.pgn")), pgn);

    // Games of another match (other engines, another clock) are not counted as this one's.
    const std::string others[] = {std::string("-e1 ") + YORL64_PATH + " -n1 other -e2 " + YORL64_PATH + " -depth 2",
                                  engines + "-depth 3"};
    // The first entry changes an engine's name, the second repeats -depth so that the later value
    // has to count. Asking for 8 games leaves some to play, so the refusal comes from the mismatch
    // and not from a finished match.
    for (const std::string &o : others) {
        commandRun other = runMatch(dir, o + " -games 8 -resume 1");
        EXPECT_EQ(other.status, 2) << o;
        EXPECT_NE(other.err.find("is not one of this match"), std::string::npos) << o << other.err;
        // A refused resume must leave the file byte for byte as it was, since it holds another
        // match's games.
        EXPECT_EQ(slurp(dir.file("games.pgn")), pgn) << o;
    }
}

TEST(MatchTool, ResumedGamesKeepTheirFaults) {
    TempDir dir;
    writeFile(dir.file("openings.epd"), "4k3/8/8/8/8/8/8/R3K3 w - - c0 \"rook\";\n");
    std::string fake = fakeEngine(dir, "fake.sh", "echo 'bestmove a1a1'");
    const std::string engines = std::string("-e1 ") + YORL64_PATH + " -e2 " + fake + " -n2 fake -jobs 1 -depth 1 ";
    ASSERT_EQ(runMatch(dir, engines + "-games 2").status, 1);
    // Both games are already in the PGN, so nothing is played. The two illegal moves and exit
    // status 1 can only come from reading the recorded games back.
    commandRun r = runMatch(dir, engines + "-games 2 -resume 1");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("\nfake: time forfeits 0, illegal moves 2, crashes 0, hangs 0"), std::string::npos) << r.out;
    // Without -n1 the first engine is called engine1, and the other side's faults must not be
    // charged to it.
    EXPECT_NE(r.out.find("\nengine1: time forfeits 0, illegal moves 0"), std::string::npos) << r.out;
}

// A file a tool is given that it cannot use stops it before any game, naming
// the file, with status 2; no tool plays on from the start position instead.
TEST(MatchTool, ToolsRefuseFilesTheyCannotRead) {
    TempDir dir;
    writeFile(dir.file("openings.epd"), "4k3/8/8/8/8/8/8/R3K3 w - - c0 \"rook\";\n");
    writeFile(dir.file("empty.epd"), "# nothing here\n\n");
    writeFile(dir.file("data.txt"), "4k3/8/8/8/8/8/8/R3K3 w - - 1-0\n");
    const std::string d = "'" + std::string(dir.path) + "/";
    const std::string match = std::string("'") + YORLMATCH_PATH + "' -logdir " + d + "' -e1 " + YORL64_PATH +
                              " -e2 " + YORL64_PATH + " -games 2 -depth 1 ";
    const std::string tune = std::string("'") + YORLTUNE_PATH + "' ";
    const std::string soak = std::string("'") + SOAK_PATH + "' -logdir " + d + "' -engine " + YORL64_PATH + " -games 1 ";
    struct {
        std::string args, named;
    } cases[] = {
        {match + "-pgn " + d + "g.pgn' -openings " + d + "none.epd'", "none.epd cannot be read"},
        {match + "-pgn " + d + "g.pgn' -openings " + d + "empty.epd'", "empty.epd holds no opening"},
        {match + "-pgn " + d + "none/g.pgn' -openings " + d + "openings.epd'", "none/g.pgn cannot be written"},
        {match + "-pgn " + d + "g.pgn' -openings " + d + "openings.epd' -o2 personalityFile=" + std::string(dir.path) + "/none.txt",
         "none.txt cannot be read"},
        {match + "-pgn " + d + "g.pgn' -openings " + d + "openings.epd' -o1 BookFile=" + std::string(dir.path) + "/none.book",
         "none.book cannot be read"},
        {tune + "gen -o " + d + "out.txt' -games 1 -depth 1 -openings " + d + "none.epd'", "none.epd cannot be read"},
        {tune + "gen -o " + d + "out.txt' -games 1 -depth 1 -openings " + d + "empty.epd'", "empty.epd holds no opening"},
        {tune + "fit " + d + "none.txt' -o " + d + "out.txt'", "none.txt cannot be read"},
        {tune + "error " + d + "none.txt'", "none.txt cannot be read"},
        {tune + "fit " + d + "data.txt' -o " + d + "out.txt' -from " + d + "none.txt'", "none.txt cannot be read"},
        {soak + "-openings " + d + "none.epd'", "none.epd cannot be read"},
        {soak + "-openings " + d + "empty.epd'", "empty.epd holds no opening"},
    };
    for (const auto &c : cases) {
        commandRun r = runCommand(c.args, dir.file("tool.err"));
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.out << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out.find("1-0"), std::string::npos) << c.args << "\n" << r.out;
    }
    EXPECT_FALSE(std::ifstream(dir.file("out.txt")).good());
    EXPECT_EQ(slurp(dir.file("g.pgn")), "");
}

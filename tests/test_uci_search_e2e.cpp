// The handler while a search runs: what is answered, what is held for its end,
// how the search ends, and the end of input in the middle of it; our own commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// Drops the fields that depend on the clock from an info line.
std::string withoutTimes(const std::string &line) {
    // The blank before each name goes with it, so " time 12 nps 900" vanishes without leaving
    // double blanks. The expression is built once and kept.
    static const std::regex times(" (time|nps) [0-9]+");
    return std::regex_replace(line, times, "");
}

}  // namespace

TEST(SearchE2E, CommandsDuringASearchAreAnsweredOrHeldForItsEnd) {
    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH));
    engineWrite(&e, "position startpos\ngo infinite\n");
    // Both "isready" lines are to be answered during the search, and the lines between them held.
    // The "debug" line writes to standard error, so it is checked at the end and not among the
    // replies.
    engineWrite(&e, "isready\nposition fen 8/8/8/8/8/8/8/K6k w - - 0 1\nsetoption name Hash value 1\n"
                    "ucinewgame\n  \nuci\nperft 1\neval\ndebug on\ngo depth 1\nisready\n");
    std::string line;
    ASSERT_TRUE(engineWaitFor(&e, "readyok", 30));
    // The second "readyok" answers the last line written, so from here on the engine has read all
    // the held ones.
    ASSERT_TRUE(engineWaitFor(&e, "readyok", 30));
    // Still thinking: an infinite search ends only on "stop", and nothing held has been handled.
    double quiet = e2eNow() + 0.5;
    // The time left shrinks with each line read, so a search that keeps printing cannot stretch
    // the half second.
    while (engineReadLine(&e, &line, quiet - e2eNow()))
        EXPECT_EQ(line.compare(0, 11, "info depth "), 0) << line;
    engineSend(&e, "stop");
    ASSERT_TRUE(engineWaitFor(&e, "bestmove", 30, &line));
    // The search kept to the start position.
    std::string best = line.substr(9, 4);
    EXPECT_TRUE(best[1] == '1' || best[1] == '2') << line;
    // Then each held line, in order, as if it had come now.
    std::vector<std::string> rest;
    // Reads up to the "bestmove" of the held "go depth 1", which stays in line for the check
    // below. Search output and blank lines are dropped, leaving the replies of the held commands.
    while (engineReadLine(&e, &line, 30) && line.compare(0, 9, "bestmove ") != 0)
        if (line.compare(0, 11, "info depth ") != 0 && !line.empty()) rest.push_back(line);
    // "bestmove " and a move of four characters make 13; a move to ponder on may follow and is cut
    // off.
    const std::string kingMove = line.substr(0, 13);
    EXPECT_TRUE(kingMove == "bestmove a1a2" || kingMove == "bestmove a1b1" || kingMove == "bestmove a1b2") << line;
    // "uci" answers as it does when idle.
    std::vector<std::string> identity = runEngine(YORL64_PATH, "uci\n").lines;
    ASSERT_FALSE(identity.empty());
    std::vector<std::string> expected = {"info string fen = 8/8/8/8/8/8/8/K6k w - -",
                                         "Hash table size is now 1 meg"};
    expected.insert(expected.end(), identity.begin(), identity.end());
    // Remembers where the perft lines begin, so that just those three are sorted and the order of
    // the others is still checked.
    const long perftAt = long(expected.size());
    for (const char *l : {"a1a2: 1", "a1b1: 1", "a1b2: 1", "Nodes searched: 3"}) expected.push_back(l);
    // The one line more is the answer to "eval". Its number is not known here, so it is checked by
    // its beginning and taken off before the comparison.
    ASSERT_EQ(rest.size(), expected.size() + 1) << "the lines after the bestmove";
    EXPECT_EQ(rest.back().compare(0, 5, "eval "), 0) << rest.back();
    rest.pop_back();
    // The perft lines come in the generator's order.
    std::sort(rest.begin() + perftAt, rest.begin() + perftAt + 3);
    EXPECT_EQ(rest, expected);
    engineSend(&e, "quit");
    EXPECT_EQ(engineWait(&e, 30), 0);
    EXPECT_NE(e.err.find("UCI_debug"), std::string::npos) << e.err;
}

TEST(SearchE2E, PonderWaitsForPonderhit) {
    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH));
    engineSend(&e, "position startpos moves e2e4");
    engineSend(&e, "go ponder wtime 2000 btime 2000");
    // The search may not answer on its own while it ponders, however short the clock; "ponderhit"
    // then has to bring the move.
    EXPECT_FALSE(engineWaitFor(&e, "bestmove", 0.5));
    engineSend(&e, "ponderhit");
    EXPECT_TRUE(engineWaitFor(&e, "bestmove", 30));
    engineSend(&e, "quit");
    EXPECT_EQ(engineWait(&e, 30), 0);
}

TEST(SearchE2E, EndOfInputEndsOpenSearchesAndThenTheEngine) {
    // The first two would go on waiting for a command that can no longer come, while the last ends
    // by its depth. Each must still print its move before the engine leaves.
    for (const char *go : {"go infinite", "go ponder wtime 60000 btime 60000", "go depth 3"}) {
        SCOPED_TRACE(go);
        engineProc e;
        ASSERT_TRUE(engineStart(&e, YORL64_PATH));
        engineSend(&e, "position startpos");
        engineSend(&e, go);
        engineCloseInput(&e);
        EXPECT_TRUE(engineWaitFor(&e, "bestmove", 60));
        EXPECT_EQ(engineWait(&e, 30), 0);
    }
}

TEST(SearchE2E, QuitDuringASearchEndsAtOnce) {
    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH));
    engineSend(&e, "position startpos");
    engineSend(&e, "go infinite");
    engineSend(&e, "quit");
    EXPECT_EQ(engineWait(&e, 30), 0);
    // Reads what was still in the pipe after the exit: a search ended by "quit" gives no move.
    for (const std::string &l : engineDrain(&e, 0.1)) EXPECT_NE(l.rfind("bestmove", 0), 0u) << l;
}

TEST(SearchE2E, GoBeforeAnyPositionSearchesTheStartPosition) {
    engineRun r = runEngine(YORL64_PATH, "go depth 1\n");
    EXPECT_EQ(r.status, 0);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back().rfind("bestmove ", 0), 0u) << r.lines.back();
}

TEST(SearchE2E, EvalAndBenchCommands) {
    engineRun r = runEngine(YORL64_PATH, "eval\nbench x\nbench 1\n");
    EXPECT_EQ(r.status, 0);
    ASSERT_GE(r.lines.size(), 3u);
    EXPECT_TRUE(std::regex_match(r.lines[0], std::regex("eval -?[0-9]+"))) << r.lines[0];
    // A depth that is no number is refused and the next line still runs, so the last line belongs
    // to "bench 1".
    EXPECT_EQ(r.lines[1], "info string bench takes a depth from 0 to 99");
    EXPECT_TRUE(std::regex_match(r.lines.back(), std::regex("[0-9]+ nodes [0-9]+ nps")))
        << r.lines.back();
}

TEST(SearchE2E, BothBuildsThinkAlike) {
    std::vector<engineBuild> builds = engineBuilds();
    if (builds.size() < 2) GTEST_SKIP() << "no yorl32 here";
    const char *input =
        "position startpos moves e2e4 c7c5 g1f3\ngo depth 4\neval\n"
        "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\n"
        "go depth 4\neval\n";
    std::vector<std::string> out[2];
    for (int i = 0; i < 2; i++) {
        engineRun r = runEngine(builds[size_t(i)].path, input);
        EXPECT_EQ(r.status, 0);
        for (const std::string &l : r.lines) out[i].push_back(withoutTimes(l));
    }
    // 0000 is the UCI way to write no move. Two engines without a working search would agree on it
    // and prove nothing.
    for (const std::string &l : out[0])
        if (l.rfind("bestmove 0000", 0) == 0) GTEST_SKIP() << "the search finds no move yet";
    // With the clock fields gone, the rest must match line by line: depths, scores, moves and
    // evaluations may not depend on the word size.
    EXPECT_EQ(out[0], out[1]);
}

// The handler while a search runs: what is answered, what is ignored, how the
// search ends, and the end of input in the middle of it; our own commands.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// Drops the fields that depend on the clock from an info line.
std::string withoutTimes(const std::string &line) {
    static const std::regex times(" (time|nps) [0-9]+");
    return std::regex_replace(line, times, "");
}

}  // namespace

TEST(SearchE2E, CommandsDuringASearchAreAnsweredOrIgnored) {
    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH));
    for (const char *l : {"position startpos", "go infinite", "isready", "position startpos moves e2e4",
                          "setoption name Hash value 1", "ucinewgame", "perft 1", "eval", "bench 1",
                          "go depth 1", "isready"})
        engineSend(&e, l);
    std::string line;
    ASSERT_TRUE(engineWaitFor(&e, "readyok", 30));
    for (const char *w : {"position", "setoption", "ucinewgame", "perft", "eval", "bench", "go"}) {
        ASSERT_TRUE(engineWaitFor(&e, "info string", 30, &line));
        EXPECT_EQ(line, std::string("info string ") + w + " ignored while searching");
    }
    ASSERT_TRUE(engineWaitFor(&e, "readyok", 30));
    // Still thinking: an infinite search ends only on "stop".
    EXPECT_FALSE(engineWaitFor(&e, "bestmove", 0.5));
    engineSend(&e, "stop");
    ASSERT_TRUE(engineWaitFor(&e, "bestmove", 30));
    // The record was left alone: the next search starts from the start position.
    engineSend(&e, "perft 1");
    EXPECT_TRUE(engineWaitFor(&e, "Nodes searched: 20", 30));
    engineSend(&e, "quit");
    EXPECT_EQ(engineWait(&e, 30), 0);
}

TEST(SearchE2E, PonderWaitsForPonderhit) {
    engineProc e;
    ASSERT_TRUE(engineStart(&e, YORL64_PATH));
    engineSend(&e, "position startpos moves e2e4");
    engineSend(&e, "go ponder wtime 2000 btime 2000");
    EXPECT_FALSE(engineWaitFor(&e, "bestmove", 0.5));
    engineSend(&e, "ponderhit");
    EXPECT_TRUE(engineWaitFor(&e, "bestmove", 30));
    engineSend(&e, "quit");
    EXPECT_EQ(engineWait(&e, 30), 0);
}

TEST(SearchE2E, EndOfInputEndsOpenSearchesAndThenTheEngine) {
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
    for (const std::string &l : out[0])
        if (l.rfind("bestmove 0000", 0) == 0) GTEST_SKIP() << "the search finds no move yet";
    EXPECT_EQ(out[0], out[1]);
}

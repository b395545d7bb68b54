// Bit counting, the keyword hash, the log writer, the clock, the file test and
// the time budgets of "go".
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "general.h"
#include "interface.h"
#include "platform.h"
#include "testutil.h"

TEST(General, BitCountAndNextBit) {
    struct {
        uint64_t bits;
        int count, lowest;
    } cases[] = {
        {1, 1, 0}, {0x8000000000000000ULL, 1, 63}, {0x30, 2, 4},
        {0xffffffffffffffffULL, 64, 0}, {0x5555555555555555ULL, 32, 0},
        {0xff000000000000ffULL, 16, 0}, {0x9100000000000090ULL, 5, 4},
    };
    // For example, 0x30 has bits 4 and 5 set, so its count is 2 and its lowest bit 4.
    for (auto &c : cases) {
        EXPECT_EQ(bitCount(c.bits), c.count);
        EXPECT_EQ(nextBit(c.bits), c.lowest);
    }
    // Zero has no lowest bit, so only its count is checked.
    EXPECT_EQ(bitCount(0), 0);
}

TEST(General, KeywordHashesMatchAndNeverCollide) {
    struct {
        const char *word;
        uint32_t h;
    } known[] = {
        {"uci", 0xb88b1c6},        {"isready", 0xaaebbe96}, {"setoption", 0x687891ea},
        {"ucinewgame", 0x964e38a}, {"position", 0x4cef7aba}, {"go", 0x5977fb},
        {"stop", 0x7c9e1b4b},      {"ponderhit", 0x5d4738f2}, {"quit", 0x7c9d0608},
    };
    // These values pin the rule itself: start at 5381, then multiply by 33 and add the character.
    // "go" gives (5381 * 33 + 103) * 33 + 111 = 5863419, which is 0x5977fb.
    for (auto &k : known) EXPECT_EQ(hash(k.word), k.h) << k.word;
    const char *words[] = {"uci",  "isready",   "setoption", "ucinewgame", "position", "go",
                           "stop", "ponderhit", "quit",      "perft",      "eval",     "bench"};
    // Two words with one hash could not be told apart by it; j starts after i, so a word is never
    // compared with itself.
    for (size_t i = 0; i < std::size(words); i++)
        for (size_t j = i + 1; j < std::size(words); j++)
            EXPECT_NE(hash(words[i]), hash(words[j])) << words[i] << " " << words[j];
    // Characters count as signed bytes.
    EXPECT_EQ(hash("\xe9"), 5381u * 33u + uint32_t(-23));
}

TEST(General, LoggerWritesWholeMessagesOnlyWithALog) {
    // flog is a global, so it is put back before loggedBy runs and before other tests use it.
    FILE *saved = flog;
    flog = nullptr;
    logger("nothing %d\n", 1);   // no log: no effect, no crash
    flog = saved;
    // Long enough that a formatter with a small fixed buffer would cut the message and lose its "
    // end".
    std::string big(20000, 'z');
    std::string got = loggedBy([&] {
        logger("short %d\n", 42);
        logger("long %s end\n", big.c_str());
    });
    EXPECT_EQ(got, "short 42\nlong " + big + " end\n");
}

TEST(General, ClockAndFiles) {
    double a = seconds(0);
    platformSleepMs(20);
    double b = seconds(0);
    // Sleeping 20 ms must show as more than 15, which leaves room for timer granularity; the wide
    // upper bound allows for a loaded machine.
    EXPECT_GT(b - a, 0.015);
    EXPECT_LT(b - a, 5.0);
    // With the argument 1 the clock gives whole seconds, so truncating changes nothing.
    double w = seconds(1);
    EXPECT_EQ(w, std::trunc(w));
    // A directory counts as existing too.
    EXPECT_EQ(file_exists("/"), 1);
    EXPECT_EQ(file_exists(SOURCE_DIR "/Makefile"), 1);
    EXPECT_EQ(file_exists("/nonexistent-dir/none"), 0);
}

namespace {

// One "go" command and what must come of it. Side 0 is budgeted from wtime and winc, side 1 from
// btime and binc; budget is in seconds, limit is the iteration cap, and ponder is the value
// ponderMode must hold afterwards.
struct goCase {
    const char *command;
    int side;
    double budget;
    int limit;
    int exact, ponder;
};

}  // namespace

TEST(GoLimits, BudgetsAndIterationLimits) {
    // 366 days in seconds: the budget expected when only a depth is given, or with "infinite".
    const double year = 31622400.0;
    // How the expected budgets come about: a plain clock is divided by 40 (60 / 40 = 1.5), and
    // movestogo n divides it by n + 5 (50 / 25 = 2.0). With an increment it is (60 - 2) / 30 plus
    // nine tenths of the 2 s. A negative movestogo falls back to the division by 40.
    goCase cases[] = {
        {"go wtime 60000 btime 60000", 0, 1.5, 99, 0, 0},
        {"go wtime 60000 winc 2000", 0, 58.0 / 30 + 1.8, 99, 0, 0},
        {"go movestogo 20 wtime 50000", 0, 2.0, 99, 0, 0},
        {"go movetime 3000", 0, 3.0, 99, 1, 0},
        {"go depth 7", 0, year, 7, 0, 0},
        {"go infinite", 1, year, 100, 0, 0},
        {"go depth 7 infinite", 0, year, 100, 0, 0},
        {"go depth 500", 0, year, 99, 0, 0},
        {"go", 0, 0.005, 99, 0, 0},
        {"go wtime 60000 btime 30000 binc 1000", 1, 29.0 / 30 + 0.9, 99, 0, 0},
        {"go wtime 1000 winc 5000", 0, 0.2, 99, 0, 0},            // a fifth of the time left
        {"go wtime 100000 movestogo 1", 0, 100.0 / 6, 99, 0, 0},  // no fifth here
        {"go depth -1 wtime 50000", 0, 10.0, 99, 0, 0},
        {"go wtime 60000 ponder", 0, 1.5, 99, 0, 1},
        // Overstepped clocks and nonsense counts.
        {"go wtime -120 btime 5000", 0, 0.005, 99, 0, 0},
        {"go wtime -120 winc -50", 0, 0.005, 99, 0, 0},
        {"go movestogo -5 wtime 50000", 0, 1.25, 99, 0, 0},
        {"go movetime -5 wtime 60000", 0, 1.5, 99, 0, 0},
        // Limits beside a clock leave its budget alone; a last keyword without its number is
        // dropped.
        {"go nodes 5000 searchmoves e2e4 mate 3 wtime 60000 depth", 0, 1.5, 99, 0, 0},
        {"go wtime", 0, 0.005, 99, 0, 0},
        // A depth beside a clock or a fixed time keeps their budget and caps the iterations.
        {"go wtime 200 btime 200 depth 14", 0, 0.005, 14, 0, 0},
        {"go movetime 100 depth 14", 0, 0.1, 14, 1, 0},
        {"go depth 30 wtime 2000 btime 2000", 1, 0.05, 30, 0, 0},
        {"go depth 5 movestogo 10 wtime 30000", 0, 2.0, 5, 0, 0},
        {"go depth 5 infinite wtime 1000", 0, year, 100, 0, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.command);
        double budget = -1;
        int exact = -1;
        // Starts at the opposite of the expected value, so the check below passes only if
        // goLimitsOf sets ponderMode itself, to 0 as well as to 1.
        ponderMode = 1 - c.ponder;
        int limit = goLimitsOf(c.command, c.side, &budget, &exact);
#ifdef YORL_FUZZ
        // This build caps searches at 2 iterations and 0.01 s, so an expected 1.5 s becomes 0.01
        // while 0.005 stays as it is.
        EXPECT_EQ(limit, std::min(c.limit, 2));
        EXPECT_NEAR(budget, std::min(c.budget, 0.01), 1e-9);
#else
        EXPECT_EQ(limit, c.limit);
        EXPECT_NEAR(budget, c.budget, 1e-9);
#endif
        EXPECT_EQ(exact, c.exact);
        EXPECT_EQ(ponderMode, c.ponder);
    }
    // Later tests share this global.
    ponderMode = 0;
}

TEST(GoLimits, WordSplittingKeepsWithinItsLimit) {
    char text[] = " a\tbb  c\r\nd ";
    // One slot more than the limit of 3 passed below, because the list is ended with a null
    // pointer.
    char *w[4];
    int more;
    EXPECT_EQ(ParseString(text, w, 3, &more), 3);
    // The fourth word, "d", did not fit, and more reports that.
    EXPECT_EQ(more, 1);
    EXPECT_STREQ(w[0], "a");
    EXPECT_STREQ(w[2], "c");
    EXPECT_EQ(w[3], nullptr);
    char empty[] = " \t\r\n";
    EXPECT_EQ(ParseString(empty, w, 3, &more), 0);
    // more still held 1 from the first call, so it must be cleared even when there are no words.
    EXPECT_EQ(more, 0);
}

TEST(GoLimits, FixedTimesAndMoveCountsAreLogged) {
    std::string log = loggedBy([] {
        for (const char *command : {"go movetime 3000", "go movestogo 20 wtime 50000", "go wtime 9000"}) {
            int exact;
            double budget;
            goLimitsOf(command, 0, &budget, &exact);
        }
    });
    // Comparing the whole log also shows that the plain clock of the third command writes nothing.
    // The goal in the second line is 50 / (20 + 5) = 2.0.
    EXPECT_EQ(log, "Time Left:      3.0\nWe have     50.0 seconds to make 20 moves =      2.0 goal\n");
}
